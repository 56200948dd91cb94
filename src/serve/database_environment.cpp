#include "serve/database_environment.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace serve {

namespace {

// The libpq settings a school may give the server in its environment
// (connection, password, TLS). Nothing else of the server's environment
// reaches a learner's program.
constexpr const char* passed_on[] = {
    "PGHOST",
    "PGHOSTADDR",
    "PGPORT",
    "PGDATABASE",
    "PGUSER",
    "PGPASSWORD",
    "PGPASSFILE",
    "PGSERVICE",
    "PGSERVICEFILE",
    "PGSYSCONFDIR",
    "PGSSLMODE",
    "PGSSLROOTCERT",
    "PGSSLCERT",
    "PGSSLKEY",
    "PGSSLCRL",
    "PGSSLCRLDIR",
    "PGSSLSNI",
    "PGREQUIRESSL",
    "PGGSSENCMODE",
    "PGKRBSRVNAME",
    "PGCONNECT_TIMEOUT",
    "PGTARGETSESSIONATTRS",
    "PGCHANNELBINDING",
};

// Files libpq looks for under HOME when the variable is not set.
constexpr std::pair<const char*, const char*> home_defaults[] = {
    {"PGPASSFILE", ".pgpass"},
    {"PGSSLROOTCERT", ".postgresql/root.crt"},
    {"PGSSLCERT", ".postgresql/postgresql.crt"},
    {"PGSSLKEY", ".postgresql/postgresql.key"},
    {"PGSSLCRL", ".postgresql/root.crl"},
};

}  // namespace

std::vector<std::string> database_environment(const std::function<const char*(const char*)>& lookup,
                                              const std::function<bool(const std::string&)>& exists) {
  std::vector<std::string> entries;
  for (const char* name : passed_on) {
    const char* value = lookup(name);
    if (value != nullptr) entries.push_back(std::string(name) + "=" + value);
  }
  const char* home = lookup("HOME");
  if (home == nullptr || *home == '\0') return entries;
  for (const auto& [name, file] : home_defaults) {
    if (lookup(name) != nullptr) continue;
    const std::string path = (std::filesystem::path(home) / file).string();
    if (exists(path)) entries.push_back(std::string(name) + "=" + path);
  }
  return entries;
}

std::vector<std::string> database_environment() {
  return database_environment([](const char* name) { return std::getenv(name); },
                              [](const std::string& path) {
                                std::error_code ignored;
                                return std::filesystem::is_regular_file(path, ignored);
                              });
}

}  // namespace serve
