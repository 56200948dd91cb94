#include "serve/sign_in_leases.h"
#include "serve/wall_clock.h"

#include <boost/asio/post.hpp>
#include <cstdio>
#include <optional>

#include "serve/random_token.h"

namespace serve {

namespace {

namespace asio = boost::asio;

// A database that does not answer holds up a sign-in this long at most.
constexpr records::TimeLimits database_limits{5, 5};

}  // namespace

SignInLeases::SignInLeases(asio::io_context& io, std::string records, std::chrono::seconds lease)
    : io_(io), records_(std::move(records)), server_(random_token(12)), lease_(lease), renew_timer_(io) {
  std::fprintf(stderr,
               "wardround-serve: sign-ins held for the class in the records database as server %s, for %lld s\n",
               server_.c_str(), static_cast<long long>(lease_.count()));
  renew_later();
}

SignInLeases::~SignInLeases() {
  renew_timer_.cancel();
  // Every row of this server ends now: the learners it had may sign in on
  // another at once.
  asio::post(thread_, [this] {
    std::string error;
    records::RecordStore* database = store();
    if (database && !database->renew_sign_ins(server_, 0, error))
      std::fprintf(stderr, "wardround-serve: cannot let this server's sign-ins go (%s); they end with their lease\n",
                   error.c_str());
  });
  thread_.join();
}

void SignInLeases::claim(const std::string& learner, Claimed done) {
  if (waiting_ >= most_waiting) {
    asio::post(io_, [done = std::move(done)] { done(Claim::unchecked); });
    return;
  }
  ++waiting_;
  asio::post(thread_, [this, learner, done = std::move(done), alive = std::weak_ptr<char>(alive_)]() mutable {
    std::string error;
    const std::int64_t now = seconds_now();
    std::optional<bool> taken;
    if (records::RecordStore* database = store()) {
      taken = database->claim_sign_in(learner, server_, now, until_from(now), error);
      if (!taken) forget_store(error);
    }
    // Answered either way: a row of this server left by a failed release
    // is now the new session's, or another server's.
    if (taken) unreleased_.erase(learner);
    const Claim claim = !taken ? Claim::unchecked : *taken ? Claim::taken : Claim::held_elsewhere;
    asio::post(io_, [this, alive, done = std::move(done), claim] {
      if (alive.expired()) return;
      --waiting_;
      done(claim);
    });
  });
}

void SignInLeases::release(const std::string& learner) {
  asio::post(thread_, [this, learner] {
    std::string error;
    records::RecordStore* database = store();
    if (database && database->release_sign_in(learner, server_, error)) return;
    if (database) forget_store(error);
    // Until it is let go the renewals would keep it: tried again with each.
    unreleased_.insert(learner);
  });
}

void SignInLeases::renew_later() {
  // Three renewals a lease: one that fails leaves two more before it ends.
  renew_timer_.expires_after(std::chrono::duration_cast<std::chrono::milliseconds>(lease_) / 3);
  renew_timer_.async_wait([this](const boost::system::error_code& cancelled) {
    if (cancelled) return;
    renew_later();
    // A database that is slow to answer is not asked again meanwhile.
    if (renewing_) return;
    renewing_ = true;
    asio::post(thread_, [this, alive = std::weak_ptr<char>(alive_)] {
      std::string error;
      records::RecordStore* database = store();
      for (auto next = unreleased_.begin(); database && next != unreleased_.end();) {
        if (database->release_sign_in(*next, server_, error)) {
          next = unreleased_.erase(next);
        } else {
          forget_store(error);
          database = nullptr;
        }
      }
      if (database && !database->renew_sign_ins(server_, until_from(seconds_now()), error)) {
        forget_store(error);
      } else if (database && failing_) {
        std::fprintf(stderr, "wardround-serve: sign-ins are shared through the records database again\n");
        failing_ = false;
      }
      asio::post(io_, [this, alive] {
        if (!alive.expired()) renewing_ = false;
      });
    });
  });
}

records::RecordStore* SignInLeases::store() {
  if (!store_) {
    std::string error;
    store_ = records::open_record_store(records_, error, database_limits);
    if (!store_) forget_store(error);
  }
  return store_.get();
}

void SignInLeases::forget_store(const std::string& error) {
  store_.reset();
  if (!failing_)
    std::fprintf(stderr,
                 "wardround-serve: the records database does not answer for the sign-ins (%s): new sign-ins "
                 "wait for it\n",
                 error.c_str());
  failing_ = true;
}

std::int64_t SignInLeases::until_from(std::int64_t now) const { return now + lease_.count(); }

}  // namespace serve
