// Small helpers over the system calls the platform makes.
#pragma once

#include <string>
#include <string_view>

namespace console {

// Writes all of data to fd: interrupted, refused-for-now and partial writes
// are completed. False, with errno set, when a write fails.
bool write_all(int fd, std::string_view data);

// The text of the current errno.
std::string error_cause();

}  // namespace console
