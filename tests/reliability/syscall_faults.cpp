#include "reliability/syscall_faults.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace syscall_faults {

namespace {

struct State {
  bool armed = false;
  Fault fault{Call::write};
  int count = 0;
  bool struck = false;
};
State state;

// True when this call is the armed one; counts it.
bool strikes(Call call) {
  if (!state.armed || state.fault.call != call || state.struck) return false;
  if (++state.count < state.fault.nth) return false;
  state.struck = true;
  return true;
}

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

std::string Fault::describe() const {
  static const char* names[] = {"mkstemp", "fchmod", "write", "fsync", "close", "rename", "read"};
  return std::string(names[static_cast<int>(call)]) + " #" + std::to_string(nth) +
         (error ? " errno " + std::to_string(error) : " short") + (short_before ? " after short writes" : "");
}

Armed::Armed(const Fault& fault) { state = State{true, fault, 0, false}; }
Armed::~Armed() { state.armed = false; }
bool Armed::struck() const { return state.struck; }

}  // namespace syscall_faults

using syscall_faults::Call;
using syscall_faults::state;

extern "C" {

int mkstemp(char* pattern) {
  static auto next = syscall_faults::real<int (*)(char*)>("mkstemp");
  if (syscall_faults::strikes(Call::mkstemp)) return errno = state.fault.error, -1;
  return next(pattern);
}

int fchmod(int fd, mode_t mode) {
  static auto next = syscall_faults::real<int (*)(int, mode_t)>("fchmod");
  if (syscall_faults::strikes(Call::fchmod)) return errno = state.fault.error, -1;
  return next(fd, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
  static auto next = syscall_faults::real<ssize_t (*)(int, const void*, size_t)>("write");
  if (syscall_faults::strikes(Call::write)) {
    if (state.fault.error) return errno = state.fault.error, -1;
    return next(fd, data, size / 2);  // a short write: the caller must write the rest
  }
  // Before the failing write: part of the data, as a nearly full disk gives.
  if (state.armed && state.fault.call == Call::write && state.fault.short_before && !state.struck && size > 1)
    return next(fd, data, size / 2);
  return next(fd, data, size);
}

int fsync(int fd) {
  static auto next = syscall_faults::real<int (*)(int)>("fsync");
  if (syscall_faults::strikes(Call::fsync)) return errno = state.fault.error, -1;
  return next(fd);
}

int close(int fd) {
  static auto next = syscall_faults::real<int (*)(int)>("close");
  // As on Linux, the descriptor is closed even when close reports an error.
  if (syscall_faults::strikes(Call::close)) return next(fd), errno = state.fault.error, -1;
  return next(fd);
}

int rename(const char* from, const char* to) {
  static auto next = syscall_faults::real<int (*)(const char*, const char*)>("rename");
  if (syscall_faults::strikes(Call::rename)) return errno = state.fault.error, -1;
  return next(from, to);
}

ssize_t read(int fd, void* data, size_t size) {
  static auto next = syscall_faults::real<ssize_t (*)(int, void*, size_t)>("read");
  if (syscall_faults::strikes(Call::read)) return errno = state.fault.error, -1;
  return next(fd, data, size);
}

}  // extern "C"
