// Every running session, found by its cookie, its learner and its process.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "serve/learners.h"
#include "serve/options.h"
#include "serve/session.h"

namespace serve {

enum class SignInOutcome { started, name_in_use, full, failed };

struct SignInResult {
  SignInOutcome outcome;
  std::string token;  // the session cookie when started
  std::string message;
};

class Registry {
 public:
  // Throws std::runtime_error when the program cannot be run.
  Registry(boost::asio::io_context& io, const Options& options, Metrics* metrics = nullptr);

  // Starts the program for `name` on the case set `set` (one of the
  // options' sets); `extra_args` go to the program after its usual ones
  // (an LTI link's --play CASE PART).
  SignInResult sign_in(const std::string& name, const CaseSet& set, const std::vector<std::string>& extra_args = {});
  std::shared_ptr<Session> find(const std::string& token) const;
  // The session cookie of the learner `name` playing now; empty when none.
  std::string token_of(const std::string& name) const;
  LearnerDirectories& learners() { return learners_; }
  // Tells `feed` of every session that starts and ends, and of its parts.
  void set_feed(class ClassFeed* feed) { feed_ = feed; }
  // The session of a learner playing now; null when none is.
  std::shared_ptr<Session> find_by_name(const std::string& name) const;
  std::size_t count() const { return by_token_.size(); }
  // The directory of a learner this server has had; empty for another.
  std::filesystem::path known_directory(const std::string& name) const;
  // The names of the learners playing now, in name order.
  std::vector<std::string> playing() const;
  std::size_t limit() const { return static_cast<std::size_t>(options_.max_sessions); }

  // Reaps every child that has ended.
  void reap();
  // Ends every session (the server stops); `done` runs when all are reaped.
  void end_all(std::function<void()> done);
  // Lets every session go on to its end; `done` runs once none is left.
  void when_all_ended(std::function<void()> done);
  // A notice for every learner whose page is open.
  void notify_all(const std::string& text);
  // Every session ends, for `reason`, when its learner's part ends.
  void end_all_after_parts(const std::string& reason);

 private:
  void remove(const std::shared_ptr<Session>& session, int status);

  boost::asio::io_context& io_;
  const Options& options_;
  LearnerDirectories learners_;
  std::string program_;
  std::map<std::string, std::shared_ptr<Session>> by_token_;
  std::map<std::string, std::string> token_of_name_;
  std::map<pid_t, std::string> token_of_pid_;
  std::function<void()> all_ended_;
  Metrics* metrics_;
  ClassFeed* feed_ = nullptr;
};

}  // namespace serve
