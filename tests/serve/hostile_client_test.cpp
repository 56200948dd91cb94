// What one hostile or unlucky client meets: limits per address on
// sign-ins and class codes, a Host that must name this server, the
// request fields read from any bytes, a learner's first key that is a
// signal key, and a full disk while a learner is added.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../fuzz/serve_input_check.h"
#include "serve/address_limits.h"
#include "serve/child_terminal.h"
#include "serve/learners.h"
#include "serve/request_fields.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;
using namespace std::chrono_literals;

TEST(AddressLimit, GivesABurstThenRefillsAtItsRate) {
  serve::AddressLimit limit(6, 3);  // one try every ten seconds, three at once
  const auto t0 = serve::Clock::time_point{} + 1000s;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.take("10.0.0.1", t0)) << i;
  EXPECT_FALSE(limit.take("10.0.0.1", t0));
  EXPECT_EQ(limit.wait_seconds("10.0.0.1", t0), 10);
  EXPECT_TRUE(limit.take("10.0.0.2", t0)) << "another address has its own tries";
  EXPECT_FALSE(limit.take("10.0.0.1", t0 + 9s));
  EXPECT_TRUE(limit.take("10.0.0.1", t0 + 10s));
  EXPECT_FALSE(limit.take("10.0.0.1", t0 + 10s));
  EXPECT_EQ(limit.wait_seconds("10.0.0.1", t0 + 15s), 5);
  // Refused tries take nothing: waiting long enough always helps.
  for (int i = 0; i < 100; ++i) limit.take("10.0.0.1", t0 + 11s);
  EXPECT_TRUE(limit.take("10.0.0.1", t0 + 20s));
}

TEST(AddressLimit, KeepsABoundedTableAndCountsIpv6ByItsPrefix) {
  serve::AddressLimit limit(1, 1, 100);
  const auto t0 = serve::Clock::time_point{} + 1000s;
  for (int i = 0; i < 10000; ++i) limit.take("client-" + std::to_string(i), t0 + std::chrono::milliseconds(i));
  EXPECT_LE(limit.addresses(), 100u);
  EXPECT_FALSE(limit.take("client-9999", t0 + 10s)) << "the newest addresses are kept";

  namespace ip = boost::asio::ip;
  EXPECT_EQ(serve::address_key(ip::make_address("2001:db8:1:2::1")),
            serve::address_key(ip::make_address("2001:db8:1:2:ffff::9")));
  EXPECT_NE(serve::address_key(ip::make_address("2001:db8:1:2::1")),
            serve::address_key(ip::make_address("2001:db8:1:3::1")));
  EXPECT_EQ(serve::address_key(ip::make_address("::ffff:192.0.2.7")), "192.0.2.7");
  EXPECT_EQ(serve::address_key(ip::make_address("192.0.2.7")), "192.0.2.7");
}

TEST(RequestFields, HostMustNameThisServer) {
  const std::vector<std::string> names{"class.example.org", "Ward.Example.net:8443"};
  const struct {
    const char* host;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:8080", true},
      {"127.0.0.1", true},
      {"[::1]:8080", true},
      {"192.0.2.7:80", true},
      {"localhost:8080", true},
      {"LOCALHOST", true},
      {"class.example.org", true},
      {"CLASS.example.org:443", true},
      {"ward.example.net", true},
      {"evil.example:8080", false},
      {"127.0.0.1.evil.example", false},
      {"class.example.org.evil", false},
      {"", false},
      {":8080", false},
      {"[::1", false},
      {"0x7f.1:8080", false},
  };
  for (const auto& c : cases) EXPECT_EQ(serve::host_allowed(c.host, names), c.allowed) << c.host;
}

TEST(RequestFields, FormFieldsAndCookiesFromAnyBytes) {
  EXPECT_EQ(serve::form_field("name=Ann+Smith&code=ward7", "name"), "Ann Smith");
  EXPECT_EQ(serve::form_field("name=Ann+Smith&code=ward7", "code"), "ward7");
  EXPECT_EQ(serve::form_field("name=%41%6e%6E&x", "name"), "Ann");
  EXPECT_EQ(serve::form_field("name=%4", "name"), "%4");
  EXPECT_EQ(serve::form_field("name=%zz%", "name"), "%zz%");
  EXPECT_EQ(serve::form_field("named=x&name", "name"), "");
  EXPECT_EQ(serve::form_field("", "name"), "");
  EXPECT_EQ(serve::form_field("&&&=&", "name"), "");
  EXPECT_EQ(serve::cookie_in_header("a=1; wardround_session=abc; b=2", "wardround_session"), "abc");
  EXPECT_EQ(serve::cookie_in_header("xwardround_session=evil; wardround_session=ok", "wardround_session"), "ok");
  EXPECT_EQ(serve::cookie_in_header("wardround_session=", "wardround_session"), "");
  EXPECT_EQ(serve::cookie_in_header("", "wardround_session"), "");
  EXPECT_EQ(serve::authority_of("https://class.example.org:8443"), "class.example.org:8443");
  EXPECT_EQ(serve::authority_of("null"), "");
}

// The seeds of the server's fuzz target, and any input it once failed on,
// pass its check.
TEST(RequestFields, TheFuzzTargetsSeedsPassItsCheck) {
  std::size_t inputs = 0;
  for (const char* dir : {"fuzz/corpus/serve_input", "tests/regressions/serve_input"}) {
    const std::filesystem::path path = std::filesystem::path(WARDROUND_TESTS_DIR) / ".." / dir;
    if (!std::filesystem::is_directory(path)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(fuzz_checks::check_serve_input(input), "") << entry.path();
      ++inputs;
    }
  }
  EXPECT_GE(inputs, 3u);
}

// Everything the child writes until `marker` shows or it closes.
std::string read_until(int fd, const std::string& marker) {
  std::string seen;
  char buffer[4096];
  while (seen.find(marker) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return seen;
}

// Ctrl-\, Ctrl-C and Ctrl-Z as the first keys, before the program has set
// any terminal mode of its own, reach it as bytes: none is a signal.
TEST(ChildTerminal, SignalKeysBeforeTheProgramSetsItsModesAreOnlyKeys) {
  serve::ChildLaunch launch;
  launch.program = "/bin/sh";
  launch.args = {"-c", "echo ready; IFS= read -r line; printf 'got:%s:end' \"$line\" | od -An -c | tr -s ' '"};
  launch.directory = "/";
  launch.environment = {"PATH=/usr/bin:/bin", "LANG=C"};
  const serve::StartedChild child = serve::start_on_terminal(launch);
  ASSERT_NE(read_until(child.master_fd, "ready").find("ready"), std::string::npos);
  const std::string keys = "\x1c\x03\x1ax\n";
  ASSERT_EQ(::write(child.master_fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  const std::string answer = read_until(child.master_fd, "d\r\n");
  EXPECT_NE(answer.find("034 003 032 x"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("^\\"), std::string::npos) << "the keys were echoed: " << answer;
  int status = 0;
  ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  ::close(child.master_fd);
}

// A disk that fills while a learner is added leaves the index as it was:
// every learner known keeps their directory.
TEST(LearnerDirectories, AFullDiskNeverCorruptsTheIndex) {
  TempDirectory data;
  std::filesystem::path ann;
  {
    serve::LearnerDirectories learners(data.path());
    ann = learners.directory_of("Ann");
    learners.directory_of("Bob");
  }
  const std::string before = data.read("learners.txt");
  {
    serve::LearnerDirectories learners(data.path());
    // No file may grow past a few bytes more than the index holds now.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = before.size() + 10;
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(learners.directory_of("Carol Longname-Smith"), std::runtime_error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
  }
  EXPECT_EQ(data.read("learners.txt"), before);
  EXPECT_FALSE(std::filesystem::exists(data.file("learners.txt.new")));
  serve::LearnerDirectories restarted(data.path());
  EXPECT_EQ(restarted.directory_of("Ann"), ann);
  const auto carol = restarted.directory_of("Carol Longname-Smith");
  EXPECT_NE(carol, ann);
  serve::LearnerDirectories again(data.path());
  EXPECT_EQ(again.directory_of("Carol Longname-Smith"), carol);
  EXPECT_EQ(again.directory_of("Ann"), ann);
}

// An index with a broken line (from an older server on a full disk) keeps
// every whole line and drops only the broken one.
TEST(LearnerDirectories, ABrokenLineOfTheIndexIsNoLearner) {
  TempDirectory data;
  data.write("learners.txt",
             "learner-0123456789abcdef Ann\nlearner-01234 Bo\nlearner-fedcba9876543210 Cy\ngarbage\n"
             "learner-aaaaaaaaaaaaaaaa \n");
  serve::LearnerDirectories learners(data.path());
  EXPECT_EQ(learners.id_of("Ann"), "learner-0123456789abcdef");
  EXPECT_EQ(learners.id_of("Cy"), "learner-fedcba9876543210");
  EXPECT_EQ(learners.id_of("Bo"), "");
  EXPECT_EQ(learners.id_of(""), "");
}

}  // namespace
