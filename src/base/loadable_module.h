// Parts of the programs kept in shared objects of their own (the
// PostgreSQL record store, tones through the sound server), loaded at their
// first use: a process that never uses one never maps it, nor the many
// libraries it pulls in (libpq alone brings in TLS, Kerberos and LDAP).
#pragma once

#include <string>

namespace base {

// The address of `symbol` in the module `file` (a name such as
// "wardround-postgres.so"), found beside the running program (a build
// tree), in the module directory of an installation relative to it, or in
// the installed one; nullptr with `error` set when it cannot be loaded or
// is of another version than the program. A module once loaded stays.
void* module_symbol(const char* file, const char* symbol, std::string& error);

// What every module exports: the version it was built as, which must be
// the program's own (its structures are the program's).
inline constexpr const char* module_version_symbol = "wardround_module_version";

}  // namespace base
