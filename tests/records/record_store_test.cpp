// The two record stores, SQLite and a real PostgreSQL server, run the same
// tests: what is written reads back exactly, however hostile the text.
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
#include "support/temp_directory.h"

namespace records {
namespace {

using console::testing_support::TempDirectory;
using testing_support::Backend;
using testing_support::BothStores;

class RecordStores : public BothStores {
 protected:
  std::unique_ptr<RecordStore> open() {
    std::string error;
    auto store = open_record_store(location_, error);
    EXPECT_TRUE(store) << error;
    return store;
  }
};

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
  end.advice = {{{"Rx", "Oxygen", "Target", "O2_9498"}, "Oxygen: SpO2 94-98%", "2026-12-23T09:01:40Z"},
                {{"chart"}, "the chart", "2026-12-23T09:11:00Z"}};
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

// Statements run straight on the database, as an older wardround would.
bool run_sql(Backend backend, const std::string& location, const std::vector<std::string>& statements,
             std::string& error) {
  if (backend == Backend::sqlite) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(location.c_str(), &db) == SQLITE_OK;
    for (const auto& sql : statements)
      if (ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        ok = false, error = sqlite3_errmsg(db) + std::string(": ") + sql;
    sqlite3_close(db);
    return ok;
  }
  PGconn* db = PQconnectdb(location.c_str());
  bool ok = PQstatus(db) == CONNECTION_OK;
  if (!ok) error = PQerrorMessage(db);
  for (const auto& sql : statements) {
    if (!ok) break;
    PGresult* result = PQexec(db, sql.c_str());
    ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok) error = PQerrorMessage(db) + std::string(": ") + sql;
    PQclear(result);
  }
  PQfinish(db);
  return ok;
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

// A platform's login is taken once, by any server of the database; old
// ones are dropped when a new one is kept.
TEST_P(RecordStores, AnLtiLoginIsTakenOnceAndOldOnesExpire) {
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
TEST_P(RecordStores, AnLtiWindowTokenIsTakenOnceAndOldOnesExpire) {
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
TEST_P(RecordStores, AnOidcLoginIsTakenOnceAndOldOnesExpire) {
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
TEST_P(RecordStores, LtiLinksAndScoresWaitUntilTaken) {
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
TEST_P(RecordStores, ASignInIsHeldByOneServerForItsLease) {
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
TEST_P(RecordStores, TheFirstClaimOfALearnersNameHasIt) {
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
TEST_P(RecordStores, LrsStatementsWaitInOrderUntilTakenOrRefused) {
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
TEST_P(RecordStores, LearnerGroupsFromLaunchesAreKeptOnceAndErasedWithTheLearner) {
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
TEST_P(RecordStores, TheBatchesOfStepTenBecomeAStatementEach) {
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
TEST_P(RecordStores, ALinkedPartsScoreIsQueuedAsItIsWrittenAndARefusedOneIsKept) {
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
TEST_P(RecordStores, APlayIsOfTheCourseItsLearnerWasLaunchedInto) {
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
TEST_P(RecordStores, TheNamesGivenToLearnersAreKeptExportedAndErased) {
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
TEST_P(RecordStores, ATeachersWayIntoACourseIsSharedUntilItExpiresOrEnds) {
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
TEST_P(RecordStores, ARefusedScoreIsSentAgainOnlyForItsCourse) {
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
TEST_P(RecordStores, ADatabaseOfStepTenGetsNamesAndCoursesFromItsLaunches) {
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
