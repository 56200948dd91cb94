// What a session costs the server: the printout is looked at after output
// without a file lookup for every read, yet its link still comes; the
// server's own descriptor limit is raised and its programs get the usual one.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <string>
#include <vector>

#include "serve/descriptor_limit.h"
#include "serve/page_messages.h"
#include "serve/session.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;
using namespace std::chrono_literals;

struct MessageBrowser : serve::Viewer {
  std::vector<std::string> printouts;
  void send_output(std::string_view) override {}
  void send_message(char kind, std::string text) override {
    if (kind == serve::page_message::printout) printouts.push_back(std::move(text));
  }
  void end(const std::string&) override {}
  std::size_t waiting() const override { return 0; }
};

serve::StartedChild start_shell(const std::string& directory, const std::string& script) {
  serve::ChildLaunch launch;
  launch.program = "/bin/sh";
  launch.args = {"-c", script};
  launch.directory = directory;
  launch.environment = {"PATH=/usr/bin:/bin"};
  return serve::start_on_terminal(launch);
}

void stop(const std::shared_ptr<serve::Session>& session, pid_t pid, boost::asio::io_context& io) {
  session->end("");
  ::kill(-pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  session->finished("");
  io.run_for(10ms);
}

struct PrintoutCase {
  const char* what;
  const char* script;  // run in the learner's directory
};

// The printout (6 bytes) is written between two outputs, the second soon
// after the first: a check only at each read would find it only if the
// second read came late enough, a throttle without a last look never.
const PrintoutCase printout_cases[] = {
    {"amid a stream of output",
     "i=0; while [ $i -lt 400 ]; do echo line $i; i=$((i+1)); "
     "[ $i -eq 200 ] && printf 'chart\\n' >>PRINTOUT.TXT; done; sleep 30"},
    {"just after one output, then silence", "echo screen; printf 'chart\\n' >>PRINTOUT.TXT; echo done; sleep 30"},
};

TEST(SessionPrintout, ItsLinkComesSoonAfterTheOutputThatMadeIt) {
  for (const PrintoutCase& c : printout_cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir;
    boost::asio::io_context io;
    const serve::StartedChild child = start_shell(dir.path(), c.script);
    auto session = std::make_shared<serve::Session>(io, "token", "Ann", dir.path(), child, serve::SessionLimits{});
    auto browser = std::make_shared<MessageBrowser>();
    session->start();
    ASSERT_TRUE(session->attach(browser));
    for (int round = 0; round < 250 && browser->printouts.empty(); ++round) io.run_for(20ms);
    EXPECT_EQ(browser->printouts, std::vector<std::string>{"6"});
    stop(session, child.pid, io);
  }
}

TEST(DescriptorLimit, TheServerTakesTheHardLimitAndItsProgramsKeepTheUsualOne) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_max / 2, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

  const serve::DescriptorLimit limit = serve::raise_descriptor_limit();
  EXPECT_EQ(limit.before, lowered.rlim_cur);
  EXPECT_EQ(limit.now, saved.rlim_max);
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
  EXPECT_NE(serve::descriptor_limit_text(limit).find("raised from " + std::to_string(lowered.rlim_cur)),
            std::string::npos);

  TempDirectory dir;
  const serve::StartedChild child = start_shell(dir.path(), "ulimit -Sn; sleep 30");
  std::string output;
  pollfd ready{child.master_fd, POLLIN, 0};
  while (output.find('\n') == std::string::npos && ::poll(&ready, 1, 5000) == 1) {
    char bytes[64];
    const ssize_t n = ::read(child.master_fd, bytes, sizeof bytes);
    if (n <= 0) break;
    output.append(bytes, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(output.substr(0, output.find_first_of("\r\n")), std::to_string(lowered.rlim_cur));
  ::kill(-child.pid, SIGKILL);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  ::close(child.master_fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
