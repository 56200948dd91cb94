// The teacher's side of the server: who is signed in as the teacher, and
// the learner records that the teacher's pages read. Checking a password
// and reading the records block, so both run on the work pool; everything
// else here lives on the I/O thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/record_store.h"
#include "serve/work_pool.h"

namespace serve {

class TeacherDesk {
 public:
  using Clock = std::chrono::steady_clock;
  // Told the teacher's cookie, or nothing and why.
  using SignedIn = std::function<void(std::optional<std::string> token, std::string refusal)>;

  // `password_hash` empty: the teacher's view is closed.
  TeacherDesk(boost::asio::io_context& io, std::string password_hash, std::string records);

  bool open() const { return !password_hash_.empty(); }
  // Checks `password` on the work pool and tells `done` on the I/O thread.
  // After a few wrong ones in a minute from one client address, every try
  // from there is refused unchecked for the rest of it (checking one costs
  // a tenth of a second of a worker); other addresses are not held up.
  void sign_in(const std::string& client, const std::string& password, SignedIn done);
  bool signed_in(const std::string& token);
  void sign_out(const std::string& token);

  // Other work that blocks (reading a replay file), likewise.
  template <typename Answer>
  bool on_worker(std::function<Answer()> work, std::function<void(Answer)> done) {
    return work_.run<Answer>(std::move(work), std::move(done));
  }

  // Reads the records on the work pool: `read` gets a store (null, with
  // `error`, when the database cannot be opened) and makes the answer,
  // which `done` gets on the I/O thread. False when too much work waits.
  template <typename Answer>
  bool with_records(std::function<Answer(records::RecordStore*, const std::string& error)> read,
                    std::function<void(Answer)> done) {
    return work_.run<Answer>(
        [read = std::move(read), location = records_, limits = limits_] {
          std::string error;
          const auto store = records::open_record_store(location, error, limits);
          return read(store.get(), error);
        },
        std::move(done));
  }

 private:
  std::string password_hash_, records_;
  records::TimeLimits limits_{5, 5};
  std::map<std::string, Clock::time_point> tokens_;                // cookie -> when it ends
  std::map<std::string, std::deque<Clock::time_point>> failures_;  // client address -> wrong passwords this minute
  WorkPool work_;
};

// The password hash kept in `file`; nothing, with `error`, when the file
// cannot be read, holds no valid Argon2id hash of --hash-password (a
// password written there in the clear is refused), or can be written by
// others than its owner. A file others can read is used, with a warning on
// standard error: the hash only allows slow guessing.
std::optional<std::string> read_password_hash(const std::string& file, std::string& error);

}  // namespace serve
