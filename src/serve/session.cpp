#include "serve/session.h"

#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <system_error>

#include "serve/fault_point.h"
#include "serve/page_messages.h"
#include "serve/replay.h"

namespace serve {

namespace asio = boost::asio;

namespace {
// Time a hung-up program has to end before its group is killed.
constexpr std::chrono::seconds hang_up_wait{2};

std::string minutes_text(std::chrono::seconds limit) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(limit).count();
  if (minutes >= 1) return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  return std::to_string(limit.count()) + (limit.count() == 1 ? " second" : " seconds");
}
}  // namespace

bool shown_on_page(std::string_view kind) {
  static constexpr std::string_view kinds[] = {"part_start", "menu",   "highlight", "chart", "result",
                                               "advice",     "notice", "question",  "score", "critique",
                                               "part_end",   "pause",  "pause_end"};
  return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

std::chrono::seconds idle_warning_lead(std::chrono::seconds idle) {
  constexpr std::chrono::seconds lead{120};
  return idle >= 2 * lead ? lead : idle / 2;
}

Session::Session(asio::io_context& io, std::string token, std::string name, std::filesystem::path directory,
                 StartedChild child, SessionLimits limits, Metrics* metrics)
    : io_(io),
      token_(std::move(token)),
      name_(std::move(name)),
      directory_(std::move(directory)),
      pid_(child.pid),
      master_(io, child.master_fd),
      limits_(limits),
      grace_timer_(io),
      idle_timer_(io),
      kill_timer_(io),
      printout_timer_(io),
      metrics_(metrics) {
  replay_ = std::make_shared<ReplayRecorder>(directory_);
  listen(replay_);
}

void Session::start() {
  std::error_code error;
  printout_size_ = std::filesystem::file_size(directory_ / "PRINTOUT.TXT", error);
  if (error) printout_size_ = 0;
  read_terminal();
  restart_idle_timer();
  // A session nobody opens is only holding a place in the class: it gets
  // the short open limit, not the grace of a lost connection.
  grace_timer_.expires_after(std::min(limits_.grace, limits_.open));
  grace_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (!ec) self->end("");
  });
}

void Session::read_terminal() {
  master_.async_read_some(asio::buffer(output_),
                          [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                            // An error here is the program closing its terminal; its end is
                            // handled when it is reaped.
                            if (ec) return;
                            try {
                              fault_point("output", std::string_view(self->output_.data(), n));
                              if (self->metrics_) {
                                self->metrics_->output(n);
                                if (self->keys_given_)
                                  self->metrics_->key_to_screen(std::chrono::steady_clock::now() - *self->keys_given_);
                              }
                              self->keys_given_.reset();
                              self->deliver(std::string_view(self->output_.data(), n));
                              if (auto viewer = self->viewer_.lock()) {
                                // The program waits (its writes block) until the browser catches up.
                                if (viewer->waiting() > most_output_waiting) {
                                  self->reading_paused_ = true;
                                  return;
                                }
                              }
                              self->check_printout_soon();
                            } catch (const std::exception& error) {
                              self->fail(error.what());
                              return;
                            }
                            self->read_terminal();
                          });
}

void Session::deliver(std::string_view output) {
  std::string screen;
  std::vector<PlacedEvent> events;
  events_.take(output, screen, events);
  const auto viewer = viewer_.lock();
  std::size_t sent = 0;
  const auto send_screen = [&](std::size_t end) {
    if (end <= sent) return;
    const std::string_view piece = std::string_view(screen).substr(sent, end - sent);
    sent = end;
    if (viewer) viewer->send_output(piece);
    to_listeners([&](OutputListener& listener) { listener.screen_output(piece); });
  };
  bool part_ended = false;
  for (const PlacedEvent& placed : events) {
    send_screen(placed.at);
    if (shown_on_page(placed.event.kind)) show_event(viewer, placed.event);
    to_listeners([&](OutputListener& listener) { listener.program_event(placed.event); });
    part_ended = part_ended || placed.event.kind == "part_end";
  }
  send_screen(screen.size());
  if (part_ended && !end_after_part_.empty()) end(end_after_part_);
}

void Session::show_event(const std::shared_ptr<Viewer>& viewer, const ProgramEvent& event) {
  if (viewer) viewer->send_message(page_message::event, event.kind + ";" + event.json);
  // What a new page needs to show the same: a new part starts afresh, and
  // a menu's bar is in its menu until another menu comes.
  // A screen that waited is of no use to a new page once it has gone.
  if (event.kind == "part_start") kept_events_.clear();
  std::erase_if(kept_events_, [&](const ProgramEvent& kept) {
    return kept.kind == event.kind || (event.kind == "menu" && kept.kind == "highlight") ||
           (event.kind == "pause_end" && kept.kind == "pause");
  });
  if (event.kind != "pause_end" && event.json.size() <= most_kept_event_bytes) kept_events_.push_back(event);
}

void Session::end_after_part(const std::string& reason) { end_after_part_ = reason; }

void Session::listen(const std::shared_ptr<OutputListener>& listener) { listeners_.push_back(listener); }

// Passes the screen on to one watcher; a watcher that falls too far behind
// is closed by its own connection, never slowing the program.
class Session::WatchRelay final : public OutputListener {
 public:
  explicit WatchRelay(const std::shared_ptr<Viewer>& watcher) : watcher_(watcher) {}
  void screen_output(std::string_view bytes) override {
    if (const auto watcher = watcher_.lock()) watcher->send_output(bytes);
  }
  void program_event(const ProgramEvent&) override {}
  const Viewer* watcher() const { return watcher_.lock().get(); }
  void end(const std::string& reason) {
    if (const auto watcher = watcher_.lock()) watcher->end(reason);
  }

 private:
  std::weak_ptr<Viewer> watcher_;
};

void Session::watch(const std::shared_ptr<Viewer>& watcher) {
  if (finished_) {
    watcher->end("This learner's session has ended.");
    return;
  }
  const auto relay = std::make_shared<WatchRelay>(watcher);
  watchers_.push_back(relay);
  listen(relay);
  if (watchers_.size() == 1) notify("Your teacher is watching your screen.");
  // The program draws its whole screen anew, for the watcher to start from.
  ::kill(pid_, SIGCONT);
}

void Session::unwatch(const Viewer* watcher) {
  const auto before = watchers_.size();
  std::erase_if(watchers_, [&](const std::shared_ptr<WatchRelay>& relay) {
    return relay->watcher() == watcher || relay->watcher() == nullptr;
  });
  if (before > 0 && watchers_.empty()) notify("Your teacher has stopped watching your screen.");
}

void Session::to_listeners(const std::function<void(OutputListener&)>& tell) {
  std::erase_if(listeners_, [](const std::weak_ptr<OutputListener>& listener) { return listener.expired(); });
  // A copy: a listener may add another while it is told.
  const auto listeners = listeners_;
  for (const auto& weak : listeners)
    if (const auto listener = weak.lock()) tell(*listener);
}

void Session::resume_reading() {
  if (!reading_paused_ || finished_) return;
  reading_paused_ = false;
  check_printout_soon();
  read_terminal();
}

void Session::viewer_caught_up(std::size_t waiting) {
  if (reading_paused_ && waiting <= most_output_waiting / 2) resume_reading();
}

void Session::fail(const char* what) {
  std::fprintf(stderr, "wardround-serve: error in the session of process %d, ending it: %s\n", static_cast<int>(pid_),
               what);
  if (metrics_) metrics_->session_failed();
  end("The server met an error in your session, and it has ended. Sign in again to go on.");
}

void Session::check_printout_soon() {
  if (printout_check_due_) return;
  const auto next = printout_checked_ + printout_check_interval;
  if (std::chrono::steady_clock::now() >= next) {
    check_printout();
    return;
  }
  // Checked a moment ago: once more when the interval is up, for output
  // that ends a printout within it.
  printout_check_due_ = true;
  printout_timer_.expires_at(next);
  printout_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    self->printout_check_due_ = false;
    if (ec || self->finished_) return;
    try {
      self->check_printout();
    } catch (const std::exception& error) {
      self->fail(error.what());
    }
  });
}

void Session::check_printout() {
  printout_checked_ = std::chrono::steady_clock::now();
  std::error_code error;
  const auto size = std::filesystem::file_size(directory_ / "PRINTOUT.TXT", error);
  if (error || size == printout_size_) return;
  printout_size_ = size;
  if (auto viewer = viewer_.lock()) viewer->send_message(page_message::printout, std::to_string(size));
}

bool Session::attach(const std::shared_ptr<Viewer>& viewer) {
  if (ending_ || !viewer_.expired()) return false;
  viewer_ = viewer;
  grace_timer_.cancel();
  // A new page shows nothing yet: the program draws its whole screen anew
  // when it is continued.
  ::kill(pid_, SIGCONT);
  if (printout_size_ > 0) viewer->send_message(page_message::printout, std::to_string(printout_size_));
  for (const ProgramEvent& event : kept_events_)
    viewer->send_message(page_message::event, event.kind + ";" + event.json);
  // A page opened after the warning is warned too, with the time left.
  if (idle_end_) {
    const auto left = std::chrono::ceil<std::chrono::seconds>(*idle_end_ - std::chrono::steady_clock::now());
    viewer->send_message(page_message::idle, std::to_string(std::max<long long>(1, left.count())));
  }
  return true;
}

void Session::detach(const Viewer* viewer) {
  const auto current = viewer_.lock();
  if (!current || current.get() != viewer) return;
  viewer_.reset();
  // With nobody watching, output is let go; the next browser is shown
  // the screen drawn anew.
  resume_reading();
  if (ending_) return;
  grace_timer_.expires_after(limits_.grace);
  grace_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (!ec && self->viewer_.expired()) self->end("");
  });
}

void Session::wait_for_viewer() {
  if (ending_ || !viewer_.expired()) return;
  grace_timer_.expires_after(limits_.grace);
  grace_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (!ec && self->viewer_.expired()) self->end("");
  });
}

void Session::restart_idle_timer() {
  idle_end_.reset();
  if (limits_.idle.count() == 0) return;
  idle_timer_.expires_after(limits_.idle - idle_warning_lead(limits_.idle));
  idle_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (!ec) self->warn_idle();
  });
}

// The page is told how long is left, time enough for one key (WCAG 2.2.1
// asks for at least 20 seconds; the default limit gives two minutes).
void Session::warn_idle() {
  const auto lead = idle_warning_lead(limits_.idle);
  idle_end_ = std::chrono::steady_clock::now() + lead;
  if (auto viewer = viewer_.lock()) viewer->send_message(page_message::idle, std::to_string(lead.count()));
  idle_timer_.expires_after(lead);
  idle_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (!ec)
      self->end("Your session ended after " + minutes_text(self->limits_.idle) +
                " without a key. Sign in again to go on.");
  });
}

void Session::more_time() {
  if (!ending_) restart_idle_timer();
}

void Session::after_output(std::function<void()> done, int tries) {
  int unread = 0;
  if (!finished_ && tries > 0 && ::ioctl(master_.native_handle(), FIONREAD, &unread) == 0 && unread > 0) {
    auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(5));
    timer->async_wait([self = shared_from_this(), timer, done = std::move(done),
                       tries](const boost::system::error_code&) { self->after_output(done, tries - 1); });
    return;
  }
  // Output read already waits in the queue ahead of this.
  asio::post(io_, std::move(done));
}

void Session::notify(const std::string& text) {
  if (auto viewer = viewer_.lock()) viewer->send_message(page_message::notice, text);
}

void Session::keys(std::string_view bytes) {
  if (ending_ || bytes.empty()) return;
  fault_point("keys", bytes);
  restart_idle_timer();
  const std::size_t room = most_waiting_input - std::min(most_waiting_input, waiting_input_);
  if (bytes.size() > room) {
    notify("Keys are coming faster than the program reads them: " + std::to_string(bytes.size() - room) +
           " bytes of keys were dropped.");
    bytes = bytes.substr(0, room);
  }
  if (bytes.empty()) return;
  input_.emplace_back(bytes);
  waiting_input_ += bytes.size();
  if (metrics_) metrics_->input(bytes.size());
  if (!keys_given_) keys_given_ = std::chrono::steady_clock::now();
  write_terminal();
}

void Session::write_terminal() {
  if (writing_ || input_.empty()) return;
  writing_ = true;
  asio::async_write(master_, asio::buffer(input_.front()),
                    [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                      self->writing_ = false;
                      self->waiting_input_ -= self->input_.front().size();
                      self->input_.pop_front();
                      if (ec) {
                        self->input_.clear();
                        self->waiting_input_ = 0;
                        return;
                      }
                      self->write_terminal();
                    });
}

void Session::end(const std::string& reason) {
  if (ending_ || finished_) return;
  ending_ = true;
  end_reason_ = reason;
  grace_timer_.cancel();
  idle_timer_.cancel();
  signal_group(pid_, SIGHUP);
  kill_timer_.expires_after(hang_up_wait);
  kill_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (!ec && !self->finished_) signal_group(self->pid_, SIGKILL);
  });
}

void Session::finished(const std::string& default_reason) {
  if (finished_) return;
  finished_ = true;
  ending_ = true;
  grace_timer_.cancel();
  idle_timer_.cancel();
  kill_timer_.cancel();
  printout_timer_.cancel();
  boost::system::error_code ignored;
  master_.close(ignored);
  replay_->close();
  if (auto viewer = viewer_.lock()) viewer->end(end_reason_.empty() ? default_reason : end_reason_);
  viewer_.reset();
  const auto watchers = std::move(watchers_);
  watchers_.clear();
  for (const auto& relay : watchers) relay->end("This learner's session has ended.");
}

}  // namespace serve
