// Which store a location names. SQLite is part of every program; the
// PostgreSQL store is the module wardround-postgres.so, loaded the first
// time a postgresql:// location is opened, so that a program recording to
// a file never maps libpq and what it pulls in.
#include "base/loadable_module.h"
#include "records/record_store.h"

namespace records {

namespace {

using OpenPostgres = RecordStore* (*)(const std::string& uri, std::string& error, TimeLimits limits);

struct PostgresModule {
  OpenPostgres open = nullptr;
  std::string error;
};

const PostgresModule& postgres_module() {
  static const PostgresModule module = [] {
    PostgresModule loaded;
    loaded.open = reinterpret_cast<OpenPostgres>(
        base::module_symbol("wardround-postgres.so", "wardround_open_postgres_store", loaded.error));
    return loaded;
  }();
  return module;
}

bool is_postgres_location(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

}  // namespace

std::unique_ptr<RecordStore> open_postgres_store(const std::string& uri, std::string& error, TimeLimits limits) {
  const PostgresModule& module = postgres_module();
  if (!module.open) {
    error = "PostgreSQL cannot be used: " + module.error;
    return nullptr;
  }
  return std::unique_ptr<RecordStore>(module.open(uri, error, limits));
}

std::unique_ptr<RecordStore> open_record_store(const std::string& location, std::string& error, TimeLimits limits) {
  if (is_postgres_location(location)) return open_postgres_store(location, error, limits);
  return open_sqlite_store(location, error);
}

}  // namespace records
