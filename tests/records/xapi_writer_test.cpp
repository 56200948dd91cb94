// The xAPI statements written as text are, byte for byte, those the JSON
// values gave: on real plays of the bundled cases read back from the
// records, and on names and texts no case would hold.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/play_recorder.h"
#include "console/scripted_platform.h"
#include "records/json_text.h"
#include "records/record_store.h"
#include "records/xapi.h"
#include "records/xapi_values.h"
#include "support/case_driver.h"
#include "support/case_files.h"
#include "support/reference_paths.h"
#include "support/temp_directory.h"

namespace records {
namespace {

std::string dumped(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Every reference path of the first case set's first case, played with the
// recorder and read back.
std::vector<Play> real_plays() {
  console::testing_support::TempDirectory dir;
  const std::string db = dir.file("records.db");
  for (const auto& path : reference_paths(WARDROUND_DOCS_DIR "/cases")) {
    if (path.set != "cases" || path.case_no != 0) continue;
    console::ScriptedPlatform platform;
    load_bundled_cases(platform);
    platform.files["INSTALL.DBA"] = "video(\"cga\",\"color\",\"off\")\r\nsound_effects(\"off\")\r\n";
    app::PlayRecorder recorder([&](std::string& why) { return open_record_store(db, why); }, "Ada");
    play_part(platform, path.case_no, path.part, path.orders, &recorder);
  }
  std::string error;
  auto store = open_record_store(db, error);
  EXPECT_TRUE(store) << error;
  PlayFilter filter;
  filter.charts = false;
  auto plays = store ? store->plays(filter, error) : std::nullopt;
  EXPECT_TRUE(plays) << error;
  return plays.value_or(std::vector<Play>{});
}

std::string written(XapiWriter& writer, const Play& play) {
  std::string lines;
  writer.append_statements(play, lines);
  return lines;
}

TEST(XapiWriter, WritesTheBytesOfTheJsonValuesForRealPlays) {
  const auto plays = real_plays();
  ASSERT_GE(plays.size(), 3u);
  std::size_t orders = 0;
  for (const auto& play : plays) orders += play.end.orders.size();
  ASSERT_GT(orders, 20u) << "the plays have their orders";
  const std::string base = "https://teaching.example/wardround";
  XapiWriter writer(base);
  for (const auto& play : plays) EXPECT_EQ(written(writer, play), xapi_value_lines(play, base)) << play.id;

  // The same plays as a learner or a case file could name them: quotes,
  // backslashes, control characters, non-ASCII, bytes that are not UTF-8;
  // a named set; an attempt named in capitals; one not yet ended, one
  // ended unscored, a record from before attempts had names.
  const std::vector<std::string> names = {"Ben \"B\" \\o/",
                                          "tab\there\r\nnew\x01\x1f\x7f",
                                          "Zoë Ωmega 日本 🩺",
                                          "bad \xff\xfe byte",
                                          "cut \xe2\x82",
                                          "overlong \xc0\xaf and \xe0\x80\x80",
                                          "surrogate \xed\xa0\x80 end \xf4\x90\x80\x80",
                                          "\xf0\x9f\xa9",
                                          ""};
  std::vector<Play> odd;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Play play = plays[i % plays.size()];
    play.start.learner = names[i];
    play.start.case_title = names[(i + 1) % names.size()];
    play.start.part_title = names[(i + 2) % names.size()];
    play.case_set = i % 2 ? names[(i + 3) % names.size()] : "cases-2";
    for (std::size_t k = 0; k < play.end.orders.size(); ++k) {
      auto& order = play.end.orders[k];
      if (k % 3 == 0) order.text = names[(i + k) % names.size()];
      if (k % 4 == 1) order.text.clear();  // the key's last name stands for it
      if (k % 5 == 2 && !order.key.empty()) order.key.back() = names[(i + k + 1) % names.size()];
      if (k % 7 == 3) order.given_at = names[k % names.size()];
    }
    odd.push_back(play);
  }
  odd[0].attempt = "6F1C2D3E-0000-4000-8000-0000000000AB";
  odd[1].attempt.clear();
  odd[2].end.score.reset();
  odd[3].end.score.reset();
  odd[3].end.ended_at.clear();
  odd[4].end.score = -35;
  odd[5].end.score = 250;
  odd[6].start.started_at = "not a time";
  for (const std::string& odd_base : {base, std::string("https://x.example/a\"b\\c\xff\x01")}) {
    XapiWriter odd_writer(odd_base);
    for (const auto& play : odd) EXPECT_EQ(written(odd_writer, play), xapi_value_lines(play, odd_base)) << play.id;
  }
}

TEST(XapiWriter, EscapesEveryStringAsTheJsonValuesDo) {
  // Random bytes, weighted to the ones that need care.
  std::mt19937 random(29);
  const std::string alphabet = std::string("a\"\\/\b\f\n\r\t\x01\x1f\x7f", 12) + std::string(1, '\0') +
                               "\x80\xbf\xc0\xc2\xdf\xe0\xe1\xed\xef\xf0\xf4\xf5\xff\xa0\x9f\x90\x8f";
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    std::string out;
    append_json_string(out, text);
    ASSERT_EQ(out, dumped(nlohmann::json(text)))
        << nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  }
  // Every scaled score a statement can hold, and a few other numbers.
  for (int raw = -100; raw <= 100; ++raw) {
    std::string out;
    append_json_number(out, raw / 100.0);
    EXPECT_EQ(out, dumped(nlohmann::json(raw / 100.0))) << raw;
  }
  for (const double number : {0.1 + 0.2, 1e-7, 123456789.0, -2.5e20}) {
    std::string out;
    append_json_number(out, number);
    EXPECT_EQ(nlohmann::json::parse(out).get<double>(), number) << out;
  }
}

}  // namespace
}  // namespace records
