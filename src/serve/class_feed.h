// What the teacher's open pages are told as the class plays: who signs in
// and leaves, which part each learner is on, each score as it is shown.
// Fed by the sessions' program events on the I/O thread; each message goes
// to every open event stream (server-sent events) after the session's own
// work is done, so a teacher's page never slows a learner's screen.
#pragma once

#include <boost/asio/io_context.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "serve/session.h"

namespace serve {

// One open event stream of a teacher's page.
class FeedStream {
 public:
  virtual ~FeedStream() = default;
  // One whole message in the event stream's form ("event: ...\ndata: ...\n\n").
  virtual void send(const std::string& message) = 0;
  virtual bool open() const = 0;
};

// A learner's part that has news in the records (it started, an order was
// given, it was scored, it ended or its program did), for whoever sends
// its statements on. `started_after` is an ISO 8601 UTC time shortly
// before the part's record was begun.
struct PartNews {
  std::string learner, attempt, started_after;
};

class ClassFeed {
 public:
  // Most event streams open at once (every teacher's tab holds one).
  static constexpr std::size_t most_streams = 20;

  explicit ClassFeed(boost::asio::io_context& io) : io_(io) {}

  // Told of each part's news, on the I/O thread; last of all when it ends.
  void on_part_news(std::function<void(const PartNews&)> told) { part_news_ = std::move(told); }

  // A session has started for `learner`: the listener to give it.
  std::shared_ptr<OutputListener> session_started(const std::string& learner);
  void session_ended(const std::string& learner);

  // Adds a stream; false when `most_streams` are open already.
  bool add(const std::weak_ptr<FeedStream>& stream);
  std::size_t streams();

  // The part each learner playing is on, as learners see it
  // ("Chest pain, part 1 of 3"); learners between parts are absent.
  std::map<std::string, std::string> places() const;

 private:
  class Listener;
  struct Place {
    std::string attempt, where, started_after;
    bool in_part = false;
  };
  void heard(const std::string& learner, const ProgramEvent& event);
  void part_over(const std::string& learner, Place& place);
  void tell(const std::string& learner, const Place& place);
  void publish(const std::string& kind, const std::string& json);

  boost::asio::io_context& io_;
  std::function<void(const PartNews&)> part_news_;
  std::map<std::string, Place> places_;
  std::map<std::string, std::shared_ptr<Listener>> listeners_;
  std::vector<std::weak_ptr<FeedStream>> streams_;
};

}  // namespace serve
