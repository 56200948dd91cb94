// The teacher's password and pages: a hash that only the right password
// matches, a password file that must hold a hash, and pages whose every
// learner or case text is text, never markup.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <map>

#include <cstdlib>

#include <boost/asio/io_context.hpp>

#include "serve/class_groups.h"
#include "serve/class_page_key.h"
#include "serve/svg_charts.h"
#include "serve/teacher_desk.h"
#include "serve/teacher_pages.h"
#include "serve/teacher_password.h"
#include "serve/teacher_requests.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;

TEST(TeacherPassword, OnlyTheRightPasswordMatchesItsHash) {
  const auto hash = serve::hash_teacher_password("correct horse");
  ASSERT_TRUE(hash.has_value());
  EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(hash->find("correct horse"), std::string::npos);
  EXPECT_TRUE(serve::teacher_password_matches(*hash, "correct horse"));
  for (const char* wrong : {"correct horse ", "Correct horse", "", "correct"})
    EXPECT_FALSE(serve::teacher_password_matches(*hash, wrong)) << wrong;
  EXPECT_FALSE(serve::teacher_password_matches("correct horse", "correct horse")) << "a password is no hash";
  EXPECT_NE(serve::hash_teacher_password("correct horse"), hash) << "each hash has its own salt";
}

TEST(TeacherPassword, TheFileMustHoldAHash) {
  TempDirectory dir;
  std::string error;
  dir.write("hash", *serve::hash_teacher_password("pw") + "\n");
  EXPECT_TRUE(serve::read_password_hash(dir.file("hash"), error).has_value()) << error;
  dir.write("plain", "pw\n");
  EXPECT_FALSE(serve::read_password_hash(dir.file("plain"), error).has_value());
  EXPECT_NE(error.find("--hash-password"), std::string::npos) << error;
  EXPECT_FALSE(serve::read_password_hash(dir.file("missing"), error).has_value());
}

// Signs in and waits for the answer, which comes through the I/O loop.
std::optional<std::string> sign_in(boost::asio::io_context& io, serve::TeacherDesk& desk, const std::string& client,
                                   const std::string& password, std::string& refusal) {
  std::optional<std::string> token;
  desk.sign_in(client, password, [&](std::optional<std::string> given, std::string why) {
    token = std::move(given);
    refusal = std::move(why);
  });
  io.run();
  io.restart();
  return token;
}

TEST(TeacherDesk, ASignInLastsUntilItsSignOut) {
  boost::asio::io_context io;
  serve::TeacherDesk desk(io, *serve::hash_teacher_password("pw"), "unused.db");
  std::string refusal;
  EXPECT_FALSE(sign_in(io, desk, "10.0.0.1", "wrong", refusal).has_value());
  EXPECT_EQ(refusal, "That password is not right.");
  const auto token = sign_in(io, desk, "10.0.0.1", "pw", refusal);
  ASSERT_TRUE(token.has_value());
  EXPECT_TRUE(desk.signed_in(*token));
  EXPECT_FALSE(desk.signed_in(""));
  EXPECT_FALSE(desk.signed_in(*token + "0"));
  desk.sign_out(*token);
  EXPECT_FALSE(desk.signed_in(*token));
  serve::TeacherDesk closed(io, "", "unused.db");
  EXPECT_FALSE(sign_in(io, closed, "10.0.0.1", "", refusal).has_value()) << "no hash: closed";
}

// Five wrong passwords in a minute shut out the address they came from,
// and only that one: a stranger's guesses never keep the teacher out.
TEST(TeacherDesk, AfterFiveWrongPasswordsInAMinuteEveryTryFromThatAddressIsRefused) {
  boost::asio::io_context io;
  serve::TeacherDesk desk(io, *serve::hash_teacher_password("pw"), "unused.db");
  std::string refusal;
  for (int i = 0; i < 5; ++i)
    EXPECT_FALSE(sign_in(io, desk, "203.0.113.9", "guess" + std::to_string(i), refusal).has_value());
  EXPECT_FALSE(sign_in(io, desk, "203.0.113.9", "pw", refusal).has_value()) << "not even the right one, this minute";
  EXPECT_EQ(refusal, "Too many wrong passwords: please wait a minute.");
  EXPECT_TRUE(sign_in(io, desk, "10.0.0.1", "pw", refusal).has_value()) << "the teacher's own address: " << refusal;
}

TEST(TeacherPassword, ADamagedHashOrAFileOthersCanChangeIsRefused) {
  TempDirectory dir;
  std::string error;
  const std::string good = *serve::hash_teacher_password("pw");
  struct Case {
    const char* what;
    std::string text;
    mode_t mode;
    bool used;
  };
  const Case cases[] = {
      {"a whole hash, owner only", good + "\n", 0600, true},
      {"readable by others: used, with a warning", good + "\n", 0644, true},
      {"cut short", good.substr(0, good.size() - 10) + "\n", 0600, false},
      {"garbage after the prefix", "$argon2id$garbage\n", 0600, false},
      {"writable by the group", good + "\n", 0620, false},
      {"writable by anyone", good + "\n", 0602, false},
  };
  for (const auto& c : cases) {
    dir.write("hash", c.text);
    ASSERT_EQ(::chmod(dir.file("hash").c_str(), c.mode), 0);
    error.clear();
    EXPECT_EQ(serve::read_password_hash(dir.file("hash"), error).has_value(), c.used) << c.what << ": " << error;
    if (!c.used) {
      EXPECT_NE(error.find(dir.file("hash")), std::string::npos) << c.what << ": " << error;
    }
  }
}

records::Play hostile_play() {
  records::Play play;
  play.start = {"<script>alert(1)</script>", 0, 1, "Chest \"pain\" & <b>", "Part 1", "2026-01-05T12:00:00Z"};
  play.end.outcome = records::Outcome::finished;
  play.end.score = 55;
  play.end.rating = "poor";
  play.end.orders = {{{"Rx", "<i>"}, "Give <img src=x onerror=alert(1)>", "2026-01-05T12:01:00Z", false}};
  play.end.advice = {{{"Rx", "<i>"}, "Give <img src=x onerror=alert(1)>", "2026-01-05T12:00:30Z"}};
  play.end.chart = "</pre><script>x</script>\n";
  return play;
}

TEST(TeacherPages, EveryTextFromALearnerOrACaseIsEscaped) {
  const std::vector<records::Play> plays = {hostile_play()};
  for (const std::string& page :
       {serve::class_page(plays, {"<script>alert(1)</script>"}, {}, {},
                          {{"<script>alert(1)</script>", "<img src=x onerror=alert(1)>, part 1 of 2"}}),
        serve::part_page(plays, 0, 1), serve::learner_page(plays, "<script>alert(1)</script>")}) {
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
  }
  EXPECT_NE(serve::learner_page(plays, "<script>alert(1)</script>").find("&lt;/pre&gt;&lt;script&gt;x"),
            std::string::npos);
  EXPECT_NE(serve::class_page(plays, {}).find("/teacher/learner?name=%3Cscript%3Ealert%281%29%3C%2Fscript%3E"),
            std::string::npos);
  EXPECT_NE(serve::part_page(plays, 4, 2).find("Nobody has finished this part."), std::string::npos);
}

// A learner given a name by their platform or school's accounts shows by
// it (escaped, its direction kept to itself), the record name beside it;
// the links and downloads go by the record name.
TEST(TeacherPages, ALearnerShowsByTheNameTheirPlatformGave) {
  records::Play play = hostile_play();
  play.start.learner = "lti-0123456789abcdef01234567";
  const std::vector<records::Play> plays = {play};
  const std::string given = "<img src=x onerror=alert(1)> \u202eevil";
  serve::ClassView view;
  view.rows = records::class_table(plays);
  view.names = {{play.start.learner, given}};
  const std::string table = serve::class_page(view, {play.start.learner});
  const std::string learner = serve::learner_page(plays, play.start.learner, false, "", given);
  for (const std::string& page : {table, learner}) {
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("<bdi>&lt;img src=x onerror=alert(1)&gt; \u202eevil</bdi>"), std::string::npos) << page;
  }
  EXPECT_NE(table.find("/teacher/learner?name=lti-0123456789abcdef01234567\"><bdi>"), std::string::npos);
  EXPECT_NE(table.find("<span class=\"record-name\">(lti-0123456789abcdef01234567)</span>"), std::string::npos);
  EXPECT_NE(table.find("aria-label=\"Watch &lt;img src=x onerror=alert(1)&gt; \u202eevil's screen\""),
            std::string::npos);
  EXPECT_NE(learner.find("Record name: lti-0123456789abcdef01234567"), std::string::npos);
  EXPECT_NE(learner.find("/teacher/learner.csv?name=lti-0123456789abcdef01234567"), std::string::npos);
  // Without a given name, the record name as before.
  EXPECT_NE(serve::learner_page(plays, play.start.learner).find("<h1>lti-0123456789abcdef01234567</h1>"),
            std::string::npos);
}

// An attempt whose program is still running is not "program ended"; one
// that has ended, or whose learner is not playing, says how it ended.
TEST(TeacherPages, AnAttemptStillBeingPlayedSaysSo) {
  records::Play done = hostile_play(), running = hostile_play();
  done.start.learner = running.start.learner = "Ada";
  done.end.ended_at = "2026-01-05T12:10:00Z";
  running.end = {};
  const std::vector<records::Play> plays = {done, running};
  const std::string playing = serve::learner_page(plays, "Ada", true);
  EXPECT_NE(playing.find("still being played"), std::string::npos);
  EXPECT_EQ(playing.find("program ended"), std::string::npos);
  EXPECT_NE(playing.find("finished"), std::string::npos);
  const std::string gone = serve::learner_page(plays, "Ada", false);
  EXPECT_EQ(gone.find("still being played"), std::string::npos);
  EXPECT_NE(gone.find("program ended"), std::string::npos);
}

// The class page offers its dates, and its table's download keeps them.
TEST(TeacherPages, TheClassPageCanBeLimitedToDates) {
  const std::string page = serve::class_page({hostile_play()}, {}, {"2026-01-05", "2026-01-31"});
  EXPECT_NE(page.find("name=\"from\" value=\"2026-01-05\""), std::string::npos);
  EXPECT_NE(page.find("name=\"to\" value=\"2026-01-31\""), std::string::npos);
  EXPECT_NE(page.find("/teacher/class.csv?from=2026-01-05&amp;to=2026-01-31"), std::string::npos);
  const auto request = serve::teacher_request(
      "/teacher", [](const std::string& name) { return name == "from" ? "2026-01-05" : "2026-1-31"; }, {});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->filter.started_from, "2026-01-05");
  EXPECT_EQ(request->filter.started_before, "") << "a date not written YYYY-MM-DD is no bound";
}

// A long class table comes a page at a time from the summaries; with dates,
// from the plays started between them.
TEST(TeacherPages, ALongClassTableComesAPageAtATime) {
  auto field = [](std::map<std::string, std::string> fields) {
    return [fields](const std::string& name) { return fields.count(name) ? fields.at(name) : ""; };
  };
  // A page by the key of the row before it or after it: case, part, set, learner.
  const auto second = serve::teacher_request("/teacher", field({{"after", "0.1.cases-2.Ada. B"}}), {});
  ASSERT_TRUE(second && second->summaries && second->summaries->after);
  EXPECT_EQ(second->summaries->after->learner, "Ada. B");
  EXPECT_EQ(second->summaries->after->case_set, "cases-2");
  EXPECT_EQ(second->summaries->after->part_no, 1);
  EXPECT_EQ(second->summaries->offset, 0) << "no rows passed over";
  EXPECT_EQ(second->summaries->limit, serve::class_rows_per_page);
  const auto back = serve::teacher_request("/teacher", field({{"before", "3.2..Zoe"}}), {});
  ASSERT_TRUE(back && back->summaries && back->summaries->before && !back->summaries->after);
  EXPECT_EQ(back->summaries->before->case_no, 3);
  EXPECT_EQ(back->summaries->before->case_set, "");
  // A key from the address is bounded and checked; one that is not a key
  // gives the first page.
  for (const std::string& bad :
       std::vector<std::string>{std::string("0.1.cases.") + std::string(serve::longest_class_key, 'x'), "x.1..Ada",
                                "0..cases.Ada", "1234567.1..Ada", "0.1.a/b.Ada", "0.1.a\"b.Ada", "0.1", ""}) {
    const auto first = serve::teacher_request("/teacher", field({{"after", bad}, {"before", bad}}), {});
    ASSERT_TRUE(first && first->summaries) << bad;
    EXPECT_FALSE(first->summaries->after || first->summaries->before) << bad;
  }
  const auto csv = serve::teacher_request("/teacher/class.csv", field({{"after", "0.1..Ada"}}), {});
  ASSERT_TRUE(csv && csv->summaries);
  EXPECT_EQ(csv->summaries->limit, -1) << "the download holds every row";
  const auto dated = serve::teacher_request("/teacher", field({{"from", "2026-01-05"}}), {});
  ASSERT_TRUE(dated);
  EXPECT_FALSE(dated->summaries);
  EXPECT_FALSE(dated->filter.orders || dated->filter.charts);

  serve::ClassView view;
  view.rows.resize(100, records::ClassRow{"Ada", "", 0, 1, "Chest pain: Part 1", 1, 50, 50, "fair"});
  view.first_row = 100;
  view.total_rows = 250;
  view.rows_per_page = 100;
  view.range = {"2026-01-05", ""};
  const std::string page = serve::class_page(view, {});
  EXPECT_NE(page.find("Rows 101 to 200 of 250 (page 2 of 3)"), std::string::npos) << page;
  view.rows.front().learner = "Ab & \"C\"";
  view.rows.back().case_set = "cases-2";
  const std::string keyed = serve::class_page(view, {});
  EXPECT_NE(keyed.find("id=\"previous\" href=\"/teacher?from=2026-01-05&amp;to=&amp;before=0.1..Ab%20%26%20%22C%22\""),
            std::string::npos)
      << keyed;
  EXPECT_NE(keyed.find("id=\"next\" href=\"/teacher?from=2026-01-05&amp;to=&amp;after=0.1.cases-2.Ada\""),
            std::string::npos);
  view.total_rows = 100;
  view.first_row = 0;
  EXPECT_EQ(serve::class_page(view, {}).find("id=\"pages\""), std::string::npos) << "one page needs no links";
}

// A class list names each learner's groups, a line "learner<TAB>group"
// each; anything else is refused with its line.
TEST(ClassGroups, ReadFromTheClassListOrRefusedWithTheLine) {
  std::string error;
  const auto groups = serve::parse_class_groups(
      "# the morning ward round\nAda\tMonday\r\n\nBen Okafor\tMonday\n  Ada \tThursday\nAda\tMonday\n", error);
  ASSERT_TRUE(groups) << error;
  EXPECT_EQ(*groups, (serve::ClassGroups{{"Monday", {"Ada", "Ben Okafor"}}, {"Thursday", {"Ada"}}}));
  for (const std::string& bad : std::vector<std::string>{"Ada Monday\n", "\tMonday\n", "Ada\t\n", "Ada\tMon\tday\n",
                                                         "ok\tgroup\n" + std::string(101, 'x') + "\tgroup\n"}) {
    EXPECT_FALSE(serve::parse_class_groups(bad, error)) << bad;
    EXPECT_NE(error.find("line "), std::string::npos) << error;
  }
  EXPECT_FALSE(serve::read_class_groups("/nonexistent/groups.txt", error));
}

// The class page offers the groups, and its links keep the one chosen.
TEST(TeacherPages, TheClassPageFiltersByGroup) {
  serve::ClassView view;
  view.rows.push_back({"Ada", "", 0, 1, "Chest pain: Part 1", 1, 50, 50, "fair"});
  view.total_rows = 1;
  view.groups = {"Monday <b>", "Thursday"};
  view.group = "Thursday";
  const std::string page = serve::class_page(view, {});
  EXPECT_NE(page.find("<option>Monday &lt;b&gt;</option>"), std::string::npos) << page;
  EXPECT_NE(page.find("<option selected>Thursday</option>"), std::string::npos);
  EXPECT_NE(page.find("/teacher/class.csv?from=&amp;to=&amp;group=Thursday"), std::string::npos);
  const auto request =
      serve::teacher_request("/teacher", [](const std::string& name) { return name == "group" ? "Thursday" : ""; }, {});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->group, "Thursday");
}

// With several case sets the class page links to each, marks the one shown
// and keeps it in its date form; the request reads that set's records.
TEST(TeacherPages, TheClassPageGoesBySet) {
  const std::vector<std::string> sets{"cases", "acute"};
  const auto request = serve::teacher_request(
      "/teacher", [](const std::string& name) { return name == "set" ? "acute" : ""; }, {}, sets);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->filter.case_set, "acute");
  ASSERT_TRUE(request->summaries);
  EXPECT_EQ(request->summaries->case_set, "acute") << "the summaries of that set";
  serve::TeacherRecords read;
  read.rows = records::class_table({hostile_play()});
  const std::string page = request->answer(read).body;
  EXPECT_NE(page.find("<a href=\"/teacher\">all</a>"), std::string::npos) << page;
  EXPECT_NE(page.find("<a href=\"/teacher?set=cases\">cases</a>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"/teacher?set=acute\" aria-current=\"page\">acute</a>"), std::string::npos);
  EXPECT_NE(page.find("name=\"set\" value=\"acute\""), std::string::npos);
  const auto all = serve::teacher_request(
      "/teacher", [](const std::string&) { return std::string(); }, {}, sets);
  EXPECT_FALSE(all->filter.case_set.has_value());
  EXPECT_EQ(serve::class_page({hostile_play()}, {}).find("id=\"sets\""), std::string::npos) << "one set: no links";
}

// With several sets each row, part and download names its set, every part
// link carries it, and a set name no set could have is not taken.
TEST(TeacherPages, EachPartLinksToItsOwnSet) {
  records::Play acute = hostile_play(), other = hostile_play();
  acute.case_set = "acute";
  other.case_set = "cases";
  const serve::SetChoice sets{{"acute", "cases"}, "acute"};
  const std::string page = serve::class_page({acute, other}, {}, {}, sets);
  EXPECT_NE(page.find("<th>Case set</th>"), std::string::npos) << page;
  EXPECT_NE(page.find("<td>acute</td>"), std::string::npos);
  EXPECT_NE(page.find("/teacher/part?case=0&amp;part=1&amp;set=acute\""), std::string::npos);
  EXPECT_NE(page.find("/teacher/part?case=0&amp;part=1&amp;set=cases\""), std::string::npos);
  EXPECT_NE(page.find("/teacher/class.csv?from=&amp;to=&amp;set=acute\""), std::string::npos);
  EXPECT_NE(page.find("/teacher/statements.jsonl?from=&amp;to=&amp;set=acute\""), std::string::npos);
  EXPECT_EQ(serve::class_page({hostile_play()}, {}).find("Case set"), std::string::npos) << "one set: no column";
  const std::string learner = serve::learner_page({acute}, acute.start.learner, false, "acute");
  EXPECT_NE(learner.find("/teacher/part?case=0&amp;part=1&amp;set=acute\""), std::string::npos) << learner;
  EXPECT_NE(learner.find("/teacher/learner.csv?name=%3Cscript%3Ealert%281%29%3C%2Fscript%3E&amp;set=acute\""),
            std::string::npos);

  auto asking = [](std::string set) {
    return [set](const std::string& name) {
      if (name == "set") return set;
      return std::string(name == "case" ? "0" : name == "part" ? "1" : "");
    };
  };
  const auto part = serve::teacher_request("/teacher/part.csv", asking("acute"), {}, {"acute", "cases"});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->filter.case_set, "acute");
  serve::TeacherRecords read;
  read.case_set = "acute";
  read.plays = {acute};
  read.tallies = records::PartTallies{};
  const auto answer = part->answer(read);
  EXPECT_EQ(answer.download, "part-acute-0-1.csv");
  for (const std::string& bad :
       std::vector<std::string>{"a\"b", "x\r\nSet-Cookie: y", std::string(33, 'a'), "../etc"}) {
    const auto refused = serve::teacher_request("/teacher", asking(bad), {}, {"acute", "cases"});
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->filter.case_set.has_value()) << bad;
  }
}

// Times are shown in the server's time zone (the school's), the zone named.
TEST(TeacherPages, TimesAreLocalToTheSchool) {
  const char* before = std::getenv("TZ");
  const std::string saved = before ? before : "";
  ::setenv("TZ", "Europe/Paris", 1);
  ::tzset();
  records::Play play = hostile_play();
  play.start.learner = "Ada";
  play.start.started_at = "2026-07-01T12:00:00Z";
  const std::string page = serve::learner_page({play}, "Ada");
  if (before)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  EXPECT_NE(page.find("<time datetime=\"2026-07-01T12:00:00Z\">Wed  1 Jul 2026, 14:00 CEST</time>"), std::string::npos)
      << page;
}

// Each attempt lists the advice its learner read, in order: the entry, the
// time of day and how far into the part.
TEST(TeacherPages, TheLearnerPageShowsTheAdviceReadInEachAttempt) {
  const char* before = std::getenv("TZ");
  const std::string saved = before ? before : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  records::Play read = hostile_play(), none = hostile_play();
  read.start.learner = none.start.learner = "Ada";
  read.end.advice = {{{"Rx", "Aspirin"}, "Aspirin", "2026-01-05T12:03:20Z"},
                     {{"chart"}, "the chart", "2026-01-05T12:09:05Z"}};
  none.end.advice.clear();
  const std::string page = serve::learner_page({read, none}, "Ada");
  if (before)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  const auto first =
      page.find("<li><time datetime=\"2026-01-05T12:03:20Z\">12:03:20</time> (3 min 20 s in): Aspirin</li>");
  const auto second =
      page.find("<li><time datetime=\"2026-01-05T12:09:05Z\">12:09:05</time> (9 min 5 s in): the chart</li>");
  ASSERT_NE(first, std::string::npos) << page;
  EXPECT_LT(first, second);
  EXPECT_GT(page.find("No advice read."), second) << "the second attempt read none";
}

TEST(TeacherCharts, ScoresFallIntoBandsOfTen) {
  const std::string svg = serve::score_histogram_svg({{-5, 1}, {0, 2}, {69, 1}, {70, 3}, {100, 1}, {130, 1}});
  EXPECT_NE(svg.find("<title><0: 1</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>0-9: 2</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>60-69: 1</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>70-79: 3</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>100+: 2</title>"), std::string::npos);
}

}  // namespace
