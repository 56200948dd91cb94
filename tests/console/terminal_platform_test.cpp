#include "console/terminal_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "support/temp_directory.h"

namespace console {
namespace {

using testing_support::TempDirectory;

constexpr char enter_screen[] = "\x1b[?1049h";
constexpr char leave_screen[] = "\x1b[?1049l";

TEST(TerminalPlatform, CommandLineIsTheArgumentsJoinedByBlanks) {
  char name[] = "wardround", first[] = "-x", second[] = "again please";
  char* argv[] = {name, first, second, nullptr};
  EXPECT_EQ(join_arguments(3, argv), "-x again please");
  EXPECT_EQ(join_arguments(1, argv), "");
}

TEST(TerminalPlatform, OnlyGnuScreenErasesInTheDefaultColours) {
  struct Case {
    const char *term, *tmux, *sty;
    bool fills;
  };
  const char* tmux = "/tmp/tmux-0/default,1,0";
  const char* sty = "1234.pts-0.host";
  for (const Case& c : {Case{"xterm-256color", nullptr, nullptr, true}, Case{"tmux-256color", tmux, nullptr, true},
                        Case{"screen", tmux, nullptr, true},  // tmux's own TERM
                        Case{"screen.xterm-256color", nullptr, sty, false},
                        Case{"screen", tmux, sty, false},  // GNU screen started in a tmux pane
                        Case{"screen-256color", nullptr, nullptr, false}, Case{nullptr, nullptr, nullptr, true}})
    EXPECT_EQ(erase_fills_background(c.term, c.tmux, c.sty), c.fills)
        << (c.term ? c.term : "(no TERM)") << (c.tmux ? " TMUX" : "") << (c.sty ? " STY" : "");
}

TEST(TerminalPlatform, StandardInputThatIsNoTerminalIsRefused) {
  const int saved = ::dup(0);
  const int null_fd = ::open("/dev/null", O_RDONLY);
  ::dup2(null_fd, 0);
  const bool terminal = stdio_is_terminal();
  ::dup2(saved, 0);
  ::close(saved);
  ::close(null_fd);
  EXPECT_FALSE(terminal);
}

// The platform run in a child process whose standard input and output are
// a pseudo-terminal; the test holds the other side, types into it and
// reads what the program sent. Nothing here touches the test's own
// terminal.
class OnPty : public ::testing::Test {
 protected:
  struct Run {
    std::string output;  // all the program sent to the terminal
    std::string report;  // what the child body reported
    int status = -1;     // exit status, or 128 + signal
  };

  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    set_size(80, 25);
    ASSERT_EQ(::tcgetattr(slave_, &original_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }

  void set_size(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(slave_, TIOCSWINSZ, &size);
  }
  void type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

  // Runs `body` in the child with the terminal as its standard input and
  // output; `report` collects what it wants the test to see. Once the
  // child has taken the terminal, `started` runs (typing keys, say); when
  // the child stops, `on_stop` runs, and the child is continued.
  Run run(const std::function<void(std::string& report)>& body, const std::function<void()>& started = {},
          const std::function<void(pid_t)>& on_stop = {}) {
    int report_pipe[2];
    EXPECT_EQ(::pipe(report_pipe), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report_pipe[0]);
      ::close(master_);  // the test's side: a hangup must reach the child
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      ::alarm(10);  // a hang ends the child instead of the test run
      std::string report;
      try {
        body(report);
      } catch (const ProgramExit& exit) {
        report += "exit " + std::to_string(exit.status);
      } catch (const std::exception& error) {
        report += std::string("exception: ") + error.what();
      }
      [[maybe_unused]] const ssize_t n = ::write(report_pipe[1], report.data(), report.size());
      ::_exit(0);
    }
    ::close(report_pipe[1]);
    Run result;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool was_started = false;
    for (;;) {
      drain(result.output, 20);
      if (!was_started && result.output.find(enter_screen) != std::string::npos) {
        was_started = true;
        if (started) started();
      }
      int status = 0;
      const pid_t done = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
      if (done == pid && WIFSTOPPED(status)) {
        if (on_stop) on_stop(pid);
        ::kill(pid, SIGCONT);
        continue;
      }
      if (done == pid) {
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > give_up) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ADD_FAILURE() << "the child did not end";
        break;
      }
    }
    drain(result.output, 0);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(report_pipe[0], buffer, sizeof buffer)) > 0) result.report.append(buffer, n);
    ::close(report_pipe[0]);
    return result;
  }

  void drain(std::string& output, int timeout_ms) {
    if (master_ < 0) {
      ::poll(nullptr, 0, timeout_ms);
      return;
    }
    pollfd fd{master_, POLLIN, 0};
    while (::poll(&fd, 1, timeout_ms) > 0 && (fd.revents & POLLIN)) {
      char buffer[65536];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, n);
      timeout_ms = 0;
    }
  }

  // The terminal's settings now, compared with those before the run.
  ::testing::AssertionResult settings_restored() {
    termios now;
    ::tcgetattr(slave_, &now);
    if (now.c_iflag == original_.c_iflag && now.c_oflag == original_.c_oflag && now.c_lflag == original_.c_lflag &&
        now.c_cflag == original_.c_cflag && std::equal(std::begin(now.c_cc), std::end(now.c_cc), original_.c_cc)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "terminal settings differ from before: lflag " << std::hex << now.c_lflag
                                         << " was " << original_.c_lflag;
  }

  static ScreenCells hello_screen() {
    ScreenCells cells;
    const std::string text = "HELLO \xda\xc4\xbf";
    for (std::size_t i = 0; i < text.size(); ++i) cells[i] = Cell{static_cast<std::uint8_t>(text[i]), 0x1F};
    return cells;
  }

  // The mode flags the program relies on, as the child sees them.
  static std::string raw_mode_flags() {
    termios now;
    ::tcgetattr(0, &now);
    std::string flags;
    if (now.c_lflag & ICANON) flags += "icanon ";
    if (now.c_lflag & ECHO) flags += "echo ";
    if (now.c_lflag & ISIG) flags += "isig ";
    if (now.c_iflag & IXON) flags += "ixon ";
    if (now.c_iflag & ICRNL) flags += "icrnl ";
    if (now.c_oflag & OPOST) flags += "opost ";
    return flags.empty() ? "raw" : flags;
  }

  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  int master_ = -1, slave_ = -1;
  termios original_{};
};

TEST_F(OnPty, TakesTheTerminalDrawsDecodesKeysAndGivesItBack) {
  const Run run = this->run(
      [](std::string& report) {
        char name[] = "wardround";
        char* argv[] = {name, nullptr};
        TerminalPlatform platform(1, argv);
        report += raw_mode_flags() + "|";
        platform.present(hello_screen());
        platform.present(hello_screen());  // nothing new: nothing sent
        for (int i = 0; i < 6; ++i) report += std::to_string(*platform.next_code(true)) + " ";
        report += platform.next_code(false) ? "more" : "none";
        platform.restore();
        platform.restore();
      },
      [this] { type("\x1b[Ax\x7f\r\x03"); });
  EXPECT_EQ(run.report, "raw|0 72 120 8 13 3 none");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(settings_restored());
  EXPECT_EQ(run.output.find(enter_screen), 0u);
  EXPECT_NE(run.output.find("\x1b[?25l"), std::string::npos) << "cursor hidden";
  EXPECT_EQ(count(run.output, "HELLO \xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90"), 1u) << "drawn once, in UTF-8";
  EXPECT_EQ(count(run.output, leave_screen), 1u) << "restored once";
  EXPECT_NE(run.output.find("\x1b[?25h"), std::string::npos) << "cursor shown";
  EXPECT_EQ(run.output.rfind(leave_screen), run.output.size() - std::string(leave_screen).size());
}

TEST(TerminalPlatform, TheToneSettingChoosesHowTonesAreGiven) {
  EXPECT_EQ(tone_mode_of(nullptr), ToneMode::sound_server);
  EXPECT_EQ(tone_mode_of("auto"), ToneMode::sound_server);
  EXPECT_EQ(tone_mode_of("loud"), ToneMode::sound_server);
  EXPECT_EQ(tone_mode_of("escape"), ToneMode::escape);
  EXPECT_EQ(tone_mode_of("off"), ToneMode::off);
}

// For the browser page: each tone as an escape sequence, and its time
// waited as it lasts. Off, nothing reaches the terminal but the wait.
TEST_F(OnPty, TonesGoToTheTerminalAsEscapeSequencesWhenAskedTo) {
  for (const char* setting : {"escape", "off"}) {
    const Run run = this->run([setting](std::string& report) {
      ::setenv("WARDROUND_TONES", setting, 1);
      char name[] = "wardround";
      char* argv[] = {name, nullptr};
      TerminalPlatform platform(1, argv);
      platform.present(hello_screen());
      const auto start = std::chrono::steady_clock::now();
      platform.tone(440, 3);
      platform.tone(880, 2);
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      report += waited.count() >= 50 ? "waited" : "waited " + std::to_string(waited.count()) + " ms";
    });
    EXPECT_EQ(run.report, "waited") << setting;
    const bool escape = std::string(setting) == "escape";
    EXPECT_EQ(run.output.find(tone_sequence(440, 30) + tone_sequence(880, 20)) != std::string::npos, escape) << setting;
    EXPECT_EQ(tone_sequence(440, 30), "\x1b]7741;440;30\a");
    EXPECT_EQ(run.output.find("\x1b]7741") != std::string::npos, escape) << setting;
  }
}

TEST_F(OnPty, AnEndingSignalEndsTheNextWaitWithItsStatus) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    const Run run = this->run([sig](std::string&) {
      char name[] = "wardround";
      char* argv[] = {name, nullptr};
      TerminalPlatform platform(1, argv);
      platform.present(hello_screen());
      ::kill(::getpid(), sig);
      platform.next_code(true);
    });
    EXPECT_EQ(run.report, "exit " + std::to_string(128 + sig)) << sig;
    EXPECT_TRUE(settings_restored()) << sig;
    EXPECT_EQ(count(run.output, leave_screen), 1u) << sig;
  }
}

TEST_F(OnPty, ACrashGivesTheTerminalBackAndStillCrashes) {
  const Run run = this->run([](std::string&) {
    char name[] = "wardround";
    char* argv[] = {name, nullptr};
    TerminalPlatform platform(1, argv);
    platform.present(hello_screen());
    ::raise(SIGSEGV);
  });
  EXPECT_EQ(run.status, 128 + SIGSEGV);
  EXPECT_TRUE(settings_restored());
  EXPECT_NE(run.output.find(leave_screen), std::string::npos);
}

// Recurses until the stack runs out: each call keeps a page of its own.
[[gnu::noinline]] int overflow_stack(int depth) {
  volatile char frame[4096];
  frame[0] = 1;
  if (frame[0] == 2) return 0;  // never, but a volatile read the compiler cannot see through
  return overflow_stack(depth + 1) + frame[0];
}

TEST_F(OnPty, AStackOverflowGivesTheTerminalBackAndStillCrashes) {
  const Run run = this->run([](std::string&) {
    char name[] = "wardround";
    char* argv[] = {name, nullptr};
    TerminalPlatform platform(1, argv);
    platform.present(hello_screen());
    overflow_stack(0);
  });
  EXPECT_EQ(run.status, 128 + SIGSEGV);
  EXPECT_TRUE(settings_restored());
  EXPECT_NE(run.output.find(leave_screen), std::string::npos);
}

TEST_F(OnPty, ATerminalThatGoesAwayEndsTheProgram) {
  const Run run = this->run(
      [](std::string&) {
        char name[] = "wardround";
        char* argv[] = {name, nullptr};
        TerminalPlatform platform(1, argv);
        platform.next_code(true);
      },
      [this] {
        ::close(master_);
        master_ = -1;
      });
  EXPECT_EQ(run.report, "exit 129");
}

TEST_F(OnPty, AStopFromOutsideGivesTheTerminalBackUntilContinued) {
  bool restored_while_stopped = false;
  const Run run = this->run(
      [](std::string& report) {
        char name[] = "wardround";
        char* argv[] = {name, nullptr};
        TerminalPlatform platform(1, argv);
        platform.present(hello_screen());
        ::kill(::getpid(), SIGTSTP);
        platform.next_code(false);  // notices the continue
        report += raw_mode_flags();
      },
      {}, [&](pid_t) { restored_while_stopped = settings_restored(); });
  EXPECT_TRUE(restored_while_stopped);
  EXPECT_EQ(run.report, "raw");
  EXPECT_EQ(count(run.output, "HELLO"), 2u) << "drawn again after the continue";
  EXPECT_EQ(count(run.output, enter_screen), 2u);
}

TEST_F(OnPty, ATooSmallTerminalAsksToBeEnlargedAndIsRedrawnWhenItIs) {
  set_size(60, 20);
  const Run run = this->run(
      [this](std::string& report) {
        char name[] = "wardround";
        char* argv[] = {name, nullptr};
        TerminalPlatform platform(1, argv);
        platform.present(hello_screen());
        pollfd typed{0, POLLIN, 0};
        ::poll(&typed, 1, 5000);
        report += platform.next_code(false) ? "key " : "no key ";  // typed blind: dropped
        set_size(100, 30);
        ::kill(::getpid(), SIGWINCH);
        platform.next_code(false);
      },
      [this] { type("a"); });
  EXPECT_EQ(run.report, "no key ");
  const std::size_t request = run.output.find("Please enlarge the terminal");
  ASSERT_NE(request, std::string::npos);
  EXPECT_NE(run.output.find("60 x"), std::string::npos) << "the size it has now";
  EXPECT_NE(run.output.find("HELLO", request), std::string::npos);
  EXPECT_EQ(count(run.output, "HELLO"), 1u) << "nothing drawn while too small";
}

// Most terminals open at 80 x 24: asked once to grow, and given their size
// back at the end; where they stay small, q, Esc and Ctrl-C end the program
// from the request, with status 0.
TEST_F(OnPty, AtTheRequestToEnlargeQEscapeAndCtrlCEndTheProgram) {
  for (const char* key : {"q", "\x1b", "\x03"}) {
    set_size(80, 24);
    const Run run = this->run(
        [](std::string&) {
          char name[] = "wardround";
          char* argv[] = {name, nullptr};
          TerminalPlatform platform(1, argv);
          platform.present(hello_screen());
          platform.sleep_hundredths(1000);  // during a timed wait, as at a key prompt
        },
        [this, key] { type(key); });
    EXPECT_EQ(run.report, "exit 0") << int(key[0]);
    EXPECT_TRUE(settings_restored()) << int(key[0]);
    EXPECT_NE(run.output.find("Press q, Esc or Ctrl-C to end wardround."), std::string::npos) << int(key[0]);
    EXPECT_EQ(count(run.output, "\x1b[8;25;80t"), 1u) << "asked to grow once";
    EXPECT_EQ(run.output.rfind("\x1b[8;24;80t"), run.output.size() - 10) << "its old size back, at the very end";
    EXPECT_EQ(count(run.output, "HELLO"), 0u);
  }
}

TEST_F(OnPty, RunsCommandsWithTheTerminalInItsNormalMode) {
  TempDirectory dir;
  dir.write("textedit", "#!/bin/sh\nstty -a > mode.txt\necho ran > ran.txt\n");
  ::chmod(dir.file("textedit").c_str(), 0755);
  const Run run = this->run(
      [&dir](std::string& report) {
        if (::chdir(dir.path().c_str()) != 0) report += "no chdir ";
        char name[] = "wardround";
        char* argv[] = {name, nullptr};
        TerminalPlatform platform(1, argv);
        platform.present(hello_screen());
        report += std::to_string(platform.run_command("TEXTEDIT")) + " ";
        platform.present(hello_screen());
        report += std::to_string(platform.run_command("exit 3")) + " ";  // waits for the k
        platform.present(hello_screen());
        report += raw_mode_flags() + " ";
        report += platform.next_code(false) ? "key" : "no key";
      },
      [this] { type("k"); });
  EXPECT_EQ(run.report, "0 3 raw no key");
  EXPECT_EQ(dir.read("ran.txt"), "ran\n") << "the program of the current directory ran, found in any case";
  EXPECT_NE(dir.read("mode.txt").find(" icanon"), std::string::npos) << dir.read("mode.txt");
  EXPECT_EQ(count(run.output, "Press any key to return to wardround."), 1u) << "only after the failed command";
  EXPECT_EQ(count(run.output, "HELLO"), 3u) << "the whole screen redrawn after each command";
  EXPECT_TRUE(settings_restored());
}

// With a case directory of its own (--cases), files are read from it but
// INSTALL.DBA stays in the current directory, and the editors run in the
// case directory with the checker beside the program offered to them.
// Told to start no other program (--no-editors), it starts none.
TEST_F(OnPty, TheCaseDirectoryHoldsTheCasesAndTheEditorsRunThere) {
  TempDirectory cases, learner;
  cases.write("MEDCASE.DBA", "catalogue");
  cases.write("INSTALL.DBA", "not the learner's");
  learner.write("INSTALL.DBA", "the learner's");
  cases.write("TEXTEDIT", "#!/bin/sh\npwd > where.txt\necho \"$WARDROUND_CHECK\" > checker.txt\n");
  ::chmod(cases.file("TEXTEDIT").c_str(), 0755);
  for (const bool editors : {false, true}) {
    const Run run = this->run([&](std::string& report) {
      if (::chdir(learner.path().c_str()) != 0) report += "no chdir ";
      ::unsetenv("WARDROUND_CHECK");
      TerminalSettings settings{"", cases.path(), {"INSTALL.DBA"}, editors};
      TerminalPlatform platform(settings);
      std::string data, error;
      platform.read_file("medcase.dba", data, error);
      report += data + "|";
      platform.read_file("INSTALL.DBA", data, error);
      report += data + "|";
      report += platform.program_exists("TEXTEDIT") ? "editor|" : "no editor|";
      report += std::to_string(platform.run_command("TEXTEDIT"));
    });
    EXPECT_EQ(run.report, editors ? "catalogue|the learner's|editor|0" : "catalogue|the learner's|editor|-1");
    EXPECT_EQ(std::filesystem::exists(cases.file("where.txt")), editors) << "the editor ran";
  }
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::string program(self, static_cast<std::size_t>(n));
  EXPECT_EQ(cases.read("where.txt"), cases.path() + "\n");
  EXPECT_EQ(cases.read("checker.txt"), program.substr(0, program.rfind('/') + 1) + "wardround-check\n");
  EXPECT_FALSE(std::filesystem::exists(learner.file("where.txt")));
}

}  // namespace
}  // namespace console
