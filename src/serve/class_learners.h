// The learners of an open class as every server of it knows them: their
// names, directory ids and the hashes of their resume codes live in the
// records database, so a name given on one server needs its code on every
// other. The database is reached on a thread of its own with time limits,
// as the sign-in leases reach it; answers come back on the I/O thread.
// What a server's learners.txt knew before the class shared its learners
// is added to the database at the first answer.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/learner_index.h"
#include "records/record_store.h"

namespace serve {

class ClassLearners {
 public:
  // Every learner of the class, or nothing when the database did not
  // answer (or too many requests wait).
  using Known = std::optional<std::vector<records::LearnerEntry>>;
  using Read = std::function<void(Known)>;
  enum class Outcome {
    claimed,  // the learner is this caller's, with the code it gave
    taken,    // another sign-in, here or on another server, was first
    unchecked,
  };
  struct Claim {
    Outcome outcome;
    records::LearnerEntry learner;  // as the database has them (claimed or taken)
  };
  using Claimed = std::function<void(Claim)>;

  // Requests wait at most this many at once; the next is answered unchecked.
  static constexpr std::size_t most_waiting = 64;

  // `local` is what this server's own index knows, added to the class's
  // list once (a name the class has with another code keeps the class's).
  ClassLearners(boost::asio::io_context& io, std::string records, std::vector<records::LearnerEntry> local);
  ~ClassLearners();
  ClassLearners(const ClassLearners&) = delete;
  ClassLearners& operator=(const ClassLearners&) = delete;

  void read(Read done);
  // Claims `wanted` (its name, a new directory id and its code's hash).
  void claim(records::LearnerEntry wanted, Claimed done);

 private:
  // On the database thread only.
  records::RecordStore* store();
  bool move_local(records::RecordStore& database, std::string& error);
  void forget_store(const std::string& error);
  // Runs `work` on the database thread and its answer on the I/O thread.
  template <typename Answer>
  void ask(std::function<Answer()> work, std::function<void(Answer)> done, Answer busy);

  boost::asio::io_context& io_;
  const std::string records_;
  std::size_t waiting_ = 0;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  // The database thread's own.
  std::unique_ptr<records::RecordStore> store_;
  std::vector<records::LearnerEntry> local_;  // emptied once in the database
  bool failing_ = false;
  boost::asio::thread_pool thread_{1};
};

}  // namespace serve
