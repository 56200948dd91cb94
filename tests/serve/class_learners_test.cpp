// The open class's learners shared through the records database, as two
// servers of one class ask for them, on SQLite and on a real PostgreSQL
// server: a name given on one needs its code on the other, one claim of a
// new name wins, a server's learners.txt is added once, and a learner's
// code forgotten or erased is gone for every server.
#include "serve/class_learners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <optional>
#include <sstream>

#include "records/both_stores.h"
#include "records/learner_requests.h"
#include "serve/open_class.h"
#include "serve/resume_code.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;
using records::testing_support::Backend;
using records::testing_support::BothStores;
using serve::Admission;
using serve::ClassLearners;

class SharedLearners : public BothStores {
 protected:
  // Runs the I/O thread until `ask` has its answer (after the last
  // answer's run ran out of work).
  template <typename Answer, typename Ask>
  Answer answer_of(Ask ask) {
    io_.restart();
    std::optional<Answer> got;
    const auto busy = boost::asio::make_work_guard(io_);
    ask([&](Answer answer) { got = std::move(answer); });
    while (!got) io_.run_one();
    return std::move(*got);
  }
  std::vector<records::LearnerEntry> read(ClassLearners& learners) {
    auto known = answer_of<ClassLearners::Known>([&](auto done) { learners.read(done); });
    EXPECT_TRUE(known);
    return known ? *known : std::vector<records::LearnerEntry>{};
  }
  ClassLearners::Claim claim(ClassLearners& learners, const std::string& name, const std::string& code) {
    return answer_of<ClassLearners::Claim>(
        [&](auto done) { learners.claim(serve::new_class_learner(name, code), done); });
  }

  boost::asio::io_context io_;
};

TEST_P(SharedLearners, ANameGivenOnOneServerNeedsItsCodeOnEveryOther) {
  ClassLearners first(io_, location_, {}), second(io_, location_, {});
  serve::OpenClass here({}), there({});
  here.know(read(first));
  ASSERT_EQ(here.identify("Ann", "").kind, Admission::first_time);
  const std::string code = serve::new_resume_code();
  const auto ann = claim(first, "Ann", code);
  ASSERT_EQ(ann.outcome, ClassLearners::Outcome::claimed);
  EXPECT_TRUE(records::valid_learner_id(ann.learner.id));

  // The other server has never seen Ann: it asks the class.
  there.know(read(second));
  EXPECT_EQ(there.identify("ann", "").kind, Admission::wrong_code);
  EXPECT_EQ(there.identify("Ann", serve::new_resume_code()).kind, Admission::wrong_code);
  EXPECT_EQ(there.identify("ANN", code).kind, Admission::returning);
  // A claim made from a stale view is refused by the class, not granted.
  const auto late = claim(second, "Ann", serve::new_resume_code());
  EXPECT_EQ(late.outcome, ClassLearners::Outcome::taken);
  EXPECT_EQ(late.learner.secret_hash, serve::resume_code_hash(code));
  EXPECT_EQ(late.learner.id, ann.learner.id);

  // Two servers claim one new name at once: exactly one has it.
  std::optional<ClassLearners::Claim> a, b;
  {
    io_.restart();
    const auto busy = boost::asio::make_work_guard(io_);
    first.claim(serve::new_class_learner("Bob", serve::new_resume_code()), [&](auto got) { a = got; });
    second.claim(serve::new_class_learner("Bob", serve::new_resume_code()), [&](auto got) { b = got; });
    while (!a || !b) io_.run_one();
  }
  EXPECT_NE(a->outcome == ClassLearners::Outcome::claimed, b->outcome == ClassLearners::Outcome::claimed);
  EXPECT_NE(a->outcome, ClassLearners::Outcome::unchecked);
  EXPECT_NE(b->outcome, ClassLearners::Outcome::unchecked);
  EXPECT_EQ(a->learner.secret_hash, b->learner.secret_hash);
  EXPECT_EQ(read(first).size(), 2u);
}

TEST_P(SharedLearners, AServersLearnersTxtIsAddedOnceAndTheClassesCodeStands) {
  const std::string class_code = serve::new_resume_code(), local_code = serve::new_resume_code();
  {
    ClassLearners elsewhere(io_, location_, {});
    ASSERT_EQ(claim(elsewhere, "Grace Hopper", class_code).outcome, ClassLearners::Outcome::claimed);
  }
  const std::vector<records::LearnerEntry> local = {
      {"learner-00000000000000a1", "Grace Hopper", serve::resume_code_hash(local_code)},
      {"learner-00000000000000a2", "Ada Lovelace", serve::resume_code_hash(local_code)},
      {"learner-00000000000000a3", "Old Timer", ""},  // from before resume codes
  };
  ClassLearners learners(io_, location_, local);
  serve::OpenClass open({});
  open.know(read(learners));
  EXPECT_EQ(open.identify("Grace Hopper", class_code).kind, Admission::returning);
  EXPECT_EQ(open.identify("Grace Hopper", local_code).kind, Admission::wrong_code) << "the database's code is kept";
  EXPECT_EQ(open.identify("ada lovelace", local_code).kind, Admission::returning);
  const serve::Admitted old = open.identify("old timer", "");
  EXPECT_EQ(old.kind, Admission::first_time);
  EXPECT_EQ(old.name, "Old Timer");

  // Erased on another server, a learner stays erased: the index is added once.
  std::string error;
  auto store = records::open_record_store(location_, error);
  ASSERT_TRUE(store) << error;
  ASSERT_TRUE(store->erase_learner("Ada Lovelace", error)) << error;
  const auto after = read(learners);
  ASSERT_EQ(after.size(), 2u);
  const auto old_timer = std::find_if(after.begin(), after.end(), [](const auto& e) { return e.name == "Old Timer"; });
  ASSERT_NE(old_timer, after.end());
  EXPECT_EQ(old_timer->id, "learner-00000000000000a3") << "the directory's id comes along";

  // The one who held the old code has it given anew, once, for every server.
  const auto given = claim(learners, "Old Timer", local_code);
  EXPECT_EQ(given.outcome, ClassLearners::Outcome::claimed);
  EXPECT_EQ(given.learner.id, "learner-00000000000000a3");
  EXPECT_EQ(claim(learners, "Old Timer", class_code).outcome, ClassLearners::Outcome::taken);
}

// The teacher makes a learner who lost their code one again: every server
// then gives the name's next sign-in a new code.
TEST_P(SharedLearners, AForgottenCodeIsForgottenForEveryServer) {
  ClassLearners first(io_, location_, {}), second(io_, location_, {});
  const std::string code = serve::new_resume_code();
  ASSERT_EQ(claim(first, "Grace Hopper", code).outcome, ClassLearners::Outcome::claimed);
  std::string error;
  auto store = records::open_record_store(location_, error);
  ASSERT_TRUE(store) << error;
  std::ostringstream said;
  EXPECT_FALSE(records::forget_resume_code(store.get(), std::nullopt, "grace hopper", said, error))
      << "only the exact name";
  ASSERT_TRUE(records::forget_resume_code(store.get(), std::nullopt, "Grace Hopper", said, error)) << error;
  serve::OpenClass open({});
  open.know(read(second));
  EXPECT_EQ(open.identify("Grace Hopper", code).kind, Admission::first_time);
  const std::string again = serve::new_resume_code();
  ASSERT_EQ(claim(second, "Grace Hopper", again).outcome, ClassLearners::Outcome::claimed);
  open.know(read(first));
  EXPECT_EQ(open.identify("Grace Hopper", code).kind, Admission::wrong_code);
  EXPECT_EQ(open.identify("Grace Hopper", again).kind, Admission::returning);
}

INSTANTIATE_TEST_SUITE_P(Stores, SharedLearners, ::testing::Values(Backend::sqlite, Backend::postgres),
                         records::testing_support::backend_name);

// A database that cannot be reached leaves every sign-in unchecked, never
// admitted without the class.
TEST(ClassLearners, WithoutTheDatabaseNothingIsAdmitted) {
  TempDirectory dir;
  boost::asio::io_context io;
  ClassLearners learners(io, dir.file("no such directory/records.db"), {});
  std::optional<ClassLearners::Known> known;
  std::optional<ClassLearners::Claim> claimed;
  const auto busy = boost::asio::make_work_guard(io);
  learners.read([&](auto got) { known = std::move(got); });
  learners.claim(serve::new_class_learner("Ann", serve::new_resume_code()), [&](auto got) { claimed = got; });
  while (!known || !claimed) io.run_one();
  EXPECT_FALSE(*known);
  EXPECT_EQ(claimed->outcome, ClassLearners::Outcome::unchecked);
}

}  // namespace
