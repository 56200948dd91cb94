// The server holds a socket for each browser and a terminal for each
// learner: the usual soft limit of 1024 descriptors would stop a class at
// about 500. The server takes what the hard limit allows; the programs it
// starts get the usual limit back (a program may still use select(2),
// which cannot watch a descriptor above 1023).
#pragma once

#include <sys/resource.h>

#include <string>

namespace serve {

struct DescriptorLimit {
  rlim_t before = 0, now = 0;
};

// Raises the soft limit on open descriptors to the hard limit, and keeps
// the soft limit of before for the programs started afterwards.
DescriptorLimit raise_descriptor_limit();

// The line the server logs about it.
std::string descriptor_limit_text(const DescriptorLimit& limit);

// In a child between fork and exec: puts the soft limit of before back
// (async-signal-safe: one system call).
void restore_descriptor_limit_in_child();

}  // namespace serve
