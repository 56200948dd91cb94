// The reader of case text files (.TXT). A line whose first token is "[" is a
// key line and sets the current text key; every other line is a text line of
// the current key, stored as a `t` fact. The current key is the single
// `condition` fact of the store, so it runs on into the next file and the
// next load; text lines read while there is none are dropped.
#pragma once

#include <string_view>

#include "kb/fact_store.h"
#include "kb/facts.h"

namespace caserun {

// Reads a whole text file's bytes. Line ends as in fact files (a line feed
// ends a line, a carriage return right before it is dropped, any other one
// is a blank), with no limit on the length of a line. A blank line (no
// token at all) is stored as the empty string; any other text line whole.
void parse_text_file(std::string_view data, kb::FactStore& store);

// The key of a key line: every token of the line, in order, except "[",
// "]" and ",".
kb::NameList parse_key_line(std::string_view line);

}  // namespace caserun
