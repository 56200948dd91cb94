// The program's events that the learner's page shows beside the terminal:
// passed on in their place among the output, only the kinds the page
// shows, and the latest of each kept for a page that opens later.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <boost/asio/io_context.hpp>
#include <string>
#include <vector>

#include "serve/page_messages.h"
#include "serve/session.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;
using namespace std::chrono_literals;

// What a page is sent: output as "o:" and its text, events as "e:" and theirs.
struct RecordingPage : serve::Viewer {
  std::vector<std::string> got;
  void send_output(std::string_view bytes) override {
    if (!got.empty() && got.back().starts_with("o:"))
      got.back().append(bytes);
    else
      got.push_back("o:" + std::string(bytes));
  }
  void send_message(char kind, std::string text) override {
    if (kind == serve::page_message::event) got.push_back("e:" + text);
  }
  void end(const std::string&) override {}
  std::size_t waiting() const override { return 0; }
  std::vector<std::string> events() const {
    std::vector<std::string> only;
    for (const auto& item : got)
      if (item.starts_with("e:")) only.push_back(item.substr(2));
    return only;
  }
};

serve::StartedChild start_shell(const std::string& directory, const std::string& script) {
  serve::ChildLaunch launch;
  launch.program = "/bin/sh";
  launch.args = {"-c", script};
  launch.directory = directory;
  launch.environment = {"PATH=/usr/bin:/bin"};
  return serve::start_on_terminal(launch);
}

// printf's text for one event sequence.
std::string event(const std::string& kind, const std::string& json) {
  return "\\033]7700;" + kind + ";" + json + "\\007";
}

const std::string menu_a = R"({"kind":"choice","title":"A","entries":["x","y"],"highlighted":1})";
const std::string menu_b =
    R"({"kind":"items","title":"B","entries":["p","q"],"ordered":[false,false],"highlighted":1})";

TEST(PageEvents, ThePageGetsTheKindsItShowsInPlaceAndANewPageTheLatestOfEach) {
  TempDirectory dir;
  boost::asio::io_context io;
  const std::string script = "printf 'before '; printf '" + event("menu", menu_a) + "'; printf 'after '; printf '" +
                             event("highlight", R"({"highlighted":2,"entry":"y"})") + "'; printf '" +
                             event("order", R"({"key":["B","p"],"text":"p"})") + "'; printf '" +
                             event("result", R"({"key":["B","p"],"text":"p","lines":["fine"]})") + "'; printf '" +
                             event("menu", menu_b) + "'; printf 'end'; sleep 30";
  const serve::StartedChild child = start_shell(dir.path(), script);
  auto session = std::make_shared<serve::Session>(io, "token", "Ann", dir.path(), child, serve::SessionLimits{});
  auto first = std::make_shared<RecordingPage>();
  session->start();
  ASSERT_TRUE(session->attach(first));
  for (int round = 0; round < 250 && first->events().size() < 4; ++round) io.run_for(20ms);

  // In their place among the output; the order is the replay's, not the page's.
  ASSERT_GE(first->got.size(), 4u);
  EXPECT_EQ(first->got[0], "o:before ");
  EXPECT_EQ(first->got[1], "e:menu;" + menu_a);
  EXPECT_EQ(first->got[2], "o:after ");
  EXPECT_EQ(first->events(),
            (std::vector<std::string>{"menu;" + menu_a, R"(highlight;{"highlighted":2,"entry":"y"})",
                                      R"(result;{"key":["B","p"],"text":"p","lines":["fine"]})", "menu;" + menu_b}));

  // A page opened later: the latest of each kind, oldest first; the bar of
  // the menu that went is gone with it.
  session->detach(first.get());
  auto second = std::make_shared<RecordingPage>();
  ASSERT_TRUE(session->attach(second));
  EXPECT_EQ(second->events(),
            (std::vector<std::string>{R"(result;{"key":["B","p"],"text":"p","lines":["fine"]})", "menu;" + menu_b}));

  session->end("");
  ::kill(-child.pid, SIGKILL);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  session->finished("");
  io.run_for(10ms);
}

TEST(PageEvents, ANewPartForgetsWhatTheLastOneShowed) {
  TempDirectory dir;
  boost::asio::io_context io;
  const std::string start = R"({"attempt":"","case":0,"part":2,"title":"T","part_text":"part 2 of 2"})";
  const std::string script = "printf '" + event("score", R"({"score":90,"rating":"excellent","comment":"Superb"})") +
                             "'; printf '" + event("part_start", start) + "'; printf 'x'; sleep 30";
  const serve::StartedChild child = start_shell(dir.path(), script);
  auto session = std::make_shared<serve::Session>(io, "token", "Ann", dir.path(), child, serve::SessionLimits{});
  auto first = std::make_shared<RecordingPage>();
  session->start();
  ASSERT_TRUE(session->attach(first));
  for (int round = 0; round < 250 && first->events().size() < 2; ++round) io.run_for(20ms);
  ASSERT_EQ(first->events().size(), 2u);
  session->detach(first.get());
  auto second = std::make_shared<RecordingPage>();
  ASSERT_TRUE(session->attach(second));
  EXPECT_EQ(second->events(), std::vector<std::string>{"part_start;" + start});

  session->end("");
  ::kill(-child.pid, SIGKILL);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  session->finished("");
  io.run_for(10ms);
}

// A title screen that waits is shown to a page that opens meanwhile, and
// to none once it has gone.
TEST(PageEvents, AWaitingScreenIsKeptUntilItGoes) {
  const std::string title = R"({"seconds":6,"lines":["Clinical cases"]})";
  const std::string author = R"({"seconds":10,"lines":["Written by us"]})";
  const std::string cases = R"({"kind":"cases","title":"Cases","entries":["A"],"highlighted":1})";
  struct Case {
    std::vector<std::string> sent;
    std::vector<std::string> later;  // what a page opened afterwards is sent
  };
  const Case table[] = {
      {{"pause;" + title, "pause;" + author}, {"pause;" + author}},
      {{"pause;" + title, "pause;" + author, "pause_end;{}"}, {}},
      {{"pause;" + title, "pause;" + author, "pause_end;{}", "menu;" + cases}, {"menu;" + cases}},
  };
  for (const Case& c : table) {
    TempDirectory dir;
    boost::asio::io_context io;
    std::string script;
    for (const std::string& sent : c.sent) {
      const auto at = sent.find(';');
      script += "printf '" + event(sent.substr(0, at), sent.substr(at + 1)) + "'; ";
    }
    script += "sleep 30";
    const serve::StartedChild child = start_shell(dir.path(), script);
    auto session = std::make_shared<serve::Session>(io, "token", "Ann", dir.path(), child, serve::SessionLimits{});
    auto first = std::make_shared<RecordingPage>();
    session->start();
    ASSERT_TRUE(session->attach(first));
    for (int round = 0; round < 250 && first->events().size() < c.sent.size(); ++round) io.run_for(20ms);
    EXPECT_EQ(first->events(), c.sent);
    session->detach(first.get());
    auto second = std::make_shared<RecordingPage>();
    ASSERT_TRUE(session->attach(second));
    EXPECT_EQ(second->events(), c.later) << c.sent.back();

    session->end("");
    ::kill(-child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    session->finished("");
    io.run_for(10ms);
  }
}

}  // namespace
