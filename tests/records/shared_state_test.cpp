// What the servers of one records database share, on both stores:
// platform and school sign-ins taken once, who plays where, the class's
// learners, the queues to platforms and learning record stores, courses
// and the names learners were given, and databases of older servers
// brought up to date.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "records/both_stores.h"
#include "records/learner_requests.h"
#include "records/record_store.h"
#include "records/schema.h"
#include "records/store_samples.h"

namespace records {
namespace {

using testing_support::a_start;
using testing_support::an_end;
using testing_support::Backend;
using testing_support::BothStores;
using testing_support::run_sql;

class ServersShare : public BothStores {};

// A platform's login is taken once, by any server of the database; old
// ones are dropped when a new one is kept.
TEST_P(ServersShare, AnLtiLoginIsTakenOnceAndOldOnesExpire) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  const LtiLogin old{"state-old", "nonce-old", "https://lms.example", "client", 100};
  const LtiLogin fresh{"state-1", "nonce-'1\"", "https://lms.example", "client-1", 5000};
  ASSERT_TRUE(store->keep_lti_login(old, 0, error)) << error;
  ASSERT_TRUE(store->keep_lti_login(fresh, 4000, error)) << error;
  EXPECT_FALSE(store->keep_lti_login(fresh, 4000, error)) << "the same state twice";
  auto again = open();
  const auto taken = again->take_lti_login("state-1", error);
  ASSERT_TRUE(taken) << error;
  EXPECT_EQ(taken->nonce, fresh.nonce);
  EXPECT_EQ(taken->issuer, fresh.issuer);
  EXPECT_EQ(taken->client_id, fresh.client_id);
  EXPECT_EQ(taken->created_at, 5000);
  EXPECT_FALSE(store->take_lti_login("state-1", error)) << "taken once only";
  EXPECT_EQ(error, "");
  EXPECT_FALSE(store->take_lti_login("state-old", error)) << "expired when the fresh one was kept";
  EXPECT_EQ(error, "");
}

// A launch's window token is taken once, by any server of the database,
// with the learner and part it opens; old ones go, and so do a learner's
// when their data is erased.
TEST_P(ServersShare, AnLtiWindowTokenIsTakenOnceAndOldOnesExpire) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  const LtiWindowToken old{"hash-old", "lti-ann", "cases", -1, -1, 100};
  const LtiWindowToken fresh{"hash-1", "lti-'ben\"", "cases-2", 0, 2, 5000};
  const LtiWindowToken erased{"hash-2", "lti-cy", "cases", -1, -1, 5000};
  ASSERT_TRUE(store->keep_lti_window_token(old, 0, error)) << error;
  ASSERT_TRUE(store->keep_lti_window_token(fresh, 4000, error)) << error;
  ASSERT_TRUE(store->keep_lti_window_token(erased, 4000, error)) << error;
  EXPECT_FALSE(store->keep_lti_window_token(fresh, 4000, error)) << "the same token twice";
  auto again = open();
  const auto taken = again->take_lti_window_token("hash-1", error);
  ASSERT_TRUE(taken) << error;
  EXPECT_EQ(taken->learner, fresh.learner);
  EXPECT_EQ(taken->case_set, fresh.case_set);
  EXPECT_EQ(taken->case_no, 0);
  EXPECT_EQ(taken->part_no, 2);
  EXPECT_EQ(taken->created_at, 5000);
  EXPECT_FALSE(store->take_lti_window_token("hash-1", error)) << "taken once only";
  EXPECT_EQ(error, "");
  EXPECT_FALSE(store->take_lti_window_token("hash-old", error)) << "expired when the fresh one was kept";
  EXPECT_EQ(error, "");
  ASSERT_TRUE(store->erase_learner("lti-cy", error)) << error;
  EXPECT_FALSE(store->take_lti_window_token("hash-2", error)) << "erased with the learner's data";
  EXPECT_EQ(error, "");
}

// A sign-in with the school's accounts comes back once, to any server of
// the database, with its PKCE verifier and case set; old ones go.
TEST_P(ServersShare, AnOidcLoginIsTakenOnceAndOldOnesExpire) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  const OidcLogin old{"state-old", "nonce-old", "verifier-old", "", 100};
  const OidcLogin fresh{"state-1", "nonce-'1\"", "verifier-1", "cases-2", 5000};
  ASSERT_TRUE(store->keep_oidc_login(old, 0, error)) << error;
  ASSERT_TRUE(store->keep_oidc_login(fresh, 4000, error)) << error;
  EXPECT_FALSE(store->keep_oidc_login(fresh, 4000, error)) << "the same state twice";
  EXPECT_FALSE(store->take_lti_login("state-1", error)) << "not a platform's login";
  auto again = open();
  const auto taken = again->take_oidc_login("state-1", error);
  ASSERT_TRUE(taken) << error;
  EXPECT_EQ(taken->nonce, fresh.nonce);
  EXPECT_EQ(taken->verifier, fresh.verifier);
  EXPECT_EQ(taken->case_set, fresh.case_set);
  EXPECT_EQ(taken->created_at, 5000);
  EXPECT_FALSE(store->take_oidc_login("state-1", error)) << "taken once only";
  EXPECT_EQ(error, "");
  EXPECT_FALSE(store->take_oidc_login("state-old", error)) << "expired when the fresh one was kept";
  EXPECT_EQ(error, "");
}

// A part's line item is kept per learner and part; a score waits until it
// is taken, once per attempt, and is not due again before its next try.
TEST_P(ServersShare, LtiLinksAndScoresWaitUntilTaken) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  LtiGradeLink link{
      "lti-ab", 0,         1, "https://lms", "client", "sub-1", "https://lms/items/1", "2027-01-01T00:00:00Z",
      "cases",  "course-1"};
  ASSERT_TRUE(store->keep_lti_link(link, error)) << error;
  link.lineitem = "https://lms/items/2";
  ASSERT_TRUE(store->keep_lti_link(link, error)) << "a later launch replaces it: " << error;
  const auto links = store->lti_links(error);
  ASSERT_TRUE(links && links->size() == 1u) << error;
  EXPECT_EQ(links->front().lineitem, "https://lms/items/2");
  EXPECT_EQ(links->front().user_id, "sub-1");

  const LtiScore score{"attempt-1", "https://lms", "client", "https://lms/items/2", "{\"scoreGiven\":85}", 0, 100,
                       "lti-ab",    "course-1",    ""};
  ASSERT_TRUE(store->queue_lti_score(score, error)) << error;
  LtiScore again = score;
  again.body = "{}";
  ASSERT_TRUE(store->queue_lti_score(again, error)) << "an attempt already queued is left as it is: " << error;
  EXPECT_TRUE(store->due_lti_scores(99, error)->empty());
  auto due = store->due_lti_scores(100, error);
  ASSERT_TRUE(due && due->size() == 1u) << error;
  EXPECT_EQ(due->front().body, score.body);
  // Two servers see it due; one takes it.
  auto other = open();
  EXPECT_EQ(store->claim_lti_score("attempt-1", 100, 160, error), std::optional<bool>(true)) << error;
  EXPECT_EQ(other->claim_lti_score("attempt-1", 100, 160, error), std::optional<bool>(false)) << error;
  EXPECT_TRUE(store->due_lti_scores(150, error)->empty()) << "held while it is tried";
  ASSERT_TRUE(store->lti_score_tried("attempt-1", false, 200, error)) << error;
  EXPECT_TRUE(store->due_lti_scores(150, error)->empty()) << "backing off";
  due = store->due_lti_scores(200, error);
  ASSERT_TRUE(due && due->size() == 1u) << error;
  EXPECT_EQ(due->front().tries, 1);
  ASSERT_TRUE(store->lti_score_tried("attempt-1", true, 0, error)) << error;
  EXPECT_TRUE(store->due_lti_scores(1000, error)->empty()) << "taken";
}

// Who plays where: one server holds a learner until its lease ends, unless
// it renews it; another takes the learner only once the lease has ended
// or the holder let it go.
TEST_P(ServersShare, ASignInIsHeldByOneServerForItsLease) {
  auto first = open(), second = open();
  ASSERT_TRUE(first && second);
  std::string error;
  const std::string ann = "Ann 'O\"Neil'; --";
  EXPECT_EQ(first->claim_sign_in(ann, "server-1", 100, 130, error), std::optional<bool>(true)) << error;
  EXPECT_EQ(second->claim_sign_in(ann, "server-2", 110, 140, error), std::optional<bool>(false)) << error;
  EXPECT_EQ(first->claim_sign_in(ann, "server-1", 120, 150, error), std::optional<bool>(true))
      << "a server's own row, left from a session it no longer has: " << error;
  EXPECT_EQ(second->claim_sign_in("Bob", "server-2", 120, 150, error), std::optional<bool>(true)) << error;
  EXPECT_EQ(first->renew_sign_ins("server-1", 180, error), std::optional<std::int64_t>(1)) << error;
  EXPECT_EQ(second->claim_sign_in(ann, "server-2", 170, 200, error), std::optional<bool>(false)) << "renewed";
  EXPECT_EQ(second->claim_sign_in(ann, "server-2", 181, 211, error), std::optional<bool>(true)) << "the lease ended";
  EXPECT_EQ(first->renew_sign_ins("server-1", 240, error), std::optional<std::int64_t>(0)) << "taken over";
  ASSERT_TRUE(first->release_sign_in(ann, "server-1", error)) << error;
  EXPECT_EQ(first->claim_sign_in(ann, "server-1", 182, 212, error), std::optional<bool>(false))
      << "a release by a server that does not hold the learner changes nothing";
  ASSERT_TRUE(second->release_sign_in(ann, "server-2", error)) << error;
  EXPECT_EQ(first->claim_sign_in(ann, "server-1", 183, 213, error), std::optional<bool>(true)) << "let go";
  ASSERT_TRUE(second->erase_learner("Bob", error)) << error;
  EXPECT_EQ(first->claim_sign_in("Bob", "server-1", 0, 30, error), std::optional<bool>(true))
      << "erasing a learner's data takes their sign-in too";
}

// The class's learners: the first claim of a new name has it, even when
// two servers claim it at the same moment; a learner from before resume
// codes is given one once; the teacher can make a code forgotten.
TEST_P(ServersShare, TheFirstClaimOfALearnersNameHasIt) {
  auto first = open(), second = open();
  ASSERT_TRUE(first && second);
  std::string error;
  const std::string ann = "Ann 'O\"Neil'; --";
  const std::string a(64, 'a'), b(64, 'b');
  auto claimed = first->claim_learner({ann, "learner-0000000000000001", a, 100}, error);
  ASSERT_TRUE(claimed) << error;
  EXPECT_EQ(claimed->secret_hash, a);
  auto refused = second->claim_learner({ann, "learner-0000000000000002", b, 110}, error);
  ASSERT_TRUE(refused) << error;
  EXPECT_EQ(refused->secret_hash, a) << "the name keeps its first code";
  EXPECT_EQ(refused->id, "learner-0000000000000001");
  EXPECT_EQ(refused->created, 100);

  // A learner kept before codes (from a server's learners.txt) is given
  // the first code that comes, and only that one.
  ASSERT_TRUE(first->claim_learner({"Old", "learner-0000000000000003", "", 120}, error)) << error;
  EXPECT_EQ(second->claim_learner({"Old", "learner-0000000000000004", b, 130}, error)->secret_hash, b);
  EXPECT_EQ(first->claim_learner({"Old", "learner-0000000000000005", a, 140}, error)->secret_hash, b);
  EXPECT_EQ(first->claim_learner({"Old", "learner-0000000000000006", "", 150}, error)->secret_hash, b)
      << "a claim without a code takes none away";
  bool found = false;
  ASSERT_TRUE(second->forget_learner_code("old", found, error)) << error;
  EXPECT_FALSE(found) << "only the exact name";
  ASSERT_TRUE(second->forget_learner_code("Old", found, error)) << error;
  EXPECT_TRUE(found);
  EXPECT_EQ(first->claim_learner({"Old", "learner-0000000000000007", a, 160}, error)->secret_hash, a);
  const auto all = first->learners(error);
  ASSERT_TRUE(all && all->size() == 2u) << error;
  EXPECT_EQ((*all)[0].name, ann);
  EXPECT_EQ((*all)[1].id, "learner-0000000000000003") << "a learner keeps their directory's id";

  // Servers racing for new names, each on its own connection: every name
  // has exactly one winner, and every loser is told the winner's code.
  constexpr int servers = 4, names = 25;
  std::vector<std::unique_ptr<RecordStore>> stores;
  for (int i = 0; i < servers; ++i) stores.push_back(open());
  std::vector<std::vector<std::optional<LearnerRecord>>> seen(servers,
                                                              std::vector<std::optional<LearnerRecord>>(names));
  std::vector<std::thread> racing;
  for (int i = 0; i < servers; ++i)
    racing.emplace_back([&, i] {
      std::string failed;
      for (int n = 0; n < names; ++n) {
        char id[32];
        std::snprintf(id, sizeof id, "learner-%08x%08x", i + 1, n + 1);
        seen[i][n] =
            stores[i]->claim_learner({"racer " + std::to_string(n), id, std::string(64, "0123"[i]), 200}, failed);
      }
    });
  for (auto& thread : racing) thread.join();
  for (int n = 0; n < names; ++n) {
    int winners = 0;
    for (int i = 0; i < servers; ++i) {
      ASSERT_TRUE(seen[i][n]) << "racer " << n << " on server " << i;
      EXPECT_EQ(seen[i][n]->secret_hash, seen[0][n]->secret_hash) << "racer " << n;
      if (seen[i][n]->secret_hash == std::string(64, "0123"[i])) ++winners;
    }
    EXPECT_EQ(winners, 1) << "racer " << n;
  }

  // Who plays now, on which server, for every server's teacher.
  ASSERT_TRUE(first->claim_sign_in(ann, "server-1", 100, 130, error)) << error;
  ASSERT_TRUE(second->claim_sign_in("Bob", "server-2", 100, 110, error)) << error;
  const auto playing = second->sign_ins(120, error);
  ASSERT_TRUE(playing) << error;
  ASSERT_EQ(playing->size(), 1u) << "Bob's lease ended";
  EXPECT_EQ(playing->front().learner, ann);
  EXPECT_EQ(playing->front().server, "server-1");
}

LrsStatement a_statement(const std::string& id, const std::string& attempt, std::int64_t next_try) {
  return {id, attempt, "{\"id\":\"" + id + "\"}", 0, next_try};
}

std::vector<std::string> ids_of(const std::optional<std::vector<LrsStatement>>& statements) {
  std::vector<std::string> ids;
  for (const auto& statement : statements.value_or(std::vector<LrsStatement>{})) ids.push_back(statement.id);
  return ids;
}

// A learning record store's statements: each queued once, in order; an
// attempt held by one server while it tries, waiting whole while it backs
// off (its new statements behind the old), then taken or refused for
// good; a learner's erasure takes their statements too.
TEST_P(ServersShare, LrsStatementsWaitInOrderUntilTakenOrRefused) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  Play ada;
  ada.start = a_start("Ada");
  ada.end = an_end();
  ada.attempt = "attempt-ada";
  ASSERT_TRUE(store->save_play(ada, error)) << error;
  ASSERT_TRUE(store->queue_lrs_statements({a_statement("s1", "attempt-ada", 100), a_statement("s2", "attempt-ada", 100),
                                           a_statement("t1", "attempt-2", 100)},
                                          error))
      << error;
  ASSERT_TRUE(
      store->queue_lrs_statements({a_statement("s2", "attempt-ada", 50), a_statement("s3", "attempt-ada", 100)}, error))
      << "one queued already is left as it is: " << error;
  EXPECT_EQ(store->lrs_statement_ids("attempt-ada", error), (std::vector<std::string>{"s1", "s2", "s3"})) << error;
  EXPECT_EQ(store->due_lrs_attempts(99, 10, error), std::vector<std::string>{}) << error;
  EXPECT_EQ(store->due_lrs_attempts(100, 10, error), (std::vector<std::string>{"attempt-ada", "attempt-2"})) << error;
  EXPECT_EQ(store->due_lrs_attempts(100, 1, error), (std::vector<std::string>{"attempt-ada"})) << error;
  EXPECT_EQ(store->lrs_waiting(error), std::optional<std::int64_t>(4)) << error;

  // One server holds the first two while it tries: another gets none of the attempt.
  auto other = open();
  EXPECT_EQ(ids_of(store->claim_lrs_statements("attempt-ada", 100, 160, 2, error)),
            (std::vector<std::string>{"s1", "s2"}))
      << error;
  EXPECT_EQ(ids_of(other->claim_lrs_statements("attempt-ada", 100, 160, 10, error)), std::vector<std::string>{})
      << "behind statements another server holds: " << error;
  ASSERT_TRUE(store->lrs_statements_tried({"s1", "s2"}, LrsState::waiting, 200, error)) << error;
  ASSERT_TRUE(store->queue_lrs_statements({a_statement("s4", "attempt-ada", 150)}, error)) << error;
  EXPECT_EQ(store->due_lrs_attempts(150, 10, error), (std::vector<std::string>{"attempt-2"}))
      << "backing off, with its new statement: " << error;
  EXPECT_EQ(ids_of(store->claim_lrs_statements("attempt-ada", 150, 210, 10, error)), std::vector<std::string>{})
      << error;
  EXPECT_EQ(ids_of(other->claim_lrs_statements("attempt-ada", 200, 260, 10, error)),
            (std::vector<std::string>{"s1", "s2", "s3", "s4"}))
      << error;
  ASSERT_TRUE(other->lrs_statements_tried({"s1", "s2", "s3", "s4"}, LrsState::sent, 0, error)) << error;
  ASSERT_TRUE(store->lrs_statements_tried({"t1"}, LrsState::refused, 0, error)) << error;
  EXPECT_EQ(store->due_lrs_attempts(1000, 10, error), std::vector<std::string>{}) << error;
  EXPECT_EQ(store->lrs_waiting(error), std::optional<std::int64_t>(0)) << error;
  const auto sent = store->lrs_statements(LrsState::sent, error);
  EXPECT_EQ(ids_of(sent), (std::vector<std::string>{"s1", "s2", "s3", "s4"})) << error;
  ASSERT_TRUE(sent && sent->size() == 4u);
  EXPECT_EQ(sent->front().tries, 2);
  EXPECT_EQ(sent->front().body, "{\"id\":\"s1\"}");
  EXPECT_EQ(ids_of(store->lrs_statements(LrsState::refused, error)), std::vector<std::string>{"t1"});

  ASSERT_TRUE(store->erase_learner("Ada", error)) << error;
  EXPECT_EQ(ids_of(store->lrs_statements(LrsState::sent, error)), std::vector<std::string>{}) << error;
  EXPECT_EQ(ids_of(store->lrs_statements(LrsState::refused, error)), std::vector<std::string>{"t1"})
      << "another's statement stays";
}

// The groups launches put learners in: kept once each, refreshed by a
// later launch, read by group, and erased with the learner.
TEST_P(ServersShare, LearnerGroupsFromLaunchesAreKeptOnceAndErasedWithTheLearner) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  for (const LearnerGroup& group : {LearnerGroup{"Section B", "lti-2", "2026-12-23T09:00:00Z"},
                                    LearnerGroup{"Section A", "lti-1", "2026-12-23T09:00:00Z"},
                                    LearnerGroup{"Section A", "lti-2", "2026-12-23T09:00:00Z"},
                                    LearnerGroup{"Section A", "lti-1", "2026-12-24T09:00:00Z"}})
    ASSERT_TRUE(store->keep_learner_group(group, error)) << error;
  auto groups = store->learner_groups(error);
  ASSERT_TRUE(groups) << error;
  std::vector<std::string> read;
  for (const auto& group : *groups) read.push_back(group.group + "/" + group.learner + "/" + group.last_launch);
  EXPECT_EQ(read,
            (std::vector<std::string>{"Section A/lti-1/2026-12-24T09:00:00Z", "Section A/lti-2/2026-12-23T09:00:00Z",
                                      "Section B/lti-2/2026-12-23T09:00:00Z"}));
  ASSERT_TRUE(store->erase_learner("lti-2", error)) << error;
  groups = store->learner_groups(error);
  ASSERT_TRUE(groups && groups->size() == 1u) << error;
  EXPECT_EQ(groups->front().learner, "lti-1");
}

// The batches a server of schema step 10 kept for a learning record store
// become a statement each, in their order and state.
TEST_P(ServersShare, TheBatchesOfStepTenBecomeAStatementEach) {
  const auto dialect = GetParam() == Backend::sqlite ? Dialect::sqlite : Dialect::postgres;
  std::vector<std::string> statements = {"CREATE TABLE schema_version (version INTEGER NOT NULL)",
                                         "INSERT INTO schema_version VALUES (10)"};
  const auto steps = migration_steps(dialect);
  for (std::size_t step = 0; step < 10; ++step)
    statements.insert(statements.end(), steps[step].begin(), steps[step].end());
  statements.push_back(
      "INSERT INTO lrs_outbox (attempt, body, tries, next_try, state) VALUES"
      " ('a-2', '[{\"id\":\"b1\",\"verb\":{}},{\"id\":\"b2\"}]', 3, 500, 0),"
      " ('a-1', '[{\"id\":\"a1\"}]', 1, 400, 0), ('a-3', '[{\"id\":\"c1\"}]', 1, 0, 2)");
  std::string error;
  ASSERT_TRUE(run_sql(GetParam(), location_, statements, error)) << error;
  auto store = open();
  ASSERT_TRUE(store);
  const auto waiting = store->lrs_statements(LrsState::waiting, error);
  EXPECT_EQ(ids_of(waiting), (std::vector<std::string>{"a1", "b1", "b2"})) << error;
  ASSERT_TRUE(waiting && waiting->size() == 3u);
  EXPECT_EQ(waiting->at(1).attempt, "a-2");
  EXPECT_EQ(waiting->at(1).tries, 3);
  EXPECT_EQ(waiting->at(1).next_try, 500);
  EXPECT_EQ(nlohmann::json::parse(waiting->at(1).body), nlohmann::json::parse(R"({"id":"b1","verb":{}})"));
  EXPECT_EQ(ids_of(store->lrs_statements(LrsState::refused, error)), std::vector<std::string>{"c1"});
}

// A scored attempt at a part a platform linked is queued as it is written,
// so the outbox reads only its queue; one the platform refuses for good
// stays, with why, for the course's teacher.
TEST_P(ServersShare, ALinkedPartsScoreIsQueuedAsItIsWrittenAndARefusedOneIsKept) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  const LtiGradeLink link{
      "lti-ab", 1,         2, "https://lms", "client", "sub-1", "https://lms/items/1", "2026-12-23T08:00:00Z",
      "cases",  "course-1"};
  ASSERT_TRUE(store->keep_lti_link(link, error)) << error;
  const auto attempt = [](const std::string& name, const std::string& learner, const std::string& set) {
    Play play;
    play.attempt = name;
    play.start = a_start(learner);
    play.case_set = set;
    play.end = an_end();
    return play;
  };
  Play early = attempt("not-early", "lti-ab", "cases");
  early.start.started_at = "2026-12-23T07:59:59Z";
  Play unscored = attempt("not-unscored", "lti-ab", "cases");
  unscored.end.score.reset();
  Play other_part = attempt("not-other-part", "lti-ab", "cases");
  other_part.start.part_no = 1;
  for (const Play& play : {attempt("linked", "lti-ab", "cases"), attempt("not-other-set", "lti-ab", "cases-2"),
                           attempt("not-other-learner", "lti-cd", "cases"), early, unscored, other_part})
    ASSERT_TRUE(store->save_play(play, error)) << play.attempt << ": " << error;
  ASSERT_TRUE(store->save_play(attempt("linked", "lti-ab", "cases"), error)) << "written again: " << error;
  auto due = store->due_lti_scores(0, error);
  ASSERT_TRUE(due) << error;
  ASSERT_EQ(due->size(), 1u) << due->back().attempt;
  const LtiScore& queued = due->front();
  EXPECT_EQ(queued.attempt, "linked");
  EXPECT_EQ(queued.lineitem, link.lineitem);
  EXPECT_EQ(queued.learner, "lti-ab");
  EXPECT_EQ(queued.course, "course-1");
  const auto body = nlohmann::json::parse(queued.body);
  EXPECT_EQ(body["userId"], "sub-1");
  EXPECT_EQ(body["scoreGiven"], 85);
  EXPECT_EQ(body["timestamp"], "2026-12-23T09:12:30.000Z") << "the time the part ended";

  ASSERT_TRUE(store->lti_score_failed("linked", "status 404: no such line item", error)) << error;
  EXPECT_TRUE(store->due_lti_scores(1000000, error)->empty()) << "not tried again";
  EXPECT_EQ(store->claim_lti_score("linked", 0, 60, error), std::optional<bool>(false));
  const auto refused = store->failed_lti_scores("course-1", error);
  ASSERT_TRUE(refused && refused->size() == 1u) << error;
  EXPECT_EQ(refused->front().failure, "status 404: no such line item");
  EXPECT_TRUE(store->failed_lti_scores("course-2", error)->empty()) << "another course's teacher sees none";

  // The course's learners with the platform's name of each, refreshed by
  // each launch; another course has its own.
  ASSERT_TRUE(store->keep_lti_member({"course-1", "lti-ab", "sub-1", "Grace H", "2026-12-23T08:00:00Z"}, error));
  ASSERT_TRUE(store->keep_lti_member({"course-1", "lti-ab", "sub-1", "Grace Hopper", "2026-12-23T09:00:00Z"}, error));
  ASSERT_TRUE(store->keep_lti_member({"course-2", "lti-cd", "sub-2", "Alan Turing", "2026-12-23T09:00:00Z"}, error));
  const auto members = store->lti_members("course-1", error);
  ASSERT_TRUE(members && members->size() == 1u) << error;
  EXPECT_EQ(members->front().name, "Grace Hopper");
  EXPECT_EQ(members->front().last_launch, "2026-12-23T09:00:00Z");
}

// Each play is of the course its learner was last launched into when the
// attempt began: a learner of two courses shows in each course with that
// course's plays, plus those from before plays named their course; a
// play's score never goes to another course's line item.
TEST_P(ServersShare, APlayIsOfTheCourseItsLearnerWasLaunchedInto) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  const auto attempt = [](const std::string& name, const std::string& learner) {
    Play play;
    play.attempt = name;
    play.start = a_start(learner);
    play.case_set = "cases";
    play.end = an_end();
    return play;
  };
  ASSERT_TRUE(store->save_play(attempt("before", "lti-ab"), error)) << error;
  ASSERT_TRUE(store->keep_lti_link({"lti-ab", 1, 2, "https://lms", "client", "sub-1", "https://lms/items/1",
                                    "2026-12-23T08:00:00Z", "cases", "course-1"},
                                   error))
      << error;
  ASSERT_TRUE(store->keep_lti_member({"course-1", "lti-ab", "sub-1", "Grace", "2026-12-23T08:00:00Z"}, error));
  Play first = attempt("in-course-1", "lti-ab");
  first.end = {};
  ASSERT_TRUE(store->save_play(first, error)) << error;
  ASSERT_TRUE(store->keep_lti_member({"course-2", "lti-ab", "sub-1", "Grace", "2026-12-23T08:30:00Z"}, error));
  // Ended after the launch into the other course: still the first's.
  ASSERT_TRUE(store->save_play(attempt("in-course-1", "lti-ab"), error)) << error;
  ASSERT_TRUE(store->save_play(attempt("in-course-2", "lti-ab"), error)) << error;
  const auto started = store->begin_play(a_start("lti-ab"), error);
  ASSERT_TRUE(started) << error;
  ASSERT_TRUE(store->save_play(attempt("no-course", "lti-cd"), error)) << error;

  const auto courses_of = [&](std::optional<std::string> course) {
    PlayFilter filter;
    filter.course = std::move(course);
    std::map<std::string, std::string> seen;  // attempt (or id), course
    const auto plays = store->plays(filter, error);
    EXPECT_TRUE(plays) << error;
    for (const Play& play : plays.value_or(std::vector<Play>{}))
      seen[play.attempt.empty() ? std::to_string(play.id) : play.attempt] = play.course;
    return seen;
  };
  const std::string begun = std::to_string(*started);
  EXPECT_EQ(courses_of(std::nullopt), (std::map<std::string, std::string>{{"before", ""},
                                                                          {"in-course-1", "course-1"},
                                                                          {"in-course-2", "course-2"},
                                                                          {begun, "course-2"},
                                                                          {"no-course", ""}}));
  EXPECT_EQ(courses_of("course-1"),
            (std::map<std::string, std::string>{{"before", ""}, {"in-course-1", "course-1"}, {"no-course", ""}}));
  EXPECT_EQ(courses_of("course-2"),
            (std::map<std::string, std::string>{
                {"before", ""}, {"in-course-2", "course-2"}, {begun, "course-2"}, {"no-course", ""}}));
  // The link is course-1's: only that course's play (and the one from
  // before) is queued for its line item.
  const auto due = store->due_lti_scores(0, error);
  ASSERT_TRUE(due) << error;
  std::vector<std::string> queued;
  for (const LtiScore& score : *due) queued.push_back(score.attempt);
  std::sort(queued.begin(), queued.end());
  EXPECT_EQ(queued, (std::vector<std::string>{"in-course-1"}));
}

// The names learners' platforms and school's accounts gave them, for the
// teacher's pages: the latest kept, a launch without a name keeps the
// last; exported with the learner's data and erased with it.
TEST_P(ServersShare, TheNamesGivenToLearnersAreKeptExportedAndErased) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  ASSERT_TRUE(store->keep_learner_name("oidc-01", "Ada Lovelace", "2026-12-23T08:00:00Z", error)) << error;
  ASSERT_TRUE(store->keep_learner_name("oidc-01", "Ada King", "2026-12-23T09:00:00Z", error)) << error;
  ASSERT_TRUE(store->keep_lti_member({"course-1", "lti-ab", "sub-1", "Grace Hopper", "2026-12-23T08:00:00Z"}, error));
  ASSERT_TRUE(store->keep_lti_member({"course-2", "lti-ab", "sub-1", "", "2026-12-23T09:00:00Z"}, error));
  ASSERT_TRUE(store->keep_learner_name("oidc-02", "<b>\u202eevil</b>", "2026-12-23T09:00:00Z", error)) << error;
  const auto names = store->learner_names({"oidc-01", "lti-ab", "oidc-02", "Typed Name"}, error);
  ASSERT_TRUE(names) << error;
  EXPECT_EQ(*names, (std::map<std::string, std::string>{
                        {"oidc-01", "Ada King"}, {"lti-ab", "Grace Hopper"}, {"oidc-02", "<b>\u202eevil</b>"}}));
  EXPECT_TRUE(store->learner_names({}, error)->empty());

  Play play;
  play.attempt = "oidc-attempt";
  play.start = a_start("oidc-01");
  play.end = an_end();
  ASSERT_TRUE(store->save_play(play, error)) << error;
  std::ostringstream copy, said;
  ASSERT_TRUE(export_learner(*store, "oidc-01", std::nullopt, copy, error)) << error;
  EXPECT_EQ(nlohmann::json::parse(copy.str())["name"], "Ada King");
  ASSERT_TRUE(erase_learner(*store, "oidc-01", std::nullopt, said, error)) << error;
  ASSERT_TRUE(store->erase_learner("lti-ab", error)) << error;
  EXPECT_EQ(*store->learner_names({"oidc-01", "lti-ab", "oidc-02"}, error),
            (std::map<std::string, std::string>{{"oidc-02", "<b>\u202eevil</b>"}}));
}

// A teacher's way into a course is found by every server of the database
// (by the hash it is kept under), until it expires or they sign out.
TEST_P(ServersShare, ATeachersWayIntoACourseIsSharedUntilItExpiresOrEnds) {
  auto store = open();
  auto other_server = open();
  ASSERT_TRUE(store && other_server);
  std::string error;
  const CourseSession kept{"hash-1",     "https://lms",         "client", "course-1",
                           "Medicine 1", "https://lms/members", "Dr Who", 1000};
  ASSERT_TRUE(store->keep_course_session(kept, 100, error)) << error;
  ASSERT_TRUE(store->keep_course_session({"hash-2", "https://lms", "client", "course-2", "", "", "", 500}, 100, error));
  const auto found = other_server->course_session("hash-1", 999, error);
  ASSERT_TRUE(found) << error;
  EXPECT_EQ(found->course, "course-1");
  EXPECT_EQ(found->title, "Medicine 1");
  EXPECT_EQ(found->memberships_url, "https://lms/members");
  EXPECT_EQ(found->teacher, "Dr Who");
  EXPECT_EQ(found->expires_at, 1000);
  EXPECT_FALSE(other_server->course_session("hash-1", 1000, error)) << "expired";
  EXPECT_FALSE(other_server->course_session("hash-3", 0, error));
  EXPECT_EQ(error, "");
  // A way in kept later drops those expired by then.
  ASSERT_TRUE(
      store->keep_course_session({"hash-3", "https://lms", "client", "course-1", "", "", "", 2000}, 600, error));
  EXPECT_FALSE(store->course_session("hash-2", 0, error)) << "dropped, not only expired";
  ASSERT_TRUE(other_server->end_course_session("hash-1", error)) << error;
  EXPECT_FALSE(store->course_session("hash-1", 0, error)) << "signed out on every server";
  EXPECT_TRUE(store->course_session("hash-3", 600, error));
}

// A score the platform refused goes back on its way when its course's
// teacher sends it again, once; another course's teacher cannot.
TEST_P(ServersShare, ARefusedScoreIsSentAgainOnlyForItsCourse) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  ASSERT_TRUE(store->queue_lti_score(
      {"attempt-1", "https://lms", "client", "https://lms/items/1", "{}", 0, 0, "lti-ab", "course-1", ""}, error));
  EXPECT_EQ(store->retry_lti_score("attempt-1", "course-1", 50, error), std::optional<bool>(false))
      << "not refused: on its way";
  ASSERT_TRUE(store->lti_score_failed("attempt-1", "status 404", error)) << error;
  EXPECT_EQ(store->retry_lti_score("attempt-1", "course-2", 50, error), std::optional<bool>(false));
  EXPECT_TRUE(store->due_lti_scores(1000, error)->empty());
  EXPECT_EQ(store->retry_lti_score("attempt-1", "course-1", 50, error), std::optional<bool>(true)) << error;
  EXPECT_TRUE(store->failed_lti_scores("course-1", error)->empty());
  EXPECT_TRUE(store->due_lti_scores(49, error)->empty());
  const auto due = store->due_lti_scores(50, error);
  ASSERT_TRUE(due && due->size() == 1u) << error;
  EXPECT_EQ(due->front().tries, 0);
  EXPECT_EQ(due->front().failure, "");
  EXPECT_EQ(store->retry_lti_score("attempt-1", "course-1", 50, error), std::optional<bool>(false)) << "once";
}

// A database from before plays named their course: its plays name none,
// and each learner's latest launch gives their name and the course of
// their next plays.
TEST_P(ServersShare, ADatabaseOfStepTenGetsNamesAndCoursesFromItsLaunches) {
  const auto dialect = GetParam() == Backend::sqlite ? Dialect::sqlite : Dialect::postgres;
  std::vector<std::string> statements = {"CREATE TABLE schema_version (version INTEGER NOT NULL)",
                                         "INSERT INTO schema_version VALUES (10)"};
  const auto steps = migration_steps(dialect);
  for (std::size_t step = 0; step < 10; ++step)
    statements.insert(statements.end(), steps[step].begin(), steps[step].end());
  statements.push_back(
      "INSERT INTO plays (learner, case_set, case_no, part_no, case_title, part_title, started_at, outcome, attempt)"
      " VALUES ('lti-ab', 'cases', 1, 2, 'Asthma', 'Part 2', '2026-12-22T09:00:00Z', 'program_ended', 'old')");
  statements.push_back(
      "INSERT INTO lti_members VALUES ('course-1', 'lti-ab', 'sub-1', 'Grace H', '2026-12-22T08:00:00Z'),"
      " ('course-2', 'lti-ab', 'sub-1', 'Grace Hopper', '2026-12-23T08:00:00Z'),"
      " ('course-1', 'lti-cd', 'sub-2', '', '2026-12-23T08:00:00Z')");
  std::string error;
  ASSERT_TRUE(run_sql(GetParam(), location_, statements, error)) << error;
  auto store = open();
  ASSERT_TRUE(store);
  const auto plays = store->all_plays(error);
  ASSERT_TRUE(plays && plays->size() == 1u) << error;
  EXPECT_EQ(plays->front().course, "");
  EXPECT_EQ(*store->learner_names({"lti-ab", "lti-cd"}, error),
            (std::map<std::string, std::string>{{"lti-ab", "Grace Hopper"}}));
  Play next;
  next.attempt = "new";
  next.start = a_start("lti-ab");
  ASSERT_TRUE(store->save_play(next, error)) << error;
  PlayFilter filter;
  filter.course = "course-1";
  EXPECT_EQ(store->plays(filter, error)->size(), 1u) << "only the old play of no course";
  filter.course = "course-2";
  EXPECT_EQ(store->plays(filter, error)->size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Both, ServersShare, ::testing::Values(Backend::sqlite, Backend::postgres),
                         testing_support::backend_name);

}  // namespace
}  // namespace records
