// Runs a command several times and reports its wall time (median, from
// fork to exit) and its peak resident memory (largest of the runs):
//   bench_measure RUNS COMMAND [ARGS...]
// prints "MEDIAN_MS MIN_MS PEAK_RSS_KB". Standard output of the command is
// discarded; a run that fails ends the measurement.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double now_ms() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: bench_measure RUNS COMMAND [ARGS...]\n", stderr);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<double> times;
  long peak_kb = 0;
  for (int run = 0; run < runs; ++run) {
    const double start = now_ms();
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execvp(argv[2], argv + 2);
      std::perror(argv[2]);
      ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "bench_measure: %s failed\n", argv[2]);
      return 1;
    }
    times.push_back(now_ms() - start);
    peak_kb = std::max(peak_kb, usage.ru_maxrss);
  }
  std::sort(times.begin(), times.end());
  std::printf("%.2f %.2f %ld\n", times[times.size() / 2], times.front(), peak_kb);
  return 0;
}
