// The text form of fact files (.DBA): one fact per line, written as the
// kind's name, "(", the fields separated by ",", and ")".
//
// Fields by type: an integer is any number of blanks, an optional "-" and
// digits (-32768 to 32767); a string or name is a double-quoted text with the
// escapes \n, \" and \\ (a backslash before anything else stays a
// backslash); a list is "[", its elements separated by ",", and "]". No
// other blanks are allowed anywhere before the closing ")"; whatever follows
// it on the line is ignored.
//
// Errors are base::FatalError with the file name, the 1-based line, the
// 1-based column of the offending character (one past the last character
// when the line ended too early; the opening quote for 1104; 43801 for
// 1003) and the line as read. The codes are those of base/error_codes.h; 1104,
// a string or name with no closing quote on its line, is this reader's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kb/fact_store.h"
#include "kb/facts.h"

namespace kb {

constexpr std::size_t max_fact_line = 43800;

// Reads a fact file given piece by piece, as parse_facts reads it whole:
// the pieces may split the file anywhere, lines included.
class FactFileReader {
 public:
  FactFileReader(Group group, FactStore& store, std::string file_name);
  // Reads every line the piece completes.
  void add(std::string_view piece);
  // Reads the last line, which need not end in a line feed.
  void finish();
  // Takes back every fact read so far, leaving the group as it was.
  void undo();

  // Kept from line to line so that reading allocates only what the facts
  // keep: a buffer of names per nesting depth of lists, one of lists, and
  // one for texts that need their escapes decoded.
  struct Buffers {
    std::vector<Name> names[2];
    std::vector<NameList> lists;
    std::string text;
  };

 private:
  Group group_;
  FactStore& store_;
  std::string file_name_;
  Buffers buffers_;
  std::string partial_;  // the start of a line the next piece ends
  int line_number_ = 0;
  std::vector<std::size_t> sizes_before_;  // of each kind of the group
};

// Reads a whole fact file's bytes and appends each fact at the end of its
// kind, in file order. Line ends: a line feed ends a line, a carriage return
// right before it is dropped, any other carriage return reads as a blank;
// the last line need not end in a line feed; byte 26 is an ordinary
// character. Every line must hold a fact of group: an empty line is 1107.
// Facts read before an error stay in the store.
void parse_facts(std::string_view data, Group group, FactStore& store, const std::string& file_name);

// The exact bytes of a fact file holding every fact of group: kinds in
// declared order, facts in store order, every line ending in CR LF.
std::string format_facts(Group group, const FactStore& store);

}  // namespace kb
