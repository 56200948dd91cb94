#include "serve/database_probe.h"

#include <libpq-fe.h>

#include <chrono>

namespace serve {

namespace {
constexpr auto check_every = std::chrono::seconds(5);
}

DatabaseProbe::DatabaseProbe(std::string location) : location_(std::move(location)) {
  if (location_.rfind("postgresql://", 0) != 0 && location_.rfind("postgres://", 0) != 0) return;
  state_ = 0;
  thread_ = std::thread([this] { run(); });
}

DatabaseProbe::~DatabaseProbe() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DatabaseProbe::run() {
  // PQping asks whether the server accepts connections, without signing
  // in; the time limit keeps a silent database from holding the check.
  const char* const keywords[] = {"dbname", "connect_timeout", nullptr};
  const char* const values[] = {location_.c_str(), "3", nullptr};
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    const bool answered = PQpingParams(keywords, values, 1) == PQPING_OK;
    if (!answered) ++failures_;
    state_ = answered ? 1 : 0;
    lock.lock();
    wake_.wait_for(lock, check_every, [this] { return stopping_; });
  }
}

}  // namespace serve
