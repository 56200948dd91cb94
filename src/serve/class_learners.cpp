#include "serve/class_learners.h"

#include <boost/asio/post.hpp>
#include <cstdio>
#include <map>

#include "serve/loggable.h"
#include "serve/wall_clock.h"

namespace serve {

namespace {

namespace asio = boost::asio;

// A database that does not answer holds up a sign-in this long at most.
constexpr records::TimeLimits database_limits{5, 5};

records::LearnerEntry entry_of(const records::LearnerRecord& row) { return {row.id, row.name, row.secret_hash}; }

}  // namespace

ClassLearners::ClassLearners(asio::io_context& io, std::string records, std::vector<records::LearnerEntry> local)
    : io_(io), records_(std::move(records)), local_(std::move(local)) {}

ClassLearners::~ClassLearners() { thread_.join(); }

template <typename Answer>
void ClassLearners::ask(std::function<Answer()> work, std::function<void(Answer)> done, Answer busy) {
  if (waiting_ >= most_waiting) {
    asio::post(io_, [done = std::move(done), busy = std::move(busy)]() mutable { done(std::move(busy)); });
    return;
  }
  ++waiting_;
  asio::post(thread_, [this, work = std::move(work), done = std::move(done), alive = std::weak_ptr<char>(alive_)] {
    Answer answer = work();
    asio::post(io_, [this, alive, done = std::move(done), answer = std::move(answer)]() mutable {
      if (alive.expired()) return;
      --waiting_;
      done(std::move(answer));
    });
  });
}

void ClassLearners::read(Read done) {
  ask<Known>(
      [this]() -> Known {
        std::string error;
        records::RecordStore* database = store();
        if (!database) return std::nullopt;
        const auto rows = database->learners(error);
        if (!rows) {
          forget_store(error);
          return std::nullopt;
        }
        std::vector<records::LearnerEntry> entries;
        entries.reserve(rows->size());
        for (const auto& row : *rows) entries.push_back(entry_of(row));
        return entries;
      },
      std::move(done), std::nullopt);
}

void ClassLearners::claim(records::LearnerEntry wanted, Claimed done) {
  ask<Claim>(
      [this, wanted = std::move(wanted)]() -> Claim {
        std::string error;
        records::RecordStore* database = store();
        if (!database) return {Outcome::unchecked, {}};
        const auto row = database->claim_learner({wanted.name, wanted.id, wanted.secret_hash, seconds_now()}, error);
        if (!row) {
          forget_store(error);
          return {Outcome::unchecked, {}};
        }
        return {row->secret_hash == wanted.secret_hash ? Outcome::claimed : Outcome::taken, entry_of(*row)};
      },
      std::move(done), Claim{Outcome::unchecked, {}});
}

records::RecordStore* ClassLearners::store() {
  if (!store_) {
    std::string error;
    store_ = records::open_record_store(records_, error, database_limits);
    if (!store_) return forget_store(error), nullptr;
    if (!move_local(*store_, error)) return forget_store(error), nullptr;
    if (failing_)
      std::fprintf(stderr, "wardround-serve: the class's learners are read from the records database again\n");
    failing_ = false;
  }
  return store_.get();
}

bool ClassLearners::move_local(records::RecordStore& database, std::string& error) {
  if (local_.empty()) return true;
  const auto known = database.learners(error);
  if (!known) return false;
  std::map<std::string, std::string> hash_of;  // name -> the class's hash of their code
  for (const auto& row : *known) hash_of.emplace(row.name, row.secret_hash);
  const std::int64_t now = seconds_now();
  std::size_t added = 0;
  for (const auto& entry : local_) {
    const auto found = hash_of.find(entry.name);
    std::string kept;
    if (found == hash_of.end() || (found->second.empty() && !entry.secret_hash.empty())) {
      const auto row = database.claim_learner({entry.name, entry.id, entry.secret_hash, now}, error);
      if (!row) return false;
      if (row->secret_hash == entry.secret_hash) {
        ++added;
        continue;
      }
      kept = row->secret_hash;
    } else {
      kept = found->second;
    }
    // The class's code stands: a learner has one name and one code everywhere.
    if (!entry.secret_hash.empty() && kept != entry.secret_hash)
      std::fprintf(stderr,
                   "wardround-serve: learner \"%s\" of learners.txt has another resume code in the records database: "
                   "the database's is kept\n",
                   loggable(entry.name).c_str());
  }
  if (added > 0)
    std::fprintf(stderr,
                 "wardround-serve: %zu learners of learners.txt added to the class's learners in the records "
                 "database\n",
                 added);
  local_.clear();
  return true;
}

void ClassLearners::forget_store(const std::string& error) {
  store_.reset();
  if (!failing_)
    std::fprintf(stderr,
                 "wardround-serve: the records database does not answer for the class's learners (%s): new sign-ins "
                 "wait for it\n",
                 loggable(error).c_str());
  failing_ = true;
}

}  // namespace serve
