#include "serve/work_pool.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

namespace serve {

namespace asio = boost::asio;

WorkPool::WorkPool(asio::io_context& io, std::size_t threads, std::size_t most_waiting)
    : io_(io), pool_(threads), most_waiting_(most_waiting), waiting_(std::make_shared<std::atomic<std::size_t>>(0)) {}

WorkPool::~WorkPool() {
  // Jobs not started are dropped; those running end within their time limits.
  pool_.stop();
  pool_.join();
}

bool WorkPool::submit(std::function<void()> work, std::function<void()> done) {
  if (waiting_->fetch_add(1) >= most_waiting_) {
    waiting_->fetch_sub(1);
    return false;
  }
  // The guard keeps the I/O loop running until the answer is back. `done`
  // travels by move, so whatever it holds is let go on the I/O thread.
  auto job = [this, work = std::move(work), done = std::move(done), waiting = waiting_,
              guard = asio::make_work_guard(io_)]() mutable {
    work();
    waiting->fetch_sub(1);
    asio::post(io_, std::move(done));
    guard.reset();
  };
  asio::post(pool_, std::move(job));
  return true;
}

}  // namespace serve
