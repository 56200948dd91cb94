#include "console/terminal_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/fatal_error.h"
#include "console/child_process.h"
#include "console/local_files.h"
#include "console/posix_io.h"
#include "console/printer_output.h"

namespace console {

namespace {

constexpr int input_fd = 0;
constexpr int output_fd = 1;
// Ends the program with the status of a hangup when the terminal is gone.
constexpr int terminal_gone_status = 128 + SIGHUP;

// Alternate screen, cursor off, no wrapping at the right edge, default
// colours; and the way back. Written as they stand by the crash handler.
constexpr char enter_bytes[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m";
constexpr char leave_bytes[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char clear_bytes[] = "\x1b[0m\x1b[H\x1b[2J";

// State shared with the signal handlers.
volatile sig_atomic_t ending_signal = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t terminal_taken = 0;  // raw mode is on: a crash must undo it
int wake_pipe[2] = {-1, -1};
termios saved_settings;
bool platform_exists = false;

// Every signal whose default action ends the process is caught, so that
// the terminal is given back first. These end the program at the next
// safe point: any wait (a key, a delay, a printer command) is woken.
// The real-time signals join them (their numbers are known only at run
// time).
constexpr int ending_signals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGPROF, SIGVTALRM, SIGIO,   SIGPWR,  SIGSTKFLT};
// These end it at once from the handler: the program cannot go on
// (faults, a failed assertion, a bad system call, the CPU time limit).
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP, SIGXCPU};
// Ignored: a write into a pipe whose reader has gone, or past the file
// size limit, fails with an error (EPIPE, EFBIG) that the writer reports.
constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};
constexpr int other_signals[] = {SIGCONT, SIGWINCH, SIGTSTP};
struct sigaction previous_actions[NSIG];
// The crash handler runs on a stack of its own, so that a stack overflow
// (a fault with no stack left to run a handler on) still gives the
// terminal back.
alignas(16) char crash_stack[64 * 1024];
stack_t previous_stack;

template <class Action>
void for_each_ending_signal(Action action) {
  for (const int sig : ending_signals) action(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) action(sig);
}

bool ending() { return ending_signal != 0; }

// Settings given back after the output drains; when an ending signal
// interrupts that wait (a terminal that takes no output), at once.
void restore_settings(const termios& settings) {
  int when = ending() ? TCSANOW : TCSADRAIN;
  while (::tcsetattr(input_fd, when, &settings) != 0 && errno == EINTR) when = TCSANOW;
}

void wake() {
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
}

// Only async-signal-safe calls from here on to the end of the handlers.
void give_terminal_back_from_handler() {
  if (!terminal_taken) return;
  [[maybe_unused]] const ssize_t n = ::write(output_fd, leave_bytes, sizeof leave_bytes - 1);
  restore_settings(saved_settings);
}

void on_signal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGWINCH) {
    resized = 1;
  } else if (sig == SIGCONT) {
    continued = 1;
  } else if (ending_signal == 0) {
    ending_signal = sig;
  }
  wake();
  errno = saved_errno;
}

void on_crash(int sig) {
  give_terminal_back_from_handler();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// A stop from outside (kill -TSTP): the terminal is given back while the
// program is stopped; SIGCONT brings raw mode and the screen back.
void on_stop(int) {
  const int saved_errno = errno;
  give_terminal_back_from_handler();
  ::kill(::getpid(), SIGSTOP);
  errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(sig, &action, &previous_actions[sig]);
}

void install_handlers() {
  // No SA_RESTART: a system call blocked when an ending signal comes
  // returns, so the program can end from it.
  for_each_ending_signal([](int sig) { install(sig, on_signal, 0); });
  stack_t stack{};
  stack.ss_sp = crash_stack;
  stack.ss_size = sizeof crash_stack;
  ::sigaltstack(&stack, &previous_stack);
  for (const int sig : crash_signals) install(sig, on_crash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  for (const int sig : ignored_signals) install(sig, SIG_IGN, 0);
  install(SIGCONT, on_signal, SA_RESTART);
  install(SIGWINCH, on_signal, SA_RESTART);
  install(SIGTSTP, on_stop, SA_RESTART);
}

void uninstall_handlers() {
  const auto uninstall = [](int sig) { ::sigaction(sig, &previous_actions[sig], nullptr); };
  for_each_ending_signal(uninstall);
  for (const int sig : crash_signals) uninstall(sig);
  for (const int sig : ignored_signals) uninstall(sig);
  for (const int sig : other_signals) uninstall(sig);
  ::sigaltstack(&previous_stack, nullptr);
}

// Sets a signal's action for a while (the time a command runs).
class SignalAction {
 public:
  SignalAction(int sig, void (*handler)(int)) : sig_(sig) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, &previous_);
  }
  ~SignalAction() { ::sigaction(sig_, &previous_, nullptr); }
  SignalAction(const SignalAction&) = delete;
  SignalAction& operator=(const SignalAction&) = delete;

 private:
  int sig_;
  struct sigaction previous_ {};
};

std::int64_t now_us() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::int64_t now_ms() { return now_us() / 1000; }

// The whole of `data` in as few writes as the terminal takes (one, as a
// rule).
// A write the terminal does not take (it stopped reading) is given up when
// an ending signal interrupts it.
bool write_to_terminal(const std::string& data) { return write_all(output_fd, data, ending); }

// The terminal takes output within a tenth of a second.
bool output_ready() {
  pollfd out{output_fd, POLLOUT, 0};
  return ::poll(&out, 1, 100) == 1 && (out.revents & POLLOUT);
}

// How the program ends when the terminal takes no more output.
ProgramExit output_refused() { return ProgramExit{ending() ? 128 + ending_signal : terminal_gone_status}; }

void drain_wake_pipe() {
  char buffer[64];
  while (::read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

// The request shown while the terminal is too small, broken into lines
// that fit its width.
// A paragraph broken into lines that fit the width, at blanks.
std::string wrapped(const std::string& text, std::size_t width) {
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\r\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line;
}

std::string enlarge_request(int columns, int rows) {
  const std::size_t width = columns > 10 ? static_cast<std::size_t>(columns) : 10;
  return wrapped("Please enlarge the terminal to at least 80 x 25 (it is " + std::to_string(columns) + " x " +
                     std::to_string(rows) + " now).",
                 width) +
         "\r\n\r\n" + wrapped("Press q, Esc or Ctrl-C to end wardround.", width);
}

// FACTEDIT checks what it edited with $WARDROUND_CHECK: unless the user
// chose one, that is the wardround-check installed beside this program.
void offer_checker_to_children() {
  if (std::getenv("WARDROUND_CHECK")) return;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  std::string path(self, static_cast<std::size_t>(n));
  path = path.substr(0, path.rfind('/') + 1) + "wardround-check";
  if (::access(path.c_str(), X_OK) == 0) ::setenv("WARDROUND_CHECK", path.c_str(), 0);
}

}  // namespace

// GNU screen erases in the default colours (its "bce" is off), so blanks
// are written there; tmux and the terminals themselves erase in colour.
// GNU screen is asked first: started inside tmux it inherits TMUX.
bool erase_fills_background(const char* term, const char* tmux, const char* sty) {
  if (sty) return false;
  if (tmux) return true;
  return !(term && std::strncmp(term, "screen", 6) == 0);
}

bool stdio_is_terminal() { return ::isatty(input_fd) == 1 && ::isatty(output_fd) == 1; }

std::string join_arguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

TerminalPlatform::TerminalPlatform(int argc, char** argv)
    : TerminalPlatform(TerminalSettings{join_arguments(argc, argv), ".", {}, true}) {}

TerminalPlatform::TerminalPlatform(TerminalSettings settings) : settings_(std::move(settings)) {
  if (platform_exists) throw base::FatalError(base::err_terminal, "the terminal is already in use");
  if (::tcgetattr(input_fd, &saved_) != 0) {
    throw base::FatalError(base::err_terminal,
                           std::string("cannot read the terminal settings: ") + std::strerror(errno));
  }
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw base::FatalError(base::err_terminal, std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  platform_exists = true;
  saved_settings = saved_;
  ending_signal = 0;
  resized = 0;
  continued = 0;
  tone_mode_ = tone_mode_of(std::getenv("WARDROUND_TONES"));
  events_ = events_wanted(std::getenv("WARDROUND_EVENTS"));
  render_options_.erase_fills_background =
      erase_fills_background(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY"));
  install_handlers();
  enter_screen();
}

TerminalPlatform::~TerminalPlatform() {
  restore();
  uninstall_handlers();
  ::close(wake_pipe[0]);
  ::close(wake_pipe[1]);
  wake_pipe[0] = wake_pipe[1] = -1;
  platform_exists = false;
}

void TerminalPlatform::restore() {
  if (!active_) return;
  leave_screen();
  // The size the terminal had before it was asked to grow.
  if (grown_from_) {
    write_to_terminal("\x1b[8;" + std::to_string(grown_from_->second) + ";" + std::to_string(grown_from_->first) + "t");
    grown_from_.reset();
  }
}

void TerminalPlatform::set_raw_mode() {
  termios raw = saved_;
  // No echo, no line editing, no signals or flow control from keys, Enter
  // as 13, all eight bits; output exactly as written (a line feed only
  // moves down, which the renderer relies on).
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(input_fd, TCSANOW, &raw);
}

void TerminalPlatform::enter_screen() {
  set_raw_mode();
  write_to_terminal(enter_bytes);
  active_ = true;
  terminal_taken = 1;
  decoder_.reset();
  screen_known_ = false;
  check_size();
}

void TerminalPlatform::leave_screen() {
  terminal_taken = 0;
  active_ = false;
  // Ending on a signal, a terminal that takes no output is not waited for.
  if (!ending() || output_ready()) write_to_terminal(leave_bytes);
  restore_settings(saved_);
}

void TerminalPlatform::check_size() {
  winsize size{};
  if (::ioctl(output_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  }
  too_small_ = columns_ < screen_cols || rows_ < screen_rows;
  screen_known_ = false;  // a resized terminal may have moved or dropped what it showed
  if (too_small_ && !asked_to_grow_) {
    // Once: terminals that take window operations (xterm and others) grow.
    asked_to_grow_ = true;
    grown_from_ = std::pair{columns_, rows_};
    write_to_terminal("\x1b[8;" + std::to_string(screen_rows) + ";" + std::to_string(screen_cols) + "t");
  }
  if (too_small_) show_enlarge_request();
}

void TerminalPlatform::show_enlarge_request() {
  write_to_terminal(clear_bytes + enlarge_request(columns_, rows_));
  pen_ = {};
}

void TerminalPlatform::handle_signals(bool may_end) {
  drain_wake_pipe();
  if (continued) {
    continued = 0;
    if (active_) enter_screen();
  }
  if (resized) {
    resized = 0;
    if (active_) check_size();
  }
  if (active_) refresh();
  if (may_end && ending_signal != 0) throw ProgramExit{128 + ending_signal};
}

void TerminalPlatform::refresh() {
  if (!have_latest_ || too_small_) return;
  // Drawn from nothing, the frame clears the whole terminal first, and so
  // the rest of a larger one.
  if (!screen_known_) pen_ = {};
  const std::string bytes = render_frame(screen_known_ ? &shown_ : nullptr, latest_, pen_, render_options_);
  if (!bytes.empty() && !write_to_terminal(bytes)) throw output_refused();
  shown_ = latest_;
  screen_known_ = true;
}

void TerminalPlatform::present(const ScreenCells& cells) {
  latest_ = cells;
  have_latest_ = true;
  handle_signals(false);
}

void TerminalPlatform::read_input() {
  char buffer[4096];
  const ssize_t n = ::read(input_fd, buffer, sizeof buffer);
  if (n == 0) throw ProgramExit{terminal_gone_status};
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    throw ProgramExit{terminal_gone_status};
  }
  take_codes(decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), now_ms()));
}

void TerminalPlatform::take_codes(const std::string& codes) {
  if (!too_small_) {
    codes_.insert(codes_.end(), codes.begin(), codes.end());
    return;
  }
  // Keys typed while the enlarge request hides the screen were typed blind,
  // except those that end the program from there.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == '\0') {
      ++i;  // a key of two codes
      continue;
    }
    if (codes[i] == 'q' || codes[i] == 'Q' || codes[i] == '\x1b' || codes[i] == '\x03') throw ProgramExit{0};
  }
}

void TerminalPlatform::wait_for_input(int timeout_ms) {
  pollfd fds[2] = {{input_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  if (ready <= 0) return;  // timed out or interrupted: the caller looks again
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_input();
  if (fds[0].revents & POLLNVAL) throw ProgramExit{terminal_gone_status};
}

std::optional<std::uint8_t> TerminalPlatform::next_code(bool wait) {
  for (;;) {
    handle_signals(true);
    if (codes_.empty()) {
      take_codes(decoder_.settle(now_ms()));
    }
    if (!codes_.empty()) {
      const std::uint8_t code = codes_.front();
      codes_.pop_front();
      return code;
    }
    int timeout = -1;  // at a key prompt: no wake-ups but keys and signals
    if (!wait) {
      timeout = 0;
    } else if (const auto deadline = decoder_.deadline()) {
      timeout = static_cast<int>(std::max<std::int64_t>(0, *deadline - now_ms()));
    }
    wait_for_input(timeout);
    if (!wait) {
      handle_signals(true);
      take_codes(decoder_.settle(now_ms()));
      if (codes_.empty()) return std::nullopt;
    }
  }
}

TimeOfDay TerminalPlatform::time_of_day() {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
}

std::int64_t TerminalPlatform::calendar_seconds() {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

void TerminalPlatform::sleep_hundredths(int hundredths) {
  sleep_until(now_ms() + static_cast<std::int64_t>(hundredths) * 10);
}

void TerminalPlatform::sleep_until(std::int64_t end) {
  for (;;) {
    handle_signals(true);
    const std::int64_t left = end - now_ms();
    if (left <= 0) return;
    // Keys typed meanwhile are read and kept, with the time they came; a
    // lone Escape is known as such once its pause has passed.
    std::int64_t timeout = left;
    if (const auto deadline = decoder_.deadline()) timeout = std::clamp<std::int64_t>(*deadline - now_ms(), 0, left);
    wait_for_input(static_cast<int>(timeout));
    take_codes(decoder_.settle(now_ms()));
  }
}

ToneMode tone_mode_of(const char* setting) {
  const std::string value = setting ? setting : "";
  if (value == "escape") return ToneMode::escape;
  if (value == "off") return ToneMode::off;
  return ToneMode::sound_server;
}

std::string tone_sequence(int frequency, int milliseconds) {
  return "\x1b]7741;" + std::to_string(frequency) + ";" + std::to_string(milliseconds) + "\a";
}

bool events_wanted(const char* setting) { return setting && std::string_view(setting) == "1"; }

std::string event_sequence(std::string_view kind, std::string_view json) {
  std::string sequence = "\x1b]7700;";
  sequence.append(kind).append(";").append(json).append("\a");
  return sequence;
}

void TerminalPlatform::program_event(std::string_view kind, std::string_view json) {
  if (!events_ || !active_) return;
  // The screen the event concerns goes out first.
  refresh();
  if (!write_to_terminal(event_sequence(kind, json))) throw output_refused();
  // A replay starts at a part's start: the screen is drawn whole after it,
  // so the replay needs nothing that came before.
  if (kind == part_start_event) {
    screen_known_ = false;
    refresh();
  }
}

void TerminalPlatform::tone(int frequency, int hundredths) {
  const std::int64_t start_us = now_us();
  const int milliseconds = hundredths * 10;
  if (tone_mode_ == ToneMode::escape) {
    if (active_ && !write_to_terminal(tone_sequence(frequency, milliseconds))) throw output_refused();
  } else if (tone_mode_ == ToneMode::sound_server) {
    sound_server_.play(frequency, milliseconds);  // silent where no server answers
  }
  // The tone lasts its time, however long reaching the server took: the
  // end is rounded up to the clock's millisecond, never down.
  sleep_until((start_us + milliseconds * 1000 + 999) / 1000);
}

const std::string& TerminalPlatform::directory_of(const std::string& name) const {
  static const std::string current = ".";
  // Letter case aside, as files are found.
  auto same_name = [&](const std::string& own) {
    return std::equal(own.begin(), own.end(), name.begin(), name.end(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  return std::any_of(settings_.own_files.begin(), settings_.own_files.end(), same_name) ? current : settings_.case_dir;
}

bool TerminalPlatform::file_exists(const std::string& name) { return local_file_exists(directory_of(name), name); }

bool TerminalPlatform::entry_exists(const std::string& name) { return local_entry_exists(directory_of(name), name); }

ReadResult TerminalPlatform::read_file(const std::string& name, std::string& data, std::string& error) {
  return read_local_file(directory_of(name), name, data, error);
}

ReadResult TerminalPlatform::read_file_pieces(const std::string& name, const TakePiece& take, std::string& error) {
  return read_local_file_pieces(directory_of(name), name, take, error);
}

WriteResult TerminalPlatform::write_file(const std::string& name, const std::string& data, std::string& error) {
  return write_local_file(".", name, data, error);
}

bool TerminalPlatform::print(const std::string& bytes, std::string& error) {
  // A printer command has a bounded time, and an ending signal stops it.
  const WaitLimits limits{printer_time_limit_seconds * 1000, wake_pipe[0], [] { return ending_signal != 0; }};
  const bool printed = send_printout(std::getenv("WARDROUND_PRINTER"), bytes, error, limits);
  if (ending_signal != 0) throw ProgramExit{128 + ending_signal};
  return printed;
}

bool TerminalPlatform::program_exists(const std::string& name) {
  return find_local_program(settings_.case_dir, name).has_value();
}

int TerminalPlatform::run_command(const std::string& command) {
  if (!settings_.runs_commands) return -1;
  leave_screen();
  int status;
  {
    // As a shell does: Ctrl-C and Ctrl-\ are for the command, and a stop
    // key stops it and this program alike, with nothing to restore.
    SignalAction keep_on_interrupt(SIGINT, SIG_IGN);
    SignalAction keep_on_quit(SIGQUIT, SIG_IGN);
    SignalAction stop_plainly(SIGTSTP, SIG_DFL);
    const auto program = find_local_program(settings_.case_dir, command);
    std::string line = program ? shell_quoted("./" + *program) : command;
    // The editors work on the case set, in its directory.
    if (settings_.case_dir != ".") line = "cd " + shell_quoted(settings_.case_dir) + " && " + line;
    offer_checker_to_children();
    const pid_t pid = start_shell(line);
    status = pid < 0 ? -1 : wait_for_child(pid);
  }
  continued = 0;
  if (status != 0) {
    write_to_terminal("\r\nPress any key to return to wardround.");
    wait_for_any_key();
  }
  enter_screen();
  return status;
}

// Raw mode on the main screen until one key arrives; what else that key
// sent is dropped with it.
void TerminalPlatform::wait_for_any_key() {
  set_raw_mode();
  struct RestoreOnExit {
    const termios& saved;
    ~RestoreOnExit() { restore_settings(saved); }
  } restore_on_exit{saved_};
  for (;;) {
    drain_wake_pipe();
    if (ending_signal != 0) throw ProgramExit{128 + ending_signal};
    pollfd fds[2] = {{input_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) <= 0) continue;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      char buffer[256];
      const ssize_t n = ::read(input_fd, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) throw ProgramExit{terminal_gone_status};
      if (n > 0) break;
    }
  }
  ::tcflush(input_fd, TCIFLUSH);
}

}  // namespace console
