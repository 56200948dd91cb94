// Start-up time as a user sees it: the program runs on a terminal (a
// pseudo-terminal of 80 x 25) in a case-set directory, and the time runs
// from just before exec to the arrival of the last byte of its first frame
// (the write that clears the screen and draws; the terminal set-up before
// it does not count). The first frame is over when nothing more arrives
// for a while: the title then waits for seconds.
//   bench_first_frame RUNS DIRECTORY PROGRAM
// prints "MEDIAN_MS MIN_MS FRAME_BYTES".
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

double now_ms() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

constexpr int quiet_ms = 200;     // no byte for this long: the frame is complete
constexpr int give_up_ms = 5000;  // no frame at all by then: the run failed

struct Run {
  double first_frame_ms = -1;
  std::size_t frame_bytes = 0;
};

Run run_once(const char* dir, const char* program) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const double start = now_ms();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (::chdir(dir) != 0) ::_exit(127);
    ::setenv("TERM", "xterm-256color", 1);
    ::unsetenv("TMUX");
    ::unsetenv("STY");
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Run result;
  if (pid < 0) return result;
  std::string received;
  std::size_t frame_start = std::string::npos;
  double last_arrival = 0;
  for (;;) {
    const bool in_frame = frame_start != std::string::npos;
    pollfd fd{master, POLLIN, 0};
    const int ready = ::poll(&fd, 1, in_frame ? quiet_ms : give_up_ms);
    if (ready <= 0) break;
    char buffer[8192];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    const double arrival = now_ms();
    received.append(buffer, static_cast<std::size_t>(n));
    if (!in_frame) frame_start = received.find("\x1b[2J");
    if (frame_start != std::string::npos) last_arrival = arrival;
  }
  if (frame_start != std::string::npos) {
    result.first_frame_ms = last_arrival - start;
    result.frame_bytes = received.size() - frame_start;
  }
  ::kill(pid, SIGTERM);
  // Read away what the program writes while it gives the terminal back.
  for (pollfd fd{master, POLLIN, 0}; ::poll(&fd, 1, 500) > 0;) {
    char buffer[8192];
    if (::read(master, buffer, sizeof buffer) <= 0) break;
  }
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: bench_first_frame RUNS DIRECTORY PROGRAM\n", stderr);
    return 2;
  }
  // The program is started after the change of directory.
  char* program = ::realpath(argv[3], nullptr);
  if (!program) {
    std::perror(argv[3]);
    return 1;
  }
  std::vector<double> times;
  std::size_t bytes = 0;
  for (int i = 0; i < std::atoi(argv[1]); ++i) {
    const Run run = run_once(argv[2], program);
    if (run.first_frame_ms < 0) {
      std::fputs("bench_first_frame: the program showed no frame\n", stderr);
      return 1;
    }
    times.push_back(run.first_frame_ms);
    if (std::getenv("BENCH_VERBOSE")) std::fprintf(stderr, "%.2f ", run.first_frame_ms);
    bytes = run.frame_bytes;
  }
  std::sort(times.begin(), times.end());
  std::printf("%.2f %.2f %zu\n", times[times.size() / 2], times.front(), bytes);
  return 0;
}
