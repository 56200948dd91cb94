// One learner's running wardround: its terminal, the browser showing it
// (at most one at a time), and the limits that end it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serve/child_terminal.h"
#include "serve/metrics.h"
#include "serve/program_events.h"
#include "serve/viewer.h"

namespace serve {

struct SessionLimits {
  std::chrono::seconds grace{180};  // without a browser
  std::chrono::seconds idle{1200};  // without a key; 0: no limit
  std::chrono::seconds open{30};    // before its terminal is first opened
};

// How long before the idle limit the page is warned: two minutes, or half
// of a limit shorter than four minutes.
std::chrono::seconds idle_warning_lead(std::chrono::seconds idle);

// Most keys waiting for the program; what comes beyond is dropped (it
// discards keys typed ahead at every prompt anyway).
constexpr std::size_t most_waiting_input = 4096;

// Hears a session's program: its output for the screen (the events taken
// out) and its events, each in its place between the pieces of output.
class OutputListener {
 public:
  virtual ~OutputListener() = default;
  virtual void screen_output(std::string_view bytes) = 0;
  virtual void program_event(const ProgramEvent& event) = 0;
};

// The program's events the learner's page shows beside the terminal (its
// screen-reader view): what waits for a key, results, score and critique.
bool shown_on_page(std::string_view kind);

class Session : public std::enable_shared_from_this<Session> {
 public:
  // The latest event of each kind shown on the page is kept, up to this
  // size, for a page that opens later (a reload, a lost connection).
  static constexpr std::size_t most_kept_event_bytes = 16 * 1024;

  // Output waiting for the browser beyond which the program's terminal is
  // not read until the browser catches up: a slow browser slows only its
  // own program, and the server holds at most this much for it.
  static constexpr std::size_t most_output_waiting = 256 * 1024;
  // The printout is looked at after the program's output, at most this
  // often: a printed chart's link shows within this time of its screen,
  // and a learner's stream of output costs no file lookup per read.
  static constexpr std::chrono::milliseconds printout_check_interval{200};

  Session(boost::asio::io_context& io, std::string token, std::string name, std::filesystem::path directory,
          StartedChild child, SessionLimits limits, Metrics* metrics = nullptr);

  const std::string& token() const { return token_; }
  const std::string& name() const { return name_; }
  const std::filesystem::path& directory() const { return directory_; }
  pid_t pid() const { return pid_; }
  bool ending() const { return ending_; }

  void start();
  // Shows the terminal in this browser; false when another one shows it.
  bool attach(const std::shared_ptr<Viewer>& viewer);
  void detach(const Viewer* viewer);
  // The learner is on another page of the server's first (their resume
  // code): without a browser the session waits the grace of a lost
  // connection, not the short wait for a page to open.
  void wait_for_viewer();
  // The recorder of this session's replays.
  const std::shared_ptr<class ReplayRecorder>& replay() const { return replay_; }
  // Shows the screen to a watcher too, read-only (the teacher's live view),
  // drawn whole for it; the learner is told while anyone watches.
  void watch(const std::shared_ptr<Viewer>& watcher);
  void unwatch(const Viewer* watcher);
  // Hears the program until the listener is gone.
  void listen(const std::shared_ptr<OutputListener>& listener);
  // Keys the learner typed, as terminal input.
  void keys(std::string_view bytes);
  // The learner asked for more time: the idle limit starts again, and the
  // program is given no key.
  void more_time();
  // Runs `done` once everything the program has written so far has been
  // passed to the browser (the page uses it to know its screen is whole).
  void after_output(std::function<void()> done, int tries = 400);
  // A notice for the attached browser, if any.
  void notify(const std::string& text);
  // Hangs the program up (SIGHUP), then kills its group if it lingers.
  void end(const std::string& reason);
  // Ends the session, for `reason`, when the part being played next ends
  // (its score recorded and "What Next?" answered): a draining server lets
  // each learner finish their part.
  void end_after_part(const std::string& reason);
  // Something went wrong in the server's handling of this session: it is
  // logged and the session ends with a notice; no other session is touched.
  void fail(const char* what);
  // The browser has `waiting` bytes of output left to send: reading
  // starts again once that is half the most.
  void viewer_caught_up(std::size_t waiting);
  // The program is gone: tells the browser why and lets go of everything.
  void finished(const std::string& default_reason);

 private:
  void read_terminal();
  // Hands one piece of the program's output on: the screen's part to the
  // browser and the listeners, the events to the listeners.
  void deliver(std::string_view output);
  void to_listeners(const std::function<void(OutputListener&)>& tell);
  // Gives the page an event it shows, and keeps it for the next page.
  void show_event(const std::shared_ptr<Viewer>& viewer, const ProgramEvent& event);
  void resume_reading();
  void write_terminal();
  void check_printout();
  void check_printout_soon();
  void restart_idle_timer();
  void warn_idle();

  boost::asio::io_context& io_;
  std::string token_, name_;
  std::filesystem::path directory_;
  pid_t pid_;
  boost::asio::posix::stream_descriptor master_;
  SessionLimits limits_;
  std::array<char, 16384> output_{};
  ProgramEventFilter events_;
  std::vector<ProgramEvent> kept_events_;  // the latest of each kind since the part started, oldest first
  std::string end_after_part_;             // the reason, once the session is to end after its part
  std::vector<std::weak_ptr<OutputListener>> listeners_;
  std::shared_ptr<ReplayRecorder> replay_;
  class WatchRelay;
  std::vector<std::shared_ptr<WatchRelay>> watchers_;
  std::deque<std::string> input_;
  std::size_t waiting_input_ = 0;
  bool writing_ = false;
  bool reading_paused_ = false;
  std::weak_ptr<Viewer> viewer_;
  boost::asio::steady_timer grace_timer_, idle_timer_, kill_timer_, printout_timer_;
  std::uintmax_t printout_size_ = 0;
  std::chrono::steady_clock::time_point printout_checked_{};
  bool printout_check_due_ = false;
  bool ending_ = false, finished_ = false;
  std::string end_reason_;
  Metrics* metrics_;
  // When keys were given to the program with no output since.
  std::optional<std::chrono::steady_clock::time_point> keys_given_;
  // When the idle limit ends the session, once the page has been warned.
  std::optional<std::chrono::steady_clock::time_point> idle_end_;
};

}  // namespace serve
