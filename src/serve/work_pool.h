// A few threads for the server's blocking work (checking a password,
// reading the records), so the one I/O thread that carries every learner's
// keys and screens never waits for it. A job's answer is handed back to the
// I/O thread, where everything else of the server lives.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <functional>
#include <memory>

namespace serve {

class WorkPool {
 public:
  // `threads` workers; at most `most_waiting` jobs queued or running.
  WorkPool(boost::asio::io_context& io, std::size_t threads, std::size_t most_waiting);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Runs `work` on a worker, then `done` with its result on the I/O
  // thread. `work` must touch nothing of the I/O thread's. False, with
  // nothing run, when too many jobs wait already.
  template <typename Result>
  bool run(std::function<Result()> work, std::function<void(Result)> done) {
    auto result = std::make_shared<Result>();
    return submit([work = std::move(work), result] { *result = work(); },
                  [done = std::move(done), result] { done(std::move(*result)); });
  }

 private:
  bool submit(std::function<void()> work, std::function<void()> done);

  boost::asio::io_context& io_;
  boost::asio::thread_pool pool_;
  std::size_t most_waiting_;
  std::shared_ptr<std::atomic<std::size_t>> waiting_;
};

}  // namespace serve
