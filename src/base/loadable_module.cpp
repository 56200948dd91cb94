#include "base/loadable_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#ifndef WARDROUND_VERSION
#define WARDROUND_VERSION "unknown"
#endif
// The installed module directory: relative to the installed programs, and
// absolute.
#ifndef WARDROUND_MODULES_FROM_PROGRAMS
#define WARDROUND_MODULES_FROM_PROGRAMS "../lib/wardround"
#endif
#ifndef WARDROUND_MODULES_INSTALLED
#define WARDROUND_MODULES_INSTALLED "/usr/local/lib/wardround"
#endif

namespace base {

namespace {

std::string program_directory() {
  std::vector<char> path(4096);
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return "";
  const std::string program(path.data(), static_cast<std::size_t>(length));
  const auto slash = program.rfind('/');
  return slash == std::string::npos ? "" : program.substr(0, slash);
}

void* open_module(const char* file, std::string& tried) {
  const std::string here = program_directory();
  std::vector<std::string> places;
  if (!here.empty()) {
    places.push_back(here + "/" + file);
    places.push_back(here + "/" WARDROUND_MODULES_FROM_PROGRAMS "/" + file);
  }
  places.push_back(std::string(WARDROUND_MODULES_INSTALLED "/") + file);
  for (const std::string& place : places) {
    if (::access(place.c_str(), F_OK) != 0) continue;
    // Its own symbols stay its own: the module shares none with the program.
    if (void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* why = ::dlerror();
    tried = why ? why : place;
    return nullptr;
  }
  tried = std::string(file) + " is not installed (looked in " + places.back().substr(0, places.back().rfind('/')) + ")";
  return nullptr;
}

}  // namespace

void* module_symbol(const char* file, const char* symbol, std::string& error) {
  std::string why;
  void* handle = open_module(file, why);
  if (!handle) {
    error = "cannot load " + std::string(file) + ": " + why;
    return nullptr;
  }
  using Version = const char* (*)();
  const auto version = reinterpret_cast<Version>(::dlsym(handle, module_version_symbol));
  if (!version || std::strcmp(version(), WARDROUND_VERSION) != 0) {
    error = std::string(file) + " is of another version than this program (" + (version ? version() : "no version") +
            ", not " WARDROUND_VERSION ")";
    return nullptr;
  }
  void* address = ::dlsym(handle, symbol);
  if (!address) error = std::string(file) + " has no " + symbol;
  return address;
}

}  // namespace base
