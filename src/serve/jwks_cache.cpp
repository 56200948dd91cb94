#include "serve/jwks_cache.h"

#include "serve/web_client.h"

namespace serve {

namespace {

constexpr std::chrono::hours kept_for{1};
constexpr std::chrono::seconds fewest_between_fetches{1};
constexpr std::size_t most_keys = 50;

std::optional<nlohmann::json> find_key(const nlohmann::json& keys, const std::string& kid) {
  if (kid.empty()) {
    if (keys.size() == 1) return keys[0];
    return std::nullopt;
  }
  for (const auto& key : keys)
    if (key.is_object() && key.contains("kid") && key["kid"] == kid) return key;
  return std::nullopt;
}

}  // namespace

bool JwksCache::refresh(const std::string& url, Entry& entry, std::string& error) {
  const auto address = web_address(url);
  if (!address) {
    error = "the platform's JWKS address is not usable";
    return false;
  }
  WebRequest request;
  request.address = *address;
  request.headers = {{"Accept", "application/json"}};
  const WebAnswer answer = fetch(request);
  entry.fetched = Clock::now();
  if (answer.status != 200) {
    error = "the platform's keys could not be fetched from " + url + ": " +
            (answer.status ? "status " + std::to_string(answer.status) : answer.error);
    return false;
  }
  const auto set = nlohmann::json::parse(answer.body, nullptr, false);
  if (set.is_discarded() || !set.is_object() || !set.contains("keys") || !set["keys"].is_array() ||
      set["keys"].size() > most_keys) {
    error = "the platform's keys at " + url + " are not a JSON Web Key Set";
    return false;
  }
  entry.keys = set["keys"];
  return true;
}

std::optional<nlohmann::json> JwksCache::key(const std::string& url, const std::string& kid, std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Entry& entry = sets_[url];
  const auto now = Clock::now();
  const bool never = entry.fetched == Clock::time_point{};
  if (never || now - entry.fetched > kept_for) {
    if (!refresh(url, entry, error)) return std::nullopt;
  } else if (auto key = find_key(entry.keys, kid)) {
    return key;
  } else if (now - entry.fetched >= fewest_between_fetches) {
    if (!refresh(url, entry, error)) return std::nullopt;
  }
  if (auto key = find_key(entry.keys, kid)) return key;
  error = kid.empty() ? "the token names no key (kid) and the platform has several"
                      : "the token's key (kid " + kid + ") is not one of the platform's";
  return std::nullopt;
}

}  // namespace serve
