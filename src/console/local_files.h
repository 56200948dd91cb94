// Files of one directory, found by name as a case set written on another
// system names them: the exact name first, then any letter case. Names
// with a path separator are never found, so data cannot choose a path.
#pragma once

#include <optional>
#include <string>

#include "console/platform.h"

namespace console {

// The entry of `dir` that `name` stands for: the exact name when it exists,
// else the first entry (in byte order) equal to it ignoring letter case.
std::optional<std::string> find_local_file(const std::string& dir, const std::string& name);

// A regular file that can be opened for reading.
bool local_file_exists(const std::string& dir, const std::string& name);

ReadResult read_local_file(const std::string& dir, const std::string& name, std::string& data, std::string& error);

// Writes a temporary file beside the old one, flushes it to disk and
// renames it over the old file (keeping the old file's name and mode), so
// a failed write leaves the old contents whole.
WriteResult write_local_file(const std::string& dir, const std::string& name, const std::string& data,
                             std::string& error);

// The file of `dir` a command name runs, when it is there and executable.
std::optional<std::string> find_local_program(const std::string& dir, const std::string& name);

}  // namespace console
