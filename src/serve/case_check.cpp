#include "serve/case_check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <regex>

extern char** environ;

namespace serve {

namespace {

// Everything the child writes on its standard output and error.
bool read_all(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// A summary line: "CASE01.DBA: case 0 part 1 (Acute chest pain): 12 frames, ...".
std::optional<CataloguePart> catalogue_part(const std::string& line) {
  static const std::regex summary(R"(^\S+\.DBA: case (\d{1,5}) part (\d{1,5}) \((.*)\): \d+ frames?, )");
  std::smatch match;
  if (!std::regex_search(line, match, summary)) return std::nullopt;
  return CataloguePart{std::stoi(match[1]), std::stoi(match[2]), match[3]};
}

}  // namespace

std::string checker_beside(const std::string& program) {
  const auto slash = program.rfind('/');
  return (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + "wardround-check";
}

void sort_check_report(const std::string& report, CaseCheck& check) {
  std::vector<std::string>* last = nullptr;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(start, end - start);
    start = end + 1;
    if (line.find(": error: ") != std::string::npos) {
      last = &check.errors;
      last->push_back(line);
    } else if (line.find(": warning: ") != std::string::npos) {
      last = &check.warnings;
      last->push_back(line);
    } else if (line.find(": note: ") != std::string::npos && last && !last->empty()) {
      last->back() += "\n" + line;
    } else {
      last = nullptr;
      if (auto part = catalogue_part(line)) check.parts.push_back(std::move(*part));
    }
  }
}

CaseCheck check_case_set(const std::string& checker, const std::string& cases) {
  CaseCheck check;
  if (::access(checker.c_str(), X_OK) != 0) {
    check.failure = "cannot run " + checker + " to check the case set: " + std::strerror(errno);
    return check;
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    check.failure = std::string("cannot check the case set: ") + std::strerror(errno);
    return check;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  std::string program = checker, directory = cases;
  char* argv[] = {program.data(), directory.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, checker.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    check.failure = "cannot run " + checker + ": " + std::strerror(spawned);
    return check;
  }
  std::string report;
  const bool read = read_all(pipe_fds[0], report);
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // 0: clean or warnings only; 1: errors; anything else: it could not check.
  if (!read || (exit_status != 0 && exit_status != 1)) {
    while (!report.empty() && report.back() == '\n') report.pop_back();
    check.failure = checker + " could not check " + cases + (report.empty() ? std::string() : ":\n" + report);
    return check;
  }
  sort_check_report(report, check);
  check.ran = true;
  if (exit_status == 1 && check.errors.empty()) check.errors.push_back(report);
  return check;
}

}  // namespace serve
