// The two record stores, SQLite and a real PostgreSQL server, run the same
// tests: what is written reads back exactly, however hostile the text. (What
// the servers of one database share is tested in shared_state_test.cpp.)
#include "records/record_store.h"
#include "records/schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <tuple>

#include "records/both_stores.h"
#include "records/learner_index.h"
#include "records/learner_requests.h"
#include "records/part_sets.h"
#include "records/play_json.h"
#include "records/schema.h"
#include "records/store_samples.h"
#include "support/temp_directory.h"

namespace records {
namespace {

using console::testing_support::TempDirectory;
using testing_support::a_start;
using testing_support::an_end;
using testing_support::Backend;
using testing_support::BothStores;
using testing_support::run_sql;

class RecordStores : public BothStores {};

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
  EXPECT_EQ(play.end.advice, an_end().advice) << "the advice read, apart from the orders";
  // The part's tallies count the order given, not the advice read nor the implied order.
  const auto tallies = store->part_tallies("", 1, 2, error);
  ASSERT_TRUE(tallies) << error;
  ASSERT_EQ(tallies->orders.size(), 1u);
  EXPECT_EQ(tallies->orders[0].key, an_end().orders[0].key);
  EXPECT_EQ(tallies->orders[0].learners_gave, 1);
}

// Records kept in a file until the database answers: the advice read comes
// back with them, and a file from before advice was kept reads with none.
TEST(RecordFile, KeepsTheAdviceReadAndReadsOlderRecordsWithout) {
  Play play;
  play.attempt = "a1";
  play.start = a_start("Ada");
  play.end = an_end();
  const auto back = plays_from_json(plays_to_json({play}));
  ASSERT_TRUE(back && back->size() == 1u);
  EXPECT_EQ(back->front().end.advice, play.end.advice);
  auto older = nlohmann::json::parse(plays_to_json({play}));
  older[0].erase("advice");
  const auto read = plays_from_json(older.dump());
  ASSERT_TRUE(read && read->size() == 1u);
  EXPECT_TRUE(read->front().end.advice.empty());
  older[0]["advice"] = {{{"key", "chart"}, {"text", "the chart"}, {"shown_at", ""}}};
  EXPECT_FALSE(plays_from_json(older.dump())) << "a key that is not a list of names";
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
  const auto offered = store->offered_orders("", 1, 2, error);
  ASSERT_TRUE(offered) << error;
  ASSERT_EQ(offered->size(), 2u);  // in the order of their keys as text
  EXPECT_EQ(offered->front().key, (std::vector<std::string>{"Rx", "Oxygen", "Target", "O2_9498"}));
  EXPECT_EQ(offered->front().text, "Oxygen: 94-98%");
  EXPECT_TRUE(store->offered_orders("", 0, 1, error)->empty());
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
  return std::tie(a.learner, a.case_set, a.case_no, a.part_no, a.title, a.attempts, a.best, a.last, a.last_rating) ==
         std::tie(b.learner, b.case_set, b.case_no, b.part_no, b.title, b.attempts, b.best, b.last, b.last_rating);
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
    const auto tallies = store->part_tallies("", case_no, part_no, error);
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
  EXPECT_EQ(part_summary(*store->part_tallies("", 1, 2, error), 1, 2).scores, (std::map<int, int>{{60, 4}}));
  EXPECT_EQ(part_summary(*store->part_tallies("", 0, 1, error), 0, 1).scores, (std::map<int, int>{{40, 1}}));
  std::size_t streamed = 0, orders = 0;
  ASSERT_TRUE(store->each_play(
      {}, [&](Play&& play) { ++streamed, orders += play.end.orders.size(); }, error));
  EXPECT_EQ(streamed, plays->size());
  std::size_t all_orders = 0;
  for (const auto& play : *plays) all_orders += play.end.orders.size();
  EXPECT_EQ(orders, all_orders);

  // Pages by the key of the row before (or after) them: a learner added
  // in between, who sorts first, moves no row from its page.
  auto key_of = [](const ClassRow& row) { return ClassKey{row.learner, row.case_set, row.case_no, row.part_no}; };
  ASSERT_TRUE(store->begin_play({"Abe", 0, 1, "Chest pain", "Part 1", "2026-12-24T09:00:00Z"}, error)) << error;
  auto read = [&](const ClassQuery& query) {
    std::vector<ClassRow> found;
    EXPECT_TRUE(store->each_class_row(
        query, [&](ClassRow&& row) { found.push_back(std::move(row)); }, error))
        << error;
    return found;
  };
  ClassQuery next;
  next.after = key_of(expected[2]);
  next.limit = 3;
  const auto after = read(next);
  ASSERT_EQ(after.size(), 3u);
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(same_rows(after[i], expected[3 + i])) << i;
  ClassQuery previous;
  previous.before = key_of(expected[3]);
  previous.limit = 2;
  const auto before = read(previous);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_TRUE(same_rows(before[0], expected[1]) && same_rows(before[1], expected[2])) << "in order";
  previous.limit = -1;
  EXPECT_EQ(store->class_row_count(previous, error), 4) << "Abe and the three rows before Ben's second";
  next.after = key_of(expected.back());
  EXPECT_TRUE(read(next).empty()) << "nothing after the last row";
}

// A learner's request for their data gets all of it (records, index
// entry, directory); a request to erase it removes exactly that, leaves
// every other learner whole, and is refused while the learner plays.
TEST_P(RecordStores, ALearnersDataIsExportedWholeAndErasedAlone) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  PlayEnd secret = an_end();
  secret.chart = "ADA-PRIVATE-CHART-LINE\n";
  for (const char* learner : {"Ada", "Ada", "Ben"}) {
    const auto id = store->begin_play(a_start(learner), error);
    ASSERT_TRUE(id) << error;
    ASSERT_TRUE(store->end_play(*id, std::string(learner) == "Ada" ? secret : an_end(), error)) << error;
  }
  TempDirectory data;
  const std::string hash(64, 'a');
  ASSERT_TRUE(write_learner_index(
      data.path(), {{"learner-00000000000000ad", "Ada", hash}, {"learner-00000000000000be", "Ben", ""}}, error))
      << error;
  for (const char* dir : {"learner-00000000000000ad", "learner-00000000000000be"}) {
    std::filesystem::create_directory(data.file(dir));
    data.write(std::string(dir) + "/PRINTOUT.TXT", std::string("chart of ") + dir + "\n");
  }
  data.write("learner-00000000000000ad/raw.bin", std::string("\xff\x00\x01", 3));

  ASSERT_TRUE(store->keep_lti_member({"course-1", "Ada", "sub-Ada", "Ada Lovelace", "2027-01-02T00:00:00Z"}, error));
  const std::string class_hash(64, 'c');
  ASSERT_TRUE(store->claim_learner({"Ada", "learner-00000000000000ad", class_hash, 1798761600}, error)) << error;
  ASSERT_TRUE(store->keep_learner_group({"Section A", "Ada", "2027-01-02T00:00:00Z"}, error)) << error;
  ASSERT_TRUE(store->keep_learner_group({"Section B", "Ben", "2027-01-02T00:00:00Z"}, error)) << error;
  std::ostringstream copy;
  ASSERT_TRUE(export_learner(*store, "Ada", std::filesystem::path(data.path()), copy, error)) << error;
  const auto exported = nlohmann::json::parse(copy.str());
  EXPECT_EQ(exported["learner"], "Ada");
  ASSERT_EQ(exported["records"].size(), 2u);
  EXPECT_EQ(exported["records"][0]["chart"], secret.chart);
  EXPECT_EQ(exported["records"][1]["orders"].size(), 2u);
  EXPECT_EQ(exported["records"][1]["advice"][0]["shown_at"], "2026-12-23T09:01:40Z");
  EXPECT_EQ(exported["directory"]["id"], "learner-00000000000000ad");
  EXPECT_EQ(exported["learning_platform_courses"],
            nlohmann::json::parse(R"([{"course": "course-1", "user_id": "sub-Ada", "name": "Ada Lovelace",
                                       "last_launch": "2027-01-02T00:00:00Z"}])"));
  EXPECT_EQ(exported["groups"],
            nlohmann::json::parse(R"([{"group": "Section A", "last_launch": "2027-01-02T00:00:00Z"}])"));
  std::map<std::string, nlohmann::json> files;
  for (const auto& file : exported["directory"]["files"]) files[file["name"]] = file;
  EXPECT_EQ(files["PRINTOUT.TXT"]["text"], "chart of learner-00000000000000ad\n");
  EXPECT_EQ(files["raw.bin"]["base64"], "/wAB");
  EXPECT_EQ(copy.str().find(hash), std::string::npos) << "the code's hash is not handed out";
  EXPECT_EQ(copy.str().find(class_hash), std::string::npos) << "nor the class's";
  EXPECT_EQ(exported["class_learner"], nlohmann::json::parse(R"({"name": "Ada", "id": "learner-00000000000000ad",
                                                                   "created": "2027-01-01T00:00:00Z"})"));
  std::ostringstream none;
  EXPECT_FALSE(export_learner(*store, "Zed", std::filesystem::path(data.path()), none, error));
  EXPECT_NE(error.find("no records of Zed"), std::string::npos) << error;

  // Ben's program is playing in his directory: his data stays.
  const pid_t playing = ::fork();
  ASSERT_GE(playing, 0);
  if (playing == 0) {
    if (::chdir(data.file("learner-00000000000000be").c_str()) == 0) ::pause();
    ::_exit(0);
  }
  std::ostringstream said;
  for (int i = 0; i < 200 && process_playing_in(data.file("learner-00000000000000be")) == 0; ++i) ::usleep(10000);
  EXPECT_FALSE(erase_learner(*store, "Ben", std::filesystem::path(data.path()), said, error));
  EXPECT_NE(error.find("is playing now"), std::string::npos) << error;
  ::kill(playing, SIGKILL);
  ::waitpid(playing, nullptr, 0);

  for (const char* learner : {"Ada", "Ben"}) {
    LtiGradeLink link{learner,
                      0,
                      1,
                      "https://lms.example",
                      "c1",
                      std::string("sub-") + learner,
                      "https://lms.example/li/1",
                      "2027-01-02T00:00:00Z",
                      "cases",
                      "course-1"};
    ASSERT_TRUE(store->keep_lti_link(link, error)) << error;
    if (std::string(learner) == "Ben") {
      ASSERT_TRUE(store->keep_lti_member({"course-1", learner, link.user_id, learner, "2027-01-02T00:00:00Z"}, error))
          << error;
    }
  }
  ASSERT_TRUE(erase_learner(*store, "Ada", std::filesystem::path(data.path()), said, error)) << error;
  EXPECT_NE(said.str().find("erased 2 records of Ada"), std::string::npos) << said.str();
  const auto links = store->lti_links(error);
  ASSERT_TRUE(links && links->size() == 1u) << error;
  EXPECT_EQ(links->front().learner, "Ben") << "a learning platform's link to Ada went with her";
  const auto members = store->lti_members("course-1", error);
  ASSERT_TRUE(members && members->size() == 1u) << error;
  EXPECT_EQ(members->front().learner, "Ben") << "her place and name in the course went with her";
  const auto left = store->all_plays(error);
  ASSERT_TRUE(left) << error;
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ(left->front().start.learner, "Ben");
  EXPECT_EQ(left->front().end.orders.size(), 2u);
  EXPECT_EQ(left->front().end.advice.size(), 2u);
  const auto in_class = store->learners(error);
  ASSERT_TRUE(in_class) << error;
  EXPECT_TRUE(in_class->empty()) << "her place in the class's learners went with her";
  EXPECT_NE(said.str().find("removed Ada from the class's learners"), std::string::npos) << said.str();
  const auto index = read_learner_index(data.path(), error);
  ASSERT_TRUE(index && index->size() == 1u) << error;
  EXPECT_EQ(index->front().name, "Ben");
  EXPECT_FALSE(std::filesystem::exists(data.file("learner-00000000000000ad")));
  EXPECT_EQ(data.read("learner-00000000000000be/PRINTOUT.TXT"), "chart of learner-00000000000000be\n");
  EXPECT_FALSE(erase_learner(*store, "Ada", std::filesystem::path(data.path()), said, error));
  // Without the data directory only the records are touched.
  ASSERT_TRUE(erase_learner(*store, "Ben", std::nullopt, said, error)) << error;
  EXPECT_TRUE(std::filesystem::exists(data.file("learner-00000000000000be")));

  // SQLite overwrites what it deletes: the chart is nowhere in its files.
  if (GetParam() == Backend::sqlite) {
    store.reset();
    for (const char* file : {"records.db", "records.db-wal"})
      EXPECT_EQ(dir_.read(file).find("ADA-PRIVATE-CHART-LINE"), std::string::npos) << file;
  }
}

// Two case sets served at once each have a case 1 part 2: the records, the
// filters and the part's orders keep them apart.
TEST_P(RecordStores, EachRecordKeepsItsCaseSet) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  Play first, second;
  first.attempt = "6f1c2d3e-0000-4000-8000-000000000011";
  first.start = a_start("Ada");
  first.case_set = "cases";
  first.offered = {{{"Rx", "Oxygen"}, "Oxygen", "", false}};
  second.attempt = "6f1c2d3e-0000-4000-8000-000000000012";
  second.start = a_start("Ben");
  second.case_set = "cases-2";
  second.offered = {{{"Rx", "Adrenaline"}, "Adrenaline", "", false}, {{"Rx", "Oxygen"}, "Oxygen 15 L", "", false}};
  ASSERT_TRUE(store->save_play(first, error)) << error;
  ASSERT_TRUE(store->save_play(second, error)) << error;
  second.end = an_end();
  ASSERT_TRUE(store->save_play(second, error)) << "written again: " << error;

  const auto all = store->all_plays(error);
  ASSERT_TRUE(all && all->size() == 2u) << error;
  EXPECT_EQ((*all)[0].case_set, "cases");
  EXPECT_EQ((*all)[1].case_set, "cases-2");
  PlayFilter by_set;
  by_set.case_set = "cases-2";
  by_set.part = {{1, 2}};
  const auto of_set = store->plays(by_set, error);
  ASSERT_TRUE(of_set && of_set->size() == 1u) << error;
  EXPECT_EQ(of_set->front().start.learner, "Ben");
  EXPECT_EQ(of_set->front().end.orders.size(), 2u);
  by_set.case_set = "";
  EXPECT_TRUE(store->plays(by_set, error)->empty()) << "no record here names no set";
  const auto offered = store->offered_orders("cases-2", 1, 2, error);
  ASSERT_TRUE(offered && offered->size() == 2u) << error;
  EXPECT_EQ(offered->back().text, "Oxygen 15 L");
  EXPECT_EQ(store->offered_orders("cases", 1, 2, error)->front().text, "Oxygen") << "each set's own text";
}

std::vector<ClassRow> class_rows(RecordStore& store, const ClassQuery& query = {}) {
  std::vector<ClassRow> rows;
  std::string error;
  EXPECT_TRUE(store.each_class_row(
      query, [&](ClassRow&& row) { rows.push_back(std::move(row)); }, error))
      << error;
  return rows;
}

// What the store keeps of a part of a set is what that set's plays make.
void expect_tallies_of_plays(RecordStore& store, const std::string& set, int case_no, int part_no) {
  std::string error;
  PlayFilter of_set;
  of_set.case_set = set;
  const auto plays = store.plays(of_set, error);
  const auto tallies = store.part_tallies(set, case_no, part_no, error);
  ASSERT_TRUE(plays && tallies) << error;
  const auto kept = part_summary(*tallies, case_no, part_no);
  const auto made = part_summary(*plays, case_no, part_no);
  EXPECT_EQ(kept.title, made.title) << set;
  EXPECT_EQ(kept.scores, made.scores) << set;
  ASSERT_EQ(kept.orders.size(), made.orders.size()) << set;
  for (std::size_t i = 0; i < kept.orders.size(); ++i) {
    EXPECT_EQ(kept.orders[i].key, made.orders[i].key) << set;
    EXPECT_EQ(kept.orders[i].learners_gave, made.orders[i].learners_gave) << set;
    EXPECT_EQ(kept.orders[i].mean_with, made.orders[i].mean_with) << set;
  }
}

// Two sets that number their cases alike: each learner's summary, each
// part's tallies and titles are kept for each set apart, and erasing a
// learner takes them out of every one.
TEST_P(RecordStores, TheSummariesAreKeptForEachCaseSetApart) {
  auto store = open();
  ASSERT_TRUE(store);
  std::string error;
  int n = 0;
  auto play_of = [&](const std::string& learner, const std::string& set, int score) {
    Play play;
    play.attempt = "6f1c2d3e-0000-4000-8000-0000000002" + std::to_string(10 + n++);
    play.start = a_start(learner);
    play.case_set = set;
    play.end = an_end();
    play.end.score = score;
    if (set == "cases-2") play.start.case_title = "Found unresponsive";
    return play;
  };
  for (const auto& [learner, set, score] : std::vector<std::tuple<std::string, std::string, int>>{
           {"Ada", "cases", 80}, {"Ada", "cases-2", 30}, {"Ada", "cases-2", 50}, {"Ben", "cases", 60}})
    ASSERT_TRUE(store->save_play(play_of(learner, set, score), error)) << error;
  const auto all = store->all_plays(error);
  ASSERT_TRUE(all) << error;
  const auto expected = class_table(*all);
  const auto rows = class_rows(*store);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(same_rows(rows[i], expected[i])) << i;
  EXPECT_EQ(rows[1].case_set, "cases-2");
  EXPECT_EQ(rows[1].attempts, 2);
  EXPECT_EQ(rows[1].last, 50);
  ClassQuery one_set;
  one_set.case_set = "cases";
  const auto of_set = class_rows(*store, one_set);
  ASSERT_EQ(of_set.size(), 2u);
  EXPECT_EQ(of_set[0].learner, "Ada");
  EXPECT_EQ(of_set[1].learner, "Ben");
  EXPECT_EQ(store->class_row_count(one_set, error), 2);
  one_set.case_set = "";
  EXPECT_EQ(store->class_row_count(one_set, error), 0) << "no record names no set";

  const auto parts = store->part_titles(error);
  ASSERT_TRUE(parts && parts->size() == 2u) << error;
  EXPECT_EQ(parts->front().case_set, "cases");
  EXPECT_EQ(parts->back().title, "Found unresponsive: In the emergency department");
  EXPECT_EQ(sets_with_part(*store, 1, 2, error), (std::vector<std::string>{"cases", "cases-2"}));
  EXPECT_EQ(sets_with_part(*store, 0, 1, error), std::vector<std::string>{});
  for (const char* set : {"cases", "cases-2"}) expect_tallies_of_plays(*store, set, 1, 2);
  EXPECT_EQ(store->part_tallies("cases-2", 1, 2, error)->scores, (std::map<int, int>{{50, 1}}));

  PlayFilter latest;
  latest.case_set = "cases";
  latest.part = {{1, 2}};
  latest.latest_scored = true;
  EXPECT_EQ(store->plays(latest, error)->size(), 2u) << "Ada's and Ben's attempt in that set alone";

  ASSERT_EQ(store->erase_learner("Ada", error), 3) << error;
  const auto left = class_rows(*store);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].learner, "Ben");
  EXPECT_EQ(store->part_tallies("cases", 1, 2, error)->scores, (std::map<int, int>{{60, 1}}));
  EXPECT_TRUE(store->part_tallies("cases-2", 1, 2, error)->scores.empty()) << "Ada's scores went with her";
  for (const char* set : {"cases", "cases-2"}) expect_tallies_of_plays(*store, set, 1, 2);
}

// A database written by the wardround before the summaries (schema step 5,
// with case sets) gets them made from its records when it is opened.
TEST_P(RecordStores, ADatabaseOfStepFiveGetsItsSummariesFromItsRecords) {
  const auto dialect = GetParam() == Backend::sqlite ? Dialect::sqlite : Dialect::postgres;
  std::vector<std::string> statements = {"CREATE TABLE schema_version (version INTEGER NOT NULL)",
                                         "INSERT INTO schema_version VALUES (5)"};
  const auto steps = migration_steps(dialect);
  for (std::size_t step = 0; step < 5; ++step)
    statements.insert(statements.end(), steps[step].begin(), steps[step].end());
  const std::string columns =
      "INSERT INTO plays (learner, case_set, case_no, part_no, case_title, part_title, started_at, ended_at, outcome,"
      " score, rating, attempt) VALUES ";
  statements.push_back(columns +
                       "('Ada', 'cases', 0, 1, 'Chest pain', 'Part 1', '2026-12-23T09:00:00Z', '2026-12-23T09:10:00Z',"
                       " 'finished', 70, 'fair', 'a1'),"
                       "('Ada', 'cases', 0, 1, 'Chest pain', 'Part 1', '2026-12-24T09:00:00Z', '2026-12-24T09:10:00Z',"
                       " 'finished', 90, 'good', 'a2'),"
                       "('Ada', 'cases-2', 0, 1, 'Anaphylaxis', 'Part 1', '2026-12-25T09:00:00Z', NULL,"
                       " 'program_ended', NULL, '', 'a3'),"
                       "('Ben', '', 0, 1, 'Chest pain', 'Part 1', '2026-12-22T09:00:00Z', '2026-12-22T09:10:00Z',"
                       " 'finished', 40, 'poor', NULL)");
  statements.push_back(
      "INSERT INTO play_orders VALUES (1, 1, '[\"History\",\"Hx_pain\"]', 'Pain', '2026-12-23T09:01:00Z', 0),"
      " (2, 1, '[\"History\",\"Hx_pain\"]', 'Pain', '2026-12-24T09:01:00Z', 0),"
      " (2, 2, '[\"Rx\",\"Aspirin\"]', 'Aspirin', '2026-12-24T09:02:00Z', 0),"
      " (4, 1, '[\"Rx\",\"Aspirin\"]', 'Aspirin', '2026-12-22T09:02:00Z', 0)");
  std::string error;
  ASSERT_TRUE(run_sql(GetParam(), location_, statements, error)) << error;

  auto store = open();
  ASSERT_TRUE(store);
  const auto plays = store->all_plays(error);
  ASSERT_TRUE(plays && plays->size() == 4u) << error;
  const auto expected = class_table(*plays);
  const auto rows = class_rows(*store);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(same_rows(rows[i], expected[i])) << i;
  EXPECT_EQ(rows[0].case_set, "cases");
  EXPECT_EQ(rows[0].best, 90);
  for (const char* set : {"", "cases", "cases-2"}) expect_tallies_of_plays(*store, set, 0, 1);
  const auto tallies = store->part_tallies("cases", 0, 1, error);
  ASSERT_TRUE(tallies && tallies->orders.size() == 2u) << error;
  // Writing on goes on from the summaries made.
  Play next = plays->at(2);
  next.end = an_end();
  next.end.score = 55;
  ASSERT_TRUE(store->save_play(next, error)) << error;
  EXPECT_EQ(store->part_tallies("cases-2", 0, 1, error)->scores, (std::map<int, int>{{55, 1}}));
  EXPECT_EQ(class_rows(*store)[1].last, 55);
}

INSTANTIATE_TEST_SUITE_P(Both, RecordStores, ::testing::Values(Backend::sqlite, Backend::postgres),
                         testing_support::backend_name);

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
  const auto tallies = store->part_tallies("", 0, 1, error);
  ASSERT_TRUE(tallies) << error;
  EXPECT_EQ(tallies->scores, (std::map<int, int>{{70, 1}}));
  ASSERT_EQ(tallies->orders.size(), 1u);
  EXPECT_EQ(tallies->orders[0].score_with, 70);
  EXPECT_EQ(plays->front().case_set, "") << "a record from before case sets names none";
  Play next = plays->front();
  next.attempt = "6f1c2d3e-0000-4000-8000-000000000003";
  EXPECT_TRUE(store->save_play(next, error)) << error;
}

// A database of schema 5 holds links kept before links named their case
// set: they come through as links of any set, and their parts' scores are
// still queued.
TEST(SqliteRecords, ALinkKeptBeforeCaseSetsMatchesAnySet) {
  TempDirectory dir;
  const std::string path = dir.file("records.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string fifth = "CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (5);";
  const auto steps = migration_steps(Dialect::sqlite);
  for (std::size_t step = 0; step < 5; ++step)
    for (const auto& statement : steps[step]) fifth += statement + ";";
  fifth +=
      "INSERT INTO lti_links VALUES ('lti-ab', 1, 2, 'https://lms', 'client', 'sub-1', 'https://lms/items/1',"
      " '2026-12-23T08:00:00Z');";
  ASSERT_EQ(sqlite3_exec(db, fifth.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  std::string error;
  auto store = open_sqlite_store(path, error);
  ASSERT_TRUE(store) << error;
  const auto links = store->lti_links(error);
  ASSERT_TRUE(links && links->size() == 1u) << error;
  EXPECT_EQ(links->front().case_set, "");
  EXPECT_EQ(links->front().lineitem, "https://lms/items/1");
  Play play;
  play.attempt = "6f1c2d3e-0000-4000-8000-000000000021";
  play.start = a_start("lti-ab");
  play.case_set = "cases-2";
  play.end = an_end();
  ASSERT_TRUE(store->save_play(play, error)) << error;
  const auto due = store->due_lti_scores(0, error);
  ASSERT_TRUE(due && due->size() == 1u) << error;
  EXPECT_EQ(due->front().lineitem, "https://lms/items/1");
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
