// "One name plays once" across every server of a class that shares the
// records database: a learner's sign-in is claimed there for a lease, which
// the server renews while the session lives and lets go when it ends. A
// server that dies holds its learners only until their leases run out.
// The database is reached on a thread of its own, in the order asked (a
// release before the next claim of the same name); answers come back on
// the I/O thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "records/record_store.h"

namespace serve {

class SignInLeases {
 public:
  enum class Claim {
    taken,           // this server has the learner now
    held_elsewhere,  // another server of the class plays them
    unchecked,       // the database did not answer, or too many claims wait
  };
  using Claimed = std::function<void(Claim)>;

  // Claims wait at most this many at once; the next is unchecked.
  static constexpr std::size_t most_waiting = 64;

  SignInLeases(boost::asio::io_context& io, std::string records, std::chrono::seconds lease);
  // Lets every learner of this server go (within the database's time
  // limits) before it returns.
  ~SignInLeases();
  SignInLeases(const SignInLeases&) = delete;
  SignInLeases& operator=(const SignInLeases&) = delete;

  // Claims `learner` for this server; `done` is told on the I/O thread.
  void claim(const std::string& learner, Claimed done);
  void release(const std::string& learner);
  // This server's id in the database, made anew at each start.
  const std::string& server() const { return server_; }

 private:
  void renew_later();
  // On the database thread only.
  records::RecordStore* store();
  void forget_store(const std::string& error);
  std::int64_t until_from(std::int64_t now) const;

  boost::asio::io_context& io_;
  const std::string records_, server_;
  const std::chrono::seconds lease_;
  boost::asio::steady_timer renew_timer_;
  std::size_t waiting_ = 0;
  bool renewing_ = false;
  // What the database thread's answers look at before touching this.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  // The database thread's own.
  std::unique_ptr<records::RecordStore> store_;
  std::set<std::string> unreleased_;  // releases that failed, tried again with each renewal
  bool failing_ = false;              // logged once until the database answers again
  boost::asio::thread_pool thread_{1};
};

}  // namespace serve
