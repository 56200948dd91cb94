// How often one client address may try something (sign in, type a class
// code): a bucket of tries per address that refills at a steady rate, so
// one client can neither fill the class nor guess the code at speed. The
// table of addresses is bounded; an IPv6 client counts by its /64, the
// least a household or a host is given.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace serve {

using Clock = std::chrono::steady_clock;

// The key a client address is counted under.
std::string address_key(const boost::asio::ip::address& address);

class AddressLimit {
 public:
  // `per_minute` tries a minute, at most `burst` at once.
  AddressLimit(double per_minute, double burst, std::size_t most_addresses = 4096);

  // Takes one try for the address; false (nothing taken) when none is left.
  bool take(const std::string& key, Clock::time_point now);
  // Whole seconds until the address has a try again (0 when it has one).
  long wait_seconds(const std::string& key, Clock::time_point now) const;
  std::size_t addresses() const { return buckets_.size(); }

 private:
  struct Bucket {
    double tries;
    Clock::time_point at;
  };
  double tries_now(const Bucket& bucket, Clock::time_point now) const;
  void make_room(Clock::time_point now);

  double per_second_, burst_;
  std::size_t most_addresses_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace serve
