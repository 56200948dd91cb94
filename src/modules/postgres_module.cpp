// wardround-postgres.so: the PostgreSQL record store (records/postgres_store.cpp)
// as a module of its own, loaded by records/store_choice.cpp. Only these
// two symbols are exported; the store's code keeps its own copies of the
// records helpers it uses.
#include "records/record_store.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// What records/store_choice.cpp looks up.
MODULE_EXPORT const char* wardround_module_version();
MODULE_EXPORT records::RecordStore* wardround_open_postgres_store(const std::string& uri, std::string& error,
                                                                  records::TimeLimits limits);

MODULE_EXPORT const char* wardround_module_version() { return WARDROUND_VERSION; }

MODULE_EXPORT records::RecordStore* wardround_open_postgres_store(const std::string& uri, std::string& error,
                                                                  records::TimeLimits limits) {
  return records::open_postgres_store(uri, error, limits).release();
}
