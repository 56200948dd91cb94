#pragma once

#include <functional>
#include <string>
#include <vector>

namespace serve {

// A learner's program runs with a small fixed environment and its HOME in the
// learner's directory, so libpq there would find neither the server's
// PGPASSWORD nor its ~/.pgpass. These are the entries that give it the
// server's own PostgreSQL settings: the PG* variables libpq reads, and the
// password and certificate files under the server's home named explicitly.
// `lookup` reads the server's environment; `exists` tells whether a file is
// there.
std::vector<std::string> database_environment(const std::function<const char*(const char*)>& lookup,
                                              const std::function<bool(const std::string&)>& exists);

// The same, from this process's environment and file system.
std::vector<std::string> database_environment();

}  // namespace serve
