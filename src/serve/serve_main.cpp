// wardround-serve: plays the cases for learners in their browsers.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "serve/new_password.h"
#include "serve/options.h"
#include "serve/server.h"
#include "serve/teacher_password.h"

namespace {

// One line of standard input, without echo at a terminal.
std::optional<std::string> read_secret(const char* prompt, bool terminal) {
  termios saved{};
  if (terminal) {
    std::fputs(prompt, stderr);
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
  }
  if (!got) return std::nullopt;
  return line;
}

// --hash-password: the hash of a new password, for --teacher-password-file.
// At a terminal it is asked twice, so that a slip of the finger is not
// kept; from a pipe it is read once.
int hash_password() {
  const bool terminal = ::isatty(STDIN_FILENO);
  const auto password = read_secret("Teacher's password: ", terminal);
  std::optional<std::string> again;
  if (terminal && password && !password->empty())
    again = read_secret("The same password again: ", terminal).value_or("");
  if (const auto problem = serve::new_password_problem(password.value_or(""), again)) {
    std::fprintf(stderr, "wardround-serve: %s\n", problem->c_str());
    return 2;
  }
  const auto hash = serve::hash_teacher_password(*password);
  if (!hash) {
    std::fputs("wardround-serve: cannot hash the password\n", stderr);
    return 1;
  }
  std::printf("%s\n", hash->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--hash-password") return hash_password();
  const serve::Parsed parsed = serve::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fputs(parsed.message.c_str(), parsed.exit_status == 0 ? stdout : stderr);
    return parsed.exit_status;
  }
  try {
    return serve::run_server(*parsed.options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wardround-serve: %s\n", error.what());
    return 1;
  }
}
