// Faults kept to where they happen: a browser that stops reading slows
// only its own program (the terminal is not read while its output waits),
// and the page and the server spell their messages alike.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <boost/asio/io_context.hpp>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "serve/assets.h"
#include "serve/page_messages.h"
#include "serve/session.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;
using namespace std::chrono_literals;

// A browser that takes output and never sends it on, until told to.
struct StalledBrowser : serve::Viewer {
  std::size_t received = 0, unsent = 0;
  void send_output(std::string_view bytes) override {
    received += bytes.size();
    unsent += bytes.size();
  }
  void send_message(char, std::string) override {}
  void end(const std::string&) override {}
  std::size_t waiting() const override { return unsent; }
};

// Blocked in write(2): the program waits for its terminal to be read.
bool blocked_writing(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  call >> number;
  return number == "1";
}

TEST(BackPressure, ABrowserThatStopsReadingStopsOnlyItsOwnProgram) {
  TempDirectory dir;
  boost::asio::io_context io;
  serve::ChildLaunch launch;
  launch.program = "/usr/bin/yes";
  launch.args = {"a line of output from a program that never stops writing"};
  launch.directory = dir.path();
  launch.environment = {"PATH=/usr/bin:/bin"};
  const serve::StartedChild child = serve::start_on_terminal(launch);
  auto session = std::make_shared<serve::Session>(io, "token", "Ann", dir.path(), child, serve::SessionLimits{});
  auto browser = std::make_shared<StalledBrowser>();
  session->start();
  ASSERT_TRUE(session->attach(browser));

  // Runs until the program is held up and nothing more arrives.
  const auto settle = [&] {
    std::size_t before = ~std::size_t{0};
    for (int round = 0; round < 500 && browser->received < (64u << 20); ++round) {
      io.run_for(20ms);
      if (blocked_writing(child.pid) && browser->received == before) return;
      before = browser->received;
    }
  };
  settle();
  const std::size_t bound = serve::Session::most_output_waiting + 16384;
  EXPECT_LE(browser->received, bound) << "the terminal was read on while the browser sent nothing";
  EXPECT_TRUE(blocked_writing(child.pid)) << "the program was never held up";

  // Once the browser has sent what it held, the program goes on.
  const std::size_t held = browser->received;
  browser->unsent = 0;
  session->viewer_caught_up(0);
  settle();
  EXPECT_GT(browser->received, held);
  EXPECT_LE(browser->received, held + bound);

  session->end("");
  int status = 0;
  ::kill(-child.pid, SIGKILL);
  ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
  session->finished("");
  io.run_for(10ms);
}

// The letters the page script names, from the script the server serves.
std::map<std::string, char> page_letters(const std::string& script, const std::string& table) {
  std::map<std::string, char> letters;
  std::smatch found;
  if (!std::regex_search(script, found, std::regex("const " + table + " = \\{([^}]*)\\}"))) return letters;
  const std::string body = found[1];
  const std::regex pair("(\\w+): '(.)'");
  for (std::sregex_iterator it(body.begin(), body.end(), pair), end; it != end; ++it)
    letters[(*it)[1]] = (*it)[2].str()[0];
  return letters;
}

TEST(PageMessages, ThePageAndTheServerNameEveryLetterAlike) {
  const serve::Asset* script = serve::find_asset("terminal.js");
  ASSERT_NE(script, nullptr);
  const std::string text(script->body);
  const auto check = [&](const std::string& table, const auto& kinds) {
    std::map<std::string, char> server;
    for (const auto& kind : kinds) server[kind.name] = kind.letter;
    EXPECT_EQ(page_letters(text, table), server) << table;
  };
  check("fromPage", serve::page_message::from_page);
  check("toPage", serve::page_message::to_page);
  // Within one direction no letter means two things.
  const auto distinct = [](const auto& kinds) {
    std::set<char> letters;
    for (const auto& kind : kinds) EXPECT_TRUE(letters.insert(kind.letter).second) << kind.name;
  };
  distinct(serve::page_message::from_page);
  distinct(serve::page_message::to_page);
}

}  // namespace
