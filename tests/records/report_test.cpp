// The teacher's reports and the xAPI statements, from records made here.
#include "records/report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>

#include "records/attempt_name.h"
#include "records/class_report.h"
#include "records/table_output.h"
#include "records/xapi.h"
#include "support/temp_directory.h"

namespace records {
namespace {

Play a_play(const std::string& learner, int part, std::optional<int> score, std::vector<std::string> orders,
            Outcome outcome = Outcome::finished) {
  static std::int64_t next_id = 0;
  Play play;
  play.id = ++next_id;
  play.start = {learner, 0, part, "Chest pain", "In the ambulance", "2026-12-23T09:00:00Z"};
  play.end.ended_at = "2026-12-23T10:02:03Z";
  play.end.outcome = outcome;
  play.end.score = score;
  play.end.rating = !score ? "" : *score >= 90 ? "excellent" : *score >= 70 ? "fair" : "poor";
  for (const auto& name : orders) play.end.orders.push_back({{"Rx", name}, "Give " + name, "", false});
  play.end.orders.push_back({{"Missed", "Aspirin"}, "", "", true});
  return play;
}

TEST(ClassReport, CountsEveryAttemptAndKeepsTheBestAndTheLastScore) {
  const std::vector<Play> plays = {a_play("Ada", 1, 70, {}), a_play("Ada", 1, std::nullopt, {}, Outcome::abandoned),
                                   a_play("Ada", 1, 95, {}), a_play("Ada", 1, 80, {}), a_play("Ben", 2, 40, {})};
  std::ostringstream csv;
  write_class_report(plays, Format::csv, csv);
  EXPECT_EQ(csv.str(),
            "learner,set,part,title,attempts,best,last,rating\r\n"
            "Ada,,0-1,Chest pain: In the ambulance,4,95,80,fair\r\n"
            "Ben,,0-2,Chest pain: In the ambulance,1,40,40,poor\r\n");
  std::ostringstream text;
  write_class_report(plays, Format::text, text);
  EXPECT_EQ(text.str().substr(0, text.str().find('\n')),
            "learner  part  title                         attempts  best  last  rating")
      << "records of no set: no set column in text";
  // A learner's attempts in two sets that number their parts alike are two rows.
  std::vector<Play> in_sets = plays;
  in_sets[4].case_set = "cases-2";
  in_sets.push_back(a_play("Ben", 2, 60, {}));
  std::ostringstream both;
  write_class_report(in_sets, Format::text, both);
  EXPECT_NE(both.str().find("learner  set      part"), std::string::npos) << both.str();
  EXPECT_NE(both.str().find("Ben      cases-2  0-2"), std::string::npos) << both.str();
  EXPECT_EQ(class_table(in_sets).size(), 3u);
}

TEST(PartReport, TheStepMostOfTheClassMissedStandsAtTheTop) {
  // Everyone gave aspirin; only Ada, the best, gave the P2Y12 inhibitor;
  // the two weakest gave a harmful drug. Ada's first, weaker attempt is not
  // counted: each learner counts by their latest scored attempt.
  const std::vector<Play> plays = {a_play("Ada", 1, 10, {"Aspirin", "Harmful"}),
                                   a_play("Ada", 1, 100, {"Aspirin", "Ticagrelor"}),
                                   a_play("Ben", 1, 60, {"Aspirin", "Harmful"}),
                                   a_play("Cy", 1, 40, {"Aspirin", "Harmful"}), a_play("Di", 1, 80, {"Aspirin"})};
  const PartSummary summary = part_summary(plays, 0, 1);
  EXPECT_EQ(summary.scores, (std::map<int, int>{{40, 1}, {60, 1}, {80, 1}, {100, 1}}));
  ASSERT_EQ(summary.orders.size(), 3u) << "implied orders are not the learners' own";
  EXPECT_EQ(summary.orders[0].key.back(), "Ticagrelor");
  EXPECT_EQ(summary.orders[0].learners_gave, 1);
  EXPECT_DOUBLE_EQ(summary.orders[0].mean_with, 100);
  EXPECT_DOUBLE_EQ(*summary.orders[0].mean_without, 60);
  EXPECT_EQ(summary.orders[1].key.back(), "Aspirin");
  EXPECT_FALSE(summary.orders[1].mean_without.has_value());
  EXPECT_EQ(summary.orders[2].key.back(), "Harmful");
  EXPECT_FALSE(summary.orders[2].helped());
  std::ostringstream out;
  EXPECT_TRUE(write_part_report(plays, 0, 1, Format::text, out));
  EXPECT_NE(out.str().find("Give Ticagrelor  Rx,Ticagrelor  1"), std::string::npos) << out.str();
  EXPECT_FALSE(write_part_report(plays, 4, 2, Format::text, out));
}

TEST(ReportOutput, LearnerTextCannotDriveATerminalOrASpreadsheet) {
  Play play = a_play("=HYPERLINK(\"http://x\")\x1b[2J", 1, -5, {});
  play.end.chart = "line one\n\x1b]0;owned\x07line two\n";
  std::ostringstream csv;
  write_class_report({play}, Format::csv, csv);
  EXPECT_EQ(csv.str().substr(csv.str().find("\r\n") + 2),
            "\"'=HYPERLINK(\"\"http://x\"\")\x1b[2J\",,0-1,Chest pain: In the ambulance,1,-5,-5,poor\r\n")
      << "a formula is quoted as text; a negative score stays a number";
  std::ostringstream text;
  ASSERT_TRUE(write_learner_report({play}, play.start.learner, Format::text, text));
  EXPECT_EQ(text.str().find('\x1b'), std::string::npos);
  EXPECT_EQ(text.str().find('\x07'), std::string::npos);
  EXPECT_NE(text.str().find("?]0;owned?line two"), std::string::npos);
}

// The orders the part offers that nobody gave head the list: the most
// missed of all.
TEST(PartReport, AnOrderNobodyGaveIsListedFirst) {
  const std::vector<Play> plays = {a_play("Ada", 1, 90, {"Aspirin"}), a_play("Ben", 1, 50, {})};
  const std::vector<OrderRecord> offered = {{{"Rx", "Aspirin"}, "Give Aspirin", "", false},
                                            {{"Rx", "Ticagrelor"}, "Give Ticagrelor", "", false}};
  const PartSummary summary = part_summary(plays, 0, 1, offered);
  ASSERT_EQ(summary.orders.size(), 2u);
  EXPECT_EQ(summary.orders[0].key.back(), "Ticagrelor");
  EXPECT_EQ(summary.orders[0].learners_gave, 0);
  EXPECT_EQ(summary.orders[0].learners, 2);
  EXPECT_EQ(summary.orders[1].key.back(), "Aspirin");
  std::ostringstream csv;
  ASSERT_TRUE(write_part_report(plays, 0, 1, Format::csv, csv, offered));
  EXPECT_NE(csv.str().find("Give Ticagrelor,\"Rx,Ticagrelor\",0,2,,70.0\r\n"), std::string::npos) << csv.str();
}

// U+009B is CSI to a terminal as surely as ESC [; bytes that are not
// UTF-8 may be taken as it by an eight-bit terminal.
TEST(ReportOutput, NoControlOfAnyKindReachesTheTerminal) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"a\xc2\x9b"
       "2Jb",
       "a?2Jb"},  // C1 CSI, as UTF-8
      {"a\x9b"
       "2Jb",
       "a?2Jb"},                                                                     // a lone byte that is not UTF-8
      {"\xc0\xaf", "??"},                                                            // overlong "/"
      {"\xed\xa0\x80", "???"},                                                       // a surrogate
      {"\xf4\x90\x80\x80", "????"},                                                  // past U+10FFFF
      {"caf\xc3\xa9 \xc2\xb5g \xe2\x82\xac", "caf\xc3\xa9 \xc2\xb5g \xe2\x82\xac"},  // kept as they are
      {"\x7f\x1b\t", "???"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

// Scores come from a database anyone with access can write: the largest
// an integer holds, several times, must not overflow the sums.
TEST(PartReport, HostileScoresDoNotOverflowTheMeans) {
  const int most = std::numeric_limits<int>::max();
  const std::vector<Play> plays = {a_play("Ada", 1, most, {"Aspirin"}), a_play("Ben", 1, most, {"Aspirin"}),
                                   a_play("Cy", 1, most, {}), a_play("Di", 1, std::numeric_limits<int>::min(), {})};
  const PartSummary summary = part_summary(plays, 0, 1);
  ASSERT_EQ(summary.orders.size(), 1u);
  EXPECT_DOUBLE_EQ(summary.orders[0].mean_with, most);
  EXPECT_DOUBLE_EQ(*summary.orders[0].mean_without, (static_cast<double>(most) + std::numeric_limits<int>::min()) / 2);
}

// RFC 4122's own example: the DNS name "www.example.com" in the DNS name
// space is 2ed6657d-e927-568b-95e1-2665a8aea6a2.
TEST(Xapi, NameBasedUuidsAreThoseOfRfc4122) {
  EXPECT_EQ(name_based_uuid("6ba7b810-9dad-11d1-80b4-00c04fd430c8", "www.example.com"),
            "2ed6657d-e927-568b-95e1-2665a8aea6a2");
  EXPECT_FALSE(name_based_uuid("not a uuid", "x").has_value());
  const std::string attempt = new_attempt_name();
  EXPECT_EQ(attempt.size(), 36u);
  EXPECT_EQ(attempt[14], '4');
  EXPECT_NE(new_attempt_name(), attempt);
}

TEST(Xapi, DurationsAreIso8601) {
  EXPECT_EQ(iso_duration("2026-12-23T09:00:00Z", "2026-12-23T10:02:03Z"), "PT1H2M3S");
  EXPECT_EQ(iso_duration("2026-12-23T09:00:00Z", "2026-12-23T09:00:00Z"), "PT0S");
  EXPECT_EQ(iso_duration("2026-12-23T23:59:30Z", "2026-12-24T00:00:30Z"), "PT1M");
  EXPECT_FALSE(iso_duration("2026-12-23T09:00:00Z", "").has_value());
  EXPECT_FALSE(iso_duration("2026-12-23T10:00:00Z", "2026-12-23T09:00:00Z").has_value());
}

TEST(Xapi, EveryScoredPartIsAStatementThatValidates) {
  std::vector<Play> plays = {a_play("Ada", 1, 85, {"Aspirin"}), a_play("Ben \"B\"", 2, -20, {}),
                             a_play("Cy", 3, 130, {}), a_play("Di", 1, std::nullopt, {}, Outcome::abandoned)};
  plays[2].case_set = "cases-2";
  std::ostringstream lines;
  write_xapi_statements(plays, "https://teaching.example/wardround", lines);
  // Each attempt: initialized; responded for each order the learner gave
  // (not those the rules added); completed when scored, else terminated.
  std::vector<nlohmann::json> statements;
  std::map<std::string, int> verbs;
  std::istringstream in(lines.str());
  for (std::string line; std::getline(in, line);) {
    const auto statement = nlohmann::json::parse(line);
    ++verbs[statement["verb"]["display"]["en-US"].get<std::string>()];
    if (statement["verb"]["id"] == "http://adlnet.gov/expapi/verbs/completed") statements.push_back(statement);
  }
  EXPECT_EQ(verbs,
            (std::map<std::string, int>{{"initialized", 4}, {"responded", 1}, {"completed", 3}, {"terminated", 1}}));
  ASSERT_EQ(statements.size(), 3u) << "the abandoned part is not completed";
  const auto& ada = statements[0];
  EXPECT_EQ(ada["actor"]["account"]["name"], "Ada");
  EXPECT_EQ(ada["object"]["id"], "https://teaching.example/wardround/cases/0/parts/1");
  EXPECT_EQ(ada["result"]["score"]["raw"], 85);
  EXPECT_DOUBLE_EQ(ada["result"]["score"]["scaled"].get<double>(), 0.85);
  EXPECT_EQ(ada["result"]["success"], true);
  EXPECT_EQ(ada["result"]["duration"], "PT1H2M3S");
  EXPECT_EQ(statements[1]["result"]["success"], false);
  // Ben's is an older record of a total below 0: given as 0, as the program gives it now.
  EXPECT_EQ(statements[1]["result"]["score"], (nlohmann::json{{"raw", 0}, {"min", 0}, {"max", 100}, {"scaled", 0.0}}));
  EXPECT_EQ(statements[2]["result"]["score"]["raw"], 130);
  EXPECT_EQ(statements[2]["result"]["score"]["max"], 130);
  EXPECT_DOUBLE_EQ(statements[2]["result"]["score"]["scaled"].get<double>(), 1.0);
  // A part of a named set is an activity of that set, the set its grouping;
  // a part of none keeps the address it always had.
  EXPECT_EQ(statements[2]["object"]["id"], "https://teaching.example/wardround/sets/cases-2/cases/0/parts/3");
  EXPECT_EQ(statements[2]["context"]["contextActivities"]["grouping"][0]["id"],
            "https://teaching.example/wardround/sets/cases-2");
  EXPECT_FALSE(ada["context"].contains("contextActivities"));
  // Each statement has an id of its own, the same at every export.
  std::ostringstream again;
  write_xapi_statements(plays, "https://teaching.example/wardround", again);
  EXPECT_EQ(again.str(), lines.str());
  EXPECT_NE(ada["id"], statements[1]["id"]);
  EXPECT_NE(ada["id"], ada["context"]["registration"]);
  EXPECT_NE(lines.str().find("\"id\":\"https://teaching.example/wardround/cases/0/parts/1/orders/Rx/Aspirin\""),
            std::string::npos)
      << "each order is an activity of its part";
  plays[0].attempt = "6f1c2d3e-0000-4000-8000-000000000001";
  std::string named_lines;
  XapiWriter("https://teaching.example/wardround").append_statements(plays[0], named_lines);
  const auto named = nlohmann::json::parse(named_lines.substr(named_lines.rfind('\n', named_lines.size() - 2) + 1));
  EXPECT_EQ(named["verb"]["display"]["en-US"], "completed");
  EXPECT_EQ(named["context"]["registration"], plays[0].attempt) << "the attempt is the registration";
  EXPECT_NE(named["id"], ada["id"]);

  console::testing_support::TempDirectory dir;
  dir.write("statements.jsonl", lines.str());
  const std::string tests = WARDROUND_TESTS_DIR;
  const std::string command = "python3 " + tests + "/records/validate_xapi.py " + tests +
                              "/records/xapi_statement.schema.json " + dir.file("statements.jsonl");
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace records
