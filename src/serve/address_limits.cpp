#include "serve/address_limits.h"

#include <algorithm>
#include <cmath>

namespace serve {

std::string address_key(const boost::asio::ip::address& address) {
  if (address.is_v4()) return address.to_string();
  const auto v6 = address.to_v6();
  if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
  auto bytes = v6.to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

AddressLimit::AddressLimit(double per_minute, double burst, std::size_t most_addresses)
    : per_second_(per_minute / 60), burst_(burst), most_addresses_(most_addresses) {}

double AddressLimit::tries_now(const Bucket& bucket, Clock::time_point now) const {
  const double seconds = std::chrono::duration<double>(now - bucket.at).count();
  return std::min(burst_, bucket.tries + std::max(0.0, seconds) * per_second_);
}

bool AddressLimit::take(const std::string& key, Clock::time_point now) {
  auto found = buckets_.find(key);
  if (found == buckets_.end()) {
    make_room(now);
    found = buckets_.emplace(key, Bucket{burst_, now}).first;
  }
  Bucket& bucket = found->second;
  const double tries = tries_now(bucket, now);
  if (tries < 1) return false;
  bucket = Bucket{tries - 1, now};
  return true;
}

long AddressLimit::wait_seconds(const std::string& key, Clock::time_point now) const {
  const auto found = buckets_.find(key);
  if (found == buckets_.end()) return 0;
  const double missing = 1 - tries_now(found->second, now);
  return missing <= 0 ? 0 : static_cast<long>(std::ceil(missing / per_second_));
}

// An address whose bucket has filled again is as good as unknown; when
// every one is still counting, the one seen longest ago goes.
void AddressLimit::make_room(Clock::time_point now) {
  if (buckets_.size() < most_addresses_) return;
  std::erase_if(buckets_, [&](const auto& entry) { return tries_now(entry.second, now) >= burst_; });
  if (buckets_.size() < most_addresses_) return;
  const auto oldest = std::min_element(buckets_.begin(), buckets_.end(),
                                       [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
  buckets_.erase(oldest);
}

}  // namespace serve
