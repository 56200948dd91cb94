// Running other programs through /bin/sh, with the signal handling a
// child expects (defaults, nothing blocked) whatever this program set up.
#pragma once

#include <sys/types.h>

#include <string>

namespace console {

// Starts /bin/sh -c `command`. Descriptors of -1 are inherited; others
// become the child's standard input, output and error. Returns the
// process id, or -1 when it could not be started (errno tells why).
pid_t start_shell(const std::string& command, int stdin_fd = -1, int stdout_fd = -1, int stderr_fd = -1);

// Waits for the child: its exit status, or 128 + signal when a signal
// ended it.
int wait_for_child(pid_t pid);

// `text` as one word for /bin/sh, in single quotes.
std::string shell_quoted(const std::string& text);

}  // namespace console
