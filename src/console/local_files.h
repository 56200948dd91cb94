// Files of one directory, found by name as a case set written on another
// system names them: the exact name first, then any letter case. Names
// with a path separator are never found, so data cannot choose a path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "console/platform.h"

namespace console {

// The entry of `dir` that `name` stands for: the exact name when it exists,
// else the first entry (in byte order) equal to it ignoring letter case.
std::optional<std::string> find_local_file(const std::string& dir, const std::string& name);

// The largest file the readers take. A case set's files are a few
// kilobytes; this leaves room for generated ones of millions of facts.
constexpr std::size_t max_local_file_size = std::size_t{256} << 20;

// A regular file that can be opened for reading.
bool local_file_exists(const std::string& dir, const std::string& name);

// Something is there under that name (a file of any type, readable or
// not); a symbolic link that leads nowhere counts as nothing.
bool local_entry_exists(const std::string& dir, const std::string& name);

// Reads a regular file of at most max_local_file_size bytes. Anything else
// (a FIFO, a device, a directory) is refused without waiting on it.
ReadResult read_local_file(const std::string& dir, const std::string& name, std::string& data, std::string& error);
// The same file in pieces of at most local_file_piece_size bytes (see
// Platform::read_file_pieces).
constexpr std::size_t local_file_piece_size = std::size_t{64} << 10;  // stays in the cache beside what is read into
ReadResult read_local_file_pieces(const std::string& dir, const std::string& name, const Platform::TakePiece& take,
                                  std::string& error);

// Writes a temporary file beside the old one, flushes it to disk and
// renames it over the old file, so a failed write leaves the old contents
// whole. The new file keeps the old one's name; it keeps its permissions
// (never a set-id bit) only when the old one is a regular file of this
// user's, so a symbolic link cannot lend it the mode of what it points to.
WriteResult write_local_file(const std::string& dir, const std::string& name, const std::string& data,
                             std::string& error);

// The file of `dir` a command name runs, when it is there and executable.
std::optional<std::string> find_local_program(const std::string& dir, const std::string& name);

}  // namespace console
