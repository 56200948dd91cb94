#include "serve/child_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "serve/descriptor_limit.h"

namespace serve {

namespace {

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The terminal's modes from its first moment: no key is a signal, an echo
// or line editing (a learner's first key may arrive before the program
// has set its own modes; Ctrl-\ would otherwise kill it); output keeps
// its line ends until the program takes over.
termios first_modes() {
  termios modes{};
  modes.c_iflag = IUTF8;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_cflag = CS8 | CREAD | CLOCAL;
  modes.c_lflag = 0;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  ::cfsetispeed(&modes, B38400);
  ::cfsetospeed(&modes, B38400);
  return modes;
}

}  // namespace

StartedChild start_on_terminal(const ChildLaunch& launch) {
  std::vector<std::string> argv_texts{launch.program};
  argv_texts.insert(argv_texts.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> env_texts = launch.environment;
  const std::vector<char*> argv = c_strings(argv_texts);
  const std::vector<char*> envp = c_strings(env_texts);
  winsize size{};
  size.ws_row = launch.rows;
  size.ws_col = launch.columns;

  const pid_t parent = ::getpid();
  int master = -1;
  termios modes = first_modes();
  const pid_t pid = ::forkpty(&master, nullptr, &modes, &size);
  if (pid < 0) throw std::runtime_error(std::string("cannot start a terminal: ") + std::strerror(errno));
  if (pid == 0) {
    // The child: forkpty made it a session leader on the new terminal.
    // It dies with the server, even one killed outright.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    ::close_range(3, ~0U, 0);  // no socket or other learner's terminal leaks
    restore_descriptor_limit_in_child();
    if (::chdir(launch.directory.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  return StartedChild{pid, master};
}

void signal_group(pid_t leader, int signal) {
  if (leader > 0) ::kill(-leader, signal);
}

}  // namespace serve
