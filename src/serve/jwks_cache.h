// The platforms' public keys (their JWKS), fetched when first needed and
// kept for an hour. A token whose kid is not among them fetches the set
// again, once: a platform that has rotated its keys is followed at once,
// while a stream of made-up kids costs at most one fetch a second.
// Called from the work pool's threads.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace serve {

class JwksCache {
 public:
  using Clock = std::chrono::steady_clock;

  // The key `kid` of the set at `url` (with `kid` empty, the set's only
  // key); nothing, with why, when the set cannot be fetched or lacks it.
  std::optional<nlohmann::json> key(const std::string& url, const std::string& kid, std::string& error);

 private:
  struct Entry {
    nlohmann::json keys = nlohmann::json::array();
    Clock::time_point fetched{};
  };
  bool refresh(const std::string& url, Entry& entry, std::string& error);

  std::mutex mutex_;  // held across a fetch: one fetch of a set at a time
  std::map<std::string, Entry> sets_;
};

}  // namespace serve
