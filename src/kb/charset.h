// Case files written on current systems are UTF-8; the program works in the
// PC character set (code page 437). A file that is valid UTF-8 and holds
// characters beyond ASCII is converted; any other file is taken as it is,
// so files written in the PC character set load exactly as before.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

// A character of a UTF-8 file that the PC character set lacks; it reads
// as "?". Line and column (both from 1) count characters, so they are the
// position of the "?" in the converted file.
struct UnmappedCharacter {
  int line = 0;
  int column = 0;
  char32_t character = 0;
};

// The bytes of a file in the PC character set. A valid UTF-8 file with
// characters beyond ASCII is converted character by character (a byte
// order mark at its start is dropped); every other file comes back
// unchanged. The characters that became "?" are added to unmapped.
std::string to_pc_charset(std::string_view bytes, std::vector<UnmappedCharacter>* unmapped = nullptr);
// The same for a file read whole: a file of plain ASCII, the usual case, is
// handed back without a copy.
std::string to_pc_charset(std::string&& bytes);

// Whether every byte is ASCII: such a file is the same in either character
// set.
bool plain_ascii(std::string_view bytes);

// Where a file that is mostly UTF-8 stops being valid UTF-8, so that a
// checker can say why it was read in the PC character set. None when the
// file is valid UTF-8, or when its valid UTF-8 sequences are too few (at
// most twice its other bytes beyond ASCII) to be anything but chance.
struct Position {
  int line = 0;
  int column = 0;  // the byte of the line, from 1
};
std::optional<Position> broken_utf8(std::string_view bytes);

}  // namespace kb
