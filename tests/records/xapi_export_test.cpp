// The xAPI export read by several threads from a real SQLite file and a
// real PostgreSQL server: the same bytes, in the same order, as one writer
// over every record; records read in place or by range read as they were
// written; a failing read or write ends the export with its reason.
#include "records/xapi_export.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "records/both_stores.h"
#include "records/play_json.h"
#include "records/xapi.h"

namespace records {
namespace {

using testing_support::Backend;
using testing_support::BothStores;

class XapiExports : public BothStores {
 protected:
  void SetUp() override {
    BothStores::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    store_ = open_record_store(location_, error);
    ASSERT_TRUE(store_) << error;
  }

  StoreOpener opener() const {
    return [location = location_](std::string& error) { return open_record_store(location, error); };
  }

  // Plays of every length, in two sets, one not ended, with advice beside
  // the orders: a long one after short ones and the other way round, so a
  // play read into the place of a longer one keeps nothing of it.
  void write_plays(int count, int first = 0) {
    for (int i = first; i < first + count; ++i) {
      Play play;
      play.attempt = "6f1c2d3e-0000-4000-8000-" + std::string(12 - std::to_string(i).size(), '0') + std::to_string(i);
      play.case_set = i % 3 == 0 ? "cases-2" : "";
      play.start = {"learner \"" + std::to_string(i % 7) + "\"",
                    i % 4,
                    1 + i % 2,
                    "Chest pain",
                    "Part " + std::to_string(i),
                    "2026-12-23T09:" + std::to_string(10 + i % 50) + ":00Z"};
      const int orders = (i * 7) % 23;
      for (int k = 0; k < orders; ++k)
        play.end.orders.push_back({{"Rx", "Drug " + std::to_string(k), "dose/é"},
                                   k % 5 ? "Drug " + std::to_string(k) + " given" : "",
                                   k % 4 ? "2026-12-23T10:00:0" + std::to_string(k % 10) + "Z" : "",
                                   k % 6 == 5});
      for (int k = 0; k < i % 3; ++k) play.end.advice.push_back({{"Rx", "Drug"}, "advice", "2026-12-23T10:01:00Z"});
      if (i % 5 != 4) {
        play.end.ended_at = "2026-12-23T10:30:00Z";
        play.end.outcome = Outcome::finished;
        play.end.score = (i * 13) % 120 - 10;
        play.end.rating = i % 2 ? "good" : "poor";
      }
      play.end.chart = "CHART " + std::to_string(i) + "\n";
      std::string error;
      ASSERT_TRUE(store_->save_play(play, error)) << error;
    }
  }

  // What one writer makes of the records `filter` reads.
  std::string one_writer(PlayFilter filter, const std::string& base) {
    filter.charts = false;
    std::string error;
    const auto plays = store_->plays(filter, error);
    EXPECT_TRUE(plays) << error;
    XapiWriter writer(base);
    std::string lines;
    for (const auto& play : plays.value_or(std::vector<Play>{})) writer.append_statements(play, lines);
    return lines;
  }

  std::unique_ptr<RecordStore> store_;
};

TEST_P(XapiExports, ManyReadersWriteTheBytesOfOneWriterInOrder) {
  write_plays(45);
  const std::string base = "https://teaching.example/wardround";
  struct Case {
    const char* what;
    int threads;
    std::int64_t ids_per_run;
    std::size_t piece_bytes, held_bytes;
    std::optional<std::string> case_set;
  };
  const std::vector<Case> cases = {
      {"one reader, one run", 1, 1000, 256 * 1024, 16 << 20, std::nullopt},
      {"four readers, runs of three", 4, 3, 256 * 1024, 16 << 20, std::nullopt},
      // Tiny pieces and a tiny share: readers of later runs wait their turn.
      {"readers that wait for their turn", 3, 2, 64, 512, std::nullopt},
      {"one case set", 3, 4, 1024, 4096, std::string("cases-2")},
      {"the records of no set", 2, 5, 1024, 4096, std::string("")},
  };
  for (const auto& c : cases) {
    XapiExport job;
    job.base = base;
    job.threads = c.threads;
    job.ids_per_run = c.ids_per_run;
    job.piece_bytes = c.piece_bytes;
    job.held_bytes = c.held_bytes;
    job.filter.case_set = c.case_set;
    std::string written, error;
    std::size_t pieces = 0;
    ASSERT_TRUE(export_xapi(
        job, opener(),
        [&](std::string_view piece) {
          written += piece;
          ++pieces;
          return true;
        },
        error))
        << c.what << ": " << error;
    EXPECT_EQ(written, one_writer(job.filter, base)) << c.what;
    EXPECT_GT(written.size(), 10000u) << c.what;
    if (c.piece_bytes < 100) {
      EXPECT_GE(pieces, 45u) << c.what << ": handed on after each attempt";
    }
  }
}

TEST_P(XapiExports, AnEmptyDatabaseExportsNothing) {
  XapiExport job;
  job.threads = 3;
  std::string error;
  bool wrote = false;
  EXPECT_TRUE(export_xapi(
      job, opener(),
      [&](std::string_view) {
        wrote = true;
        return true;
      },
      error))
      << error;
  EXPECT_FALSE(wrote);
}

TEST_P(XapiExports, AFailingWriteOrOpenEndsTheExportWithItsReason) {
  write_plays(30);
  XapiExport job;
  job.threads = 3;
  job.ids_per_run = 2;
  job.piece_bytes = 256;
  std::string error;
  int pieces = 0;
  EXPECT_FALSE(export_xapi(
      job, opener(), [&](std::string_view) { return ++pieces < 3; }, error));
  EXPECT_EQ(pieces, 3) << "nothing more is written once a write failed";
  EXPECT_EQ(error, "the statements could not be written");

  error.clear();
  int opened = 0;
  const StoreOpener second_fails = [&](std::string& why) -> std::unique_ptr<RecordStore> {
    if (++opened == 2) {
      why = "no more connections";
      return nullptr;
    }
    return open_record_store(location_, why);
  };
  bool wrote = false;
  EXPECT_FALSE(export_xapi(
      job, second_fails,
      [&](std::string_view) {
        wrote = true;
        return true;
      },
      error));
  EXPECT_EQ(error, "no more connections");
  EXPECT_FALSE(wrote) << "nothing is written before every reader has its connection";
}

TEST_P(XapiExports, RecordsReadInPlaceOrByRangeReadAsWritten) {
  write_plays(24);
  std::string error;
  const auto all = store_->all_plays(error);
  ASSERT_TRUE(all) << error;
  ASSERT_EQ(all->size(), 24u);

  std::vector<std::string> in_place;
  ASSERT_TRUE(store_->each_play_in_place(
      {}, [&](const Play& play) { in_place.push_back(plays_to_json({play})); }, error))
      << error;
  ASSERT_EQ(in_place.size(), all->size());
  for (std::size_t i = 0; i < all->size(); ++i) EXPECT_EQ(in_place[i], plays_to_json({(*all)[i]})) << i;

  const auto span = store_->play_id_span(error);
  ASSERT_TRUE(span) << error;
  EXPECT_EQ(span->first, all->front().id);
  EXPECT_EQ(span->second, all->back().id);

  // A range alone, and a range of one learner's records (their orders then
  // read through their plays).
  PlayFilter range;
  range.ids_from = (*all)[5].id;
  range.ids_before = (*all)[17].id;
  const auto ranged = store_->plays(range, error);
  ASSERT_TRUE(ranged) << error;
  ASSERT_EQ(ranged->size(), 12u);
  for (std::size_t i = 0; i < ranged->size(); ++i)
    EXPECT_EQ(plays_to_json({(*ranged)[i]}), plays_to_json({(*all)[5 + i]}));
  range.learner = (*all)[6].start.learner;
  const auto theirs = store_->plays(range, error);
  ASSERT_TRUE(theirs) << error;
  std::vector<std::string> expected;
  for (std::size_t i = 5; i < 17; ++i)
    if ((*all)[i].start.learner == *range.learner) expected.push_back(plays_to_json({(*all)[i]}));
  ASSERT_EQ(theirs->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(plays_to_json({(*theirs)[i]}), expected[i]);
}

// Orders beyond what one batch from the database holds (a few thousand):
// every one read, in order, with the plays around them.
TEST_P(XapiExports, PlaysOfThousandsOfOrdersReadWhole) {
  write_plays(3);
  Play long_play;
  long_play.attempt = "6f1c2d3e-0000-4000-8000-00000000a001";
  long_play.start = {"Ada", 1, 2, "Asthma", "Part 1", "2026-12-23T09:00:00Z"};
  for (int k = 0; k < 5600; ++k)
    long_play.end.orders.push_back({{"Lab", "Test " + std::to_string(k)}, "", "2026-12-23T09:01:00Z", k % 9 == 0});
  std::string error;
  ASSERT_TRUE(store_->save_play(long_play, error)) << error;
  long_play.attempt = "6f1c2d3e-0000-4000-8000-00000000a002";
  long_play.end.orders.resize(4800);
  ASSERT_TRUE(store_->save_play(long_play, error)) << error;
  write_plays(2, 3);

  const auto all = store_->all_plays(error);
  ASSERT_TRUE(all) << error;
  ASSERT_EQ(all->size(), 7u);
  EXPECT_EQ((*all)[3].end.orders.size(), 5600u);
  EXPECT_EQ((*all)[3].end.orders[5599].key.back(), "Test 5599");
  EXPECT_EQ((*all)[4].end.orders.size(), 4800u);
  std::vector<std::string> in_place;
  ASSERT_TRUE(store_->each_play_in_place(
      {}, [&](const Play& play) { in_place.push_back(plays_to_json({play})); }, error))
      << error;
  ASSERT_EQ(in_place.size(), all->size());
  for (std::size_t i = 0; i < all->size(); ++i) EXPECT_EQ(in_place[i], plays_to_json({(*all)[i]})) << i;

  XapiExport job;
  job.threads = 2;
  job.ids_per_run = 2;
  std::string written;
  ASSERT_TRUE(export_xapi(
      job, opener(),
      [&](std::string_view piece) {
        written += piece;
        return true;
      },
      error))
      << error;
  EXPECT_EQ(written, one_writer({}, job.base));
}

INSTANTIATE_TEST_SUITE_P(Both, XapiExports, ::testing::Values(Backend::sqlite, Backend::postgres),
                         testing_support::backend_name);

}  // namespace
}  // namespace records
