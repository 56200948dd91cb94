// The two record stores, SQLite and a real PostgreSQL server, run the same
// tests: what is written reads back exactly, however hostile the text.
#include "records/record_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <tuple>

#include "records/postgres_server.h"
#include "support/temp_directory.h"

namespace records {
namespace {

using console::testing_support::TempDirectory;
using testing_support::PostgresServer;

enum class Backend { sqlite, postgres };

class RecordStores : public ::testing::TestWithParam<Backend> {
 protected:
  static void SetUpTestSuite() { postgres_ = new PostgresServer(); }
  static void TearDownTestSuite() { delete postgres_; }

  void SetUp() override {
    if (GetParam() == Backend::postgres) {
      ASSERT_EQ(postgres_->problem(), "");
      location_ = postgres_->new_database();
    } else {
      location_ = dir_.file("records.db");
    }
  }

  std::unique_ptr<RecordStore> open() {
    std::string error;
    auto store = open_record_store(location_, error);
    EXPECT_TRUE(store) << error;
    return store;
  }

  static PostgresServer* postgres_;
  TempDirectory dir_;
  std::string location_;
};

PostgresServer* RecordStores::postgres_ = nullptr;

PlayStart a_start(const std::string& learner) {
  return {learner, 1, 2, "Acute asthma in a child", "In the emergency department", "2026-12-23T09:00:00Z"};
}

PlayEnd an_end() {
  PlayEnd end;
  end.ended_at = "2026-12-23T09:12:30Z";
  end.outcome = Outcome::finished;
  end.score = 85;
  end.rating = "excellent";
  end.orders = {{{"Rx", "Oxygen", "Target", "O2_9498"}, "Oxygen: SpO2 94-98%", "2026-12-23T09:02:00Z", false},
                {{"Missed", "PEF"}, "", "", true}};
  end.chart = "PRESENTATION\nYOUR SCORE IS: 85 out of 100\n";
  return end;
}

TEST_P(RecordStores, WhatIsWrittenReadsBackExactly) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  const auto id = store->begin_play(a_start("Ada"), error);
  ASSERT_TRUE(id) << error;
  ASSERT_TRUE(store->end_play(*id, an_end(), error)) << error;
  const auto plays = store->all_plays(error);
  ASSERT_TRUE(plays) << error;
  ASSERT_EQ(plays->size(), 1u);
  const Play& play = plays->front();
  EXPECT_EQ(play.start.learner, "Ada");
  EXPECT_EQ(play.start.case_no, 1);
  EXPECT_EQ(play.start.part_title, "In the emergency department");
  EXPECT_EQ(play.end.outcome, Outcome::finished);
  EXPECT_EQ(play.end.score, 85);
  EXPECT_EQ(play.end.rating, "excellent");
  EXPECT_EQ(play.end.chart, an_end().chart);
  ASSERT_EQ(play.end.orders.size(), 2u);
  EXPECT_EQ(play.end.orders[0].key, an_end().orders[0].key);
  EXPECT_EQ(play.end.orders[0].given_at, "2026-12-23T09:02:00Z");
  EXPECT_FALSE(play.end.orders[0].implied);
  EXPECT_TRUE(play.end.orders[1].implied);
}

TEST_P(RecordStores, APartThatNeverEndedReadsAsProgramEnded) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  ASSERT_TRUE(store->begin_play(a_start("Ada"), error)) << error;
  const auto plays = store->all_plays(error);
  ASSERT_TRUE(plays && plays->size() == 1) << error;
  EXPECT_EQ(plays->front().end.outcome, Outcome::program_ended);
  EXPECT_FALSE(plays->front().end.score.has_value());
  EXPECT_TRUE(plays->front().end.ended_at.empty());
}

TEST_P(RecordStores, HostileTextIsStoredAsText) {
  const std::vector<std::string> names = {"O'Brien\"; DROP TABLE plays; --", "Robert'); DELETE FROM play_orders;--",
                                          std::string(10000, 'x'), "../../etc/passwd",
                                          "\xC3\xA9l\xC3\xA8ve \xE2\x80\x94 \xF0\x9F\xA9\xBA"};
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  for (const auto& name : names) {
    auto start = a_start(name);
    start.case_title = name;
    const auto id = store->begin_play(start, error);
    ASSERT_TRUE(id) << error;
    auto end = an_end();
    end.orders[0].key.back() = name;
    end.orders[0].text = name;
    end.chart = name + "\n";
    ASSERT_TRUE(store->end_play(*id, end, error)) << error;
  }
  const auto plays = store->all_plays(error);
  ASSERT_TRUE(plays) << error;
  ASSERT_EQ(plays->size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ((*plays)[i].start.learner, names[i]);
    EXPECT_EQ((*plays)[i].start.case_title, names[i]);
    EXPECT_EQ((*plays)[i].end.orders.at(0).key.back(), names[i]);
    EXPECT_EQ((*plays)[i].end.chart, names[i] + "\n");
  }
}

TEST_P(RecordStores, ReopeningKeepsTheRecordsAndTheSchema) {
  std::string error;
  {
    auto store = open();
    ASSERT_TRUE(store && store->begin_play(a_start("Ada"), error)) << error;
  }
  auto again = open();
  ASSERT_TRUE(again);
  const auto plays = again->all_plays(error);
  ASSERT_TRUE(plays) << error;
  EXPECT_EQ(plays->size(), 1u);
}

// An attempt written again (a retry, or with more of the part) stays one
// record; a page reads only the records and the columns it asks for.
TEST_P(RecordStores, AnAttemptWrittenAgainIsOneRecordAndReadsAreFiltered) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  Play ada;
  ada.attempt = "6f1c2d3e-0000-4000-8000-000000000001";
  ada.start = a_start("Ada");
  ada.offered = {{{"Rx", "Oxygen"}, "Oxygen", "", false},
                 {{"Rx", "Oxygen", "Target", "O2_9498"}, "Oxygen: 94-98%", "", false}};
  ASSERT_TRUE(store->save_play(ada, error)) << error;
  ada.offered = {{{"Rx", "Oxygen"}, "Oxygen", "", false}};
  ASSERT_TRUE(store->save_play(ada, error)) << "the same part's orders again: " << error;
  const auto offered = store->offered_orders(1, 2, error);
  ASSERT_TRUE(offered) << error;
  ASSERT_EQ(offered->size(), 2u);  // in the order of their keys as text
  EXPECT_EQ(offered->front().key, (std::vector<std::string>{"Rx", "Oxygen", "Target", "O2_9498"}));
  EXPECT_EQ(offered->front().text, "Oxygen: 94-98%");
  EXPECT_TRUE(store->offered_orders(0, 1, error)->empty());
  ada.end = an_end();
  ASSERT_TRUE(store->save_play(ada, error)) << error;
  ASSERT_TRUE(store->save_play(ada, error)) << "the same write twice: " << error;
  Play ben = ada;
  ben.attempt = "6f1c2d3e-0000-4000-8000-000000000002";
  ben.start = {"Ben", 0, 1, "Chest pain", "Part 1", "2026-12-23T10:00:00Z"};
  ASSERT_TRUE(store->save_play(ben, error)) << error;
  ben.attempt.clear();
  EXPECT_FALSE(store->save_play(ben, error)) << "an attempt needs its name";

  const auto all = store->all_plays(error);
  ASSERT_TRUE(all) << error;
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].attempt, ada.attempt);
  EXPECT_EQ((*all)[0].end.score, 85);
  EXPECT_EQ((*all)[0].end.orders.size(), 2u);
  EXPECT_TRUE((*all)[0].ended());

  PlayFilter by_part;
  by_part.part = {{1, 2}};
  by_part.charts = false;
  const auto part = store->plays(by_part, error);
  ASSERT_TRUE(part && part->size() == 1u) << error;
  EXPECT_EQ(part->front().start.learner, "Ada");
  EXPECT_EQ(part->front().end.orders.size(), 2u);
  EXPECT_EQ(part->front().end.chart, "") << "no charts asked for";
  PlayFilter by_learner;
  by_learner.learner = "Ben";
  by_learner.orders = false;
  const auto learner = store->plays(by_learner, error);
  ASSERT_TRUE(learner && learner->size() == 1u) << error;
  EXPECT_EQ(learner->front().start.case_no, 0);
  EXPECT_TRUE(learner->front().end.orders.empty()) << "no orders asked for";
  EXPECT_EQ(learner->front().end.chart, an_end().chart);
  PlayFilter by_date;  // Ada started at 09:00, Ben at 10:00
  by_date.started_from = "2026-12-23T09:30:00Z";
  by_date.started_before = "2026-12-24";
  const auto later = store->plays(by_date, error);
  ASSERT_TRUE(later && later->size() == 1u) << error;
  EXPECT_EQ(later->front().start.learner, "Ben");
}

bool same_rows(const ClassRow& a, const ClassRow& b) {
  return std::tie(a.learner, a.case_no, a.part_no, a.title, a.attempts, a.best, a.last, a.last_rating) ==
         std::tie(b.learner, b.case_no, b.part_no, b.title, b.attempts, b.best, b.last, b.last_rating);
}

// The summaries kept as plays are written are those the plays make, after
// every kind of write: a start, an end, an attempt written again.
TEST_P(RecordStores, TheClassSummaryIsKeptAsThePlaysAreWritten) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  auto attempt = [n = 0]() mutable { return "6f1c2d3e-0000-4000-8000-0000000001" + std::to_string(10 + n++); };
  for (const std::string learner : {"Ben", "Ada", "ada", "Zoe \"Z\" O'Neil"}) {
    // Two scored attempts at 1-2 (the second lower), one left unscored.
    for (int score : {80, 60}) {
      Play play;
      play.attempt = attempt();
      play.start = a_start(learner);
      play.end = an_end();
      play.end.score = score;
      play.end.rating = score > 70 ? "good" : "fair";
      ASSERT_TRUE(store->save_play(play, error)) << error;
      play.end.orders.pop_back();
      ASSERT_TRUE(store->save_play(play, error)) << "written again: " << error;
    }
    const auto id = store->begin_play({learner, 0, 1, "Chest pain", "Part 1", "2026-12-24T08:00:00Z"}, error);
    ASSERT_TRUE(id) << error;
    if (learner == "Ada") {
      PlayEnd end = an_end();
      end.score = 40;
      ASSERT_TRUE(store->end_play(*id, end, error)) << error;
    }
  }
  const auto plays = store->all_plays(error);
  ASSERT_TRUE(plays) << error;
  const auto expected = class_table(*plays);
  ASSERT_EQ(expected.size(), 8u);
  std::vector<ClassRow> rows;
  ASSERT_TRUE(store->each_class_row(
      {}, [&](ClassRow&& row) { rows.push_back(std::move(row)); }, error))
      << error;
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_TRUE(same_rows(rows[i], expected[i])) << i << ": " << rows[i].learner << " " << rows[i].title;
  EXPECT_EQ(rows[2].learner, "Ben") << "names in byte order, as class_table sorts them";

  ClassQuery page;  // the second page of three rows, of two learners
  page.learners = {{"ada", "Ben", "nobody"}};
  page.offset = 3;
  page.limit = 3;
  rows.clear();
  ASSERT_TRUE(store->each_class_row(
      page, [&](ClassRow&& row) { rows.push_back(std::move(row)); }, error));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].learner, "ada");
  EXPECT_EQ(store->class_row_count(page, error), 4);
  EXPECT_EQ(store->class_row_count({}, error), 8);
  page.learners = std::vector<std::string>{};
  EXPECT_EQ(store->class_row_count(page, error), 0) << "an empty group has nobody";

  const auto parts = store->part_titles(error);
  ASSERT_TRUE(parts) << error;
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ(parts->front().title, "Chest pain: Part 1");
  EXPECT_EQ(parts->back().case_no, 1);

  PlayFilter latest;
  latest.part = {{1, 2}};
  latest.latest_scored = true;
  const auto scored = store->plays(latest, error);
  ASSERT_TRUE(scored) << error;
  ASSERT_EQ(scored->size(), 4u) << "one attempt a learner";
  for (const auto& play : *scored) {
    EXPECT_EQ(play.end.score, 60);
    EXPECT_EQ(play.end.orders.size(), 1u);
  }
  // The tallies kept of each part are those its plays make.
  for (const auto& [case_no, part_no] : {std::pair{1, 2}, std::pair{0, 1}, std::pair{4, 4}}) {
    const auto tallies = store->part_tallies(case_no, part_no, error);
    ASSERT_TRUE(tallies) << error;
    const auto kept = part_summary(*tallies, case_no, part_no);
    const auto made = part_summary(*plays, case_no, part_no);
    EXPECT_EQ(kept.title, made.title);
    EXPECT_EQ(kept.scores, made.scores) << case_no << "-" << part_no;
    ASSERT_EQ(kept.orders.size(), made.orders.size());
    for (std::size_t i = 0; i < kept.orders.size(); ++i) {
      EXPECT_EQ(kept.orders[i].key, made.orders[i].key);
      EXPECT_EQ(kept.orders[i].learners_gave, made.orders[i].learners_gave);
      EXPECT_EQ(kept.orders[i].mean_with, made.orders[i].mean_with);
      EXPECT_EQ(kept.orders[i].mean_without, made.orders[i].mean_without);
    }
  }
  EXPECT_EQ(part_summary(*store->part_tallies(1, 2, error), 1, 2).scores, (std::map<int, int>{{60, 4}}));
  EXPECT_EQ(part_summary(*store->part_tallies(0, 1, error), 0, 1).scores, (std::map<int, int>{{40, 1}}));
  std::size_t streamed = 0, orders = 0;
  ASSERT_TRUE(store->each_play(
      {}, [&](Play&& play) { ++streamed, orders += play.end.orders.size(); }, error));
  EXPECT_EQ(streamed, plays->size());
  std::size_t all_orders = 0;
  for (const auto& play : *plays) all_orders += play.end.orders.size();
  EXPECT_EQ(orders, all_orders);
}

INSTANTIATE_TEST_SUITE_P(Both, RecordStores, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto& test) { return test.param == Backend::sqlite ? "sqlite" : "postgres"; });

TEST(SqliteRecords, ADatabaseOfANewerSchemaIsRefusedAndLeftAlone) {
  TempDirectory dir;
  const std::string path = dir.file("records.db");
  {
    std::string error;
    ASSERT_TRUE(open_sqlite_store(path, error)) << error;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  std::string error;
  EXPECT_FALSE(open_sqlite_store(path, error));
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

// A database of the first schema (no attempt names) is brought up to date
// when opened, and its records read as before.
TEST(SqliteRecords, ADatabaseOfTheFirstSchemaIsBroughtUpToDateAndReadsAsBefore) {
  TempDirectory dir;
  const std::string path = dir.file("records.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const char* first_schema =
      "CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1);"
      "CREATE TABLE plays (id INTEGER PRIMARY KEY AUTOINCREMENT, learner TEXT NOT NULL, case_no INTEGER NOT NULL,"
      " part_no INTEGER NOT NULL, case_title TEXT NOT NULL, part_title TEXT NOT NULL, started_at TEXT NOT NULL,"
      " ended_at TEXT, outcome TEXT NOT NULL, score INTEGER, rating TEXT NOT NULL DEFAULT '',"
      " chart TEXT NOT NULL DEFAULT '');"
      "CREATE TABLE play_orders (play_id BIGINT NOT NULL REFERENCES plays(id), seq INTEGER NOT NULL,"
      " order_key TEXT NOT NULL, order_text TEXT NOT NULL, given_at TEXT NOT NULL, implied INTEGER NOT NULL,"
      " PRIMARY KEY (play_id, seq));"
      "CREATE INDEX plays_by_learner ON plays (learner);"
      "INSERT INTO plays (learner, case_no, part_no, case_title, part_title, started_at, ended_at, outcome, score)"
      " VALUES ('Ada', 0, 1, 'Chest pain', 'Part 1', '2026-12-23T09:00:00Z', '2026-12-23T09:10:00Z', 'finished', 70);"
      "INSERT INTO play_orders VALUES (1, 1, '[\"History\",\"Hx_pain\"]', 'Pain', '2026-12-23T09:01:00Z', 0);";
  ASSERT_EQ(sqlite3_exec(db, first_schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  std::string error;
  auto store = open_sqlite_store(path, error);
  ASSERT_TRUE(store) << error;
  const auto plays = store->all_plays(error);
  ASSERT_TRUE(plays && plays->size() == 1u) << error;
  EXPECT_EQ(plays->front().end.score, 70);
  EXPECT_EQ(plays->front().end.orders.size(), 1u);
  EXPECT_EQ(plays->front().attempt, "");
  std::vector<ClassRow> rows;
  ASSERT_TRUE(store->each_class_row(
      {}, [&](ClassRow&& row) { rows.push_back(std::move(row)); }, error))
      << error;
  ASSERT_EQ(rows.size(), 1u) << "the summary made from the records already there";
  EXPECT_TRUE(same_rows(rows[0], class_table(*plays)[0]));
  const auto tallies = store->part_tallies(0, 1, error);
  ASSERT_TRUE(tallies) << error;
  EXPECT_EQ(tallies->scores, (std::map<int, int>{{70, 1}}));
  ASSERT_EQ(tallies->orders.size(), 1u);
  EXPECT_EQ(tallies->orders[0].score_with, 70);
  Play next = plays->front();
  next.attempt = "6f1c2d3e-0000-4000-8000-000000000003";
  EXPECT_TRUE(store->save_play(next, error)) << error;
}

TEST(SqliteRecords, APathThatCannotBeADatabaseIsAClearError) {
  TempDirectory dir;
  dir.write("notes.txt", "not a database, and it stays as it is\n");
  std::string error;
  EXPECT_FALSE(open_sqlite_store(dir.file("notes.txt"), error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(dir.read("notes.txt"), "not a database, and it stays as it is\n");
  EXPECT_FALSE(open_sqlite_store(dir.file("no/such/dir/records.db"), error));
}

}  // namespace
}  // namespace records
