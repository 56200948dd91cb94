// Every running session, found by its cookie, its learner and its process.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "serve/learners.h"
#include "serve/options.h"
#include "serve/session.h"
#include "serve/sign_in_leases.h"

namespace serve {

enum class SignInOutcome {
  started,
  name_in_use,
  full,
  failed,
  unavailable,  // the class's sign-ins could not be checked: try again soon
};

// Why a sign-in waits when the records database does not answer.
inline constexpr char sign_ins_unchecked_text[] =
    "The class's sign-ins cannot be checked just now. Please try again in a moment.";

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
  // The name is claimed for the class in the records database as the
  // program starts: should another server of the class play it, this
  // session ends with a notice.
  SignInResult sign_in(const std::string& name, const CaseSet& set, const std::vector<std::string>& extra_args = {});
  // The same, with the name claimed for the class first, so that a learner
  // playing on another server is refused as one playing here is. `before`
  // runs once the name is this server's, before the program starts, and
  // tells its continuation (on the I/O thread) nothing to go on or a
  // result that refuses the sign-in. `done` is told on the I/O thread.
  using GoOn = std::function<void(std::optional<SignInResult>)>;
  using BeforeStart = std::function<void(GoOn)>;
  using SignedIn = std::function<void(SignInResult)>;
  void sign_in(const std::string& name, const CaseSet& set, std::vector<std::string> extra_args, BeforeStart before,
               SignedIn done);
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
  // This server's id among the class's servers (in the shared sign-ins).
  const std::string& server_id() const { return leases_->server(); }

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
  // Why `name` cannot sign in here now, if it cannot.
  std::optional<SignInResult> refusal_here(const std::string& name) const;
  SignInResult start(const std::string& name, const CaseSet& set, const std::vector<std::string>& extra_args);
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
  std::set<std::string> claiming_;  // names whose claim for the class is on its way
  std::unique_ptr<SignInLeases> leases_;
  ClassFeed* feed_ = nullptr;
};

}  // namespace serve
