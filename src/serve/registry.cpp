#include "serve/registry.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "serve/class_feed.h"
#include "serve/database_environment.h"
#include "serve/programs_beside.h"
#include "serve/random_token.h"
#include "serve/title_days.h"

namespace serve {

namespace {

const char name_in_use_text[] =
    "A learner of that name is playing already in another browser. Please sign in with another "
    "name, or wait a few minutes after closing the other one.";

std::string log_text(const std::string& name) {
  std::string quoted = "\"";
  for (const char c : name) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

Registry::Registry(boost::asio::io_context& io, const Options& options, Metrics* metrics)
    : io_(io),
      options_(options),
      learners_(options.data),
      program_(options.program.empty() ? beside_this_program("wardround") : options.program),
      metrics_(metrics) {
  if (::access(program_.c_str(), X_OK) != 0) throw std::runtime_error("cannot run " + program_);
  leases_ = std::make_unique<SignInLeases>(io, records_location(options),
                                           std::chrono::seconds(options.sign_in_lease_seconds));
}

SignInResult Registry::sign_in(const std::string& name, const CaseSet& set,
                               const std::vector<std::string>& extra_args) {
  if (auto refused = refusal_here(name)) return *refused;
  SignInResult result = start(name, set, extra_args);
  if (result.outcome == SignInOutcome::started)
    leases_->claim(name, [this, token = result.token](SignInLeases::Claim claim) {
      // Unchecked, the session plays on: the learner is signed in already.
      if (claim != SignInLeases::Claim::held_elsewhere) return;
      if (const auto session = find(token)) session->end(name_in_use_text);
    });
  return result;
}

void Registry::sign_in(const std::string& name, const CaseSet& set, std::vector<std::string> extra_args,
                       BeforeStart before, SignedIn done) {
  if (auto refused = refusal_here(name)) return done(*refused);
  claiming_.insert(name);
  leases_->claim(name, [this, name, set = &set, extra_args = std::move(extra_args), before = std::move(before),
                        done = std::move(done)](SignInLeases::Claim claim) mutable {
    if (claim != SignInLeases::Claim::taken) {
      claiming_.erase(name);
      if (claim == SignInLeases::Claim::held_elsewhere) return done({SignInOutcome::name_in_use, "", name_in_use_text});
      return done({SignInOutcome::unavailable, "", sign_ins_unchecked_text});
    }
    // The name stays claimed here while `before` works, so that a second
    // sign-in of it waits for this one's end.
    GoOn go_on = [this, name, set, extra_args = std::move(extra_args),
                  done = std::move(done)](std::optional<SignInResult> refused) {
      claiming_.erase(name);
      SignInResult result = refused ? std::move(*refused) : start(name, *set, extra_args);
      if (result.outcome != SignInOutcome::started) leases_->release(name);
      done(std::move(result));
    };
    if (!before) return go_on(std::nullopt);
    before(std::move(go_on));
  });
}

std::optional<SignInResult> Registry::refusal_here(const std::string& name) const {
  if (token_of_name_.count(name) || claiming_.count(name))
    return SignInResult{SignInOutcome::name_in_use, "", name_in_use_text};
  if (count() + claiming_.size() >= limit())
    return SignInResult{SignInOutcome::full, "",
                        "The class is full: " + std::to_string(limit()) +
                            " learners are playing. Please try again when someone has finished."};
  return std::nullopt;
}

SignInResult Registry::start(const std::string& name, const CaseSet& set, const std::vector<std::string>& extra_args) {
  try {
    const std::filesystem::path dir = learners_.directory_of(name);
    ChildLaunch launch;
    launch.program = program_;
    launch.args = {"--cases",
                   std::filesystem::absolute(set.dir).string(),
                   "--no-editors",
                   "--record",
                   records_location(options_),
                   "--learner",
                   name,
                   "--case-set",
                   set.name};
    if (!options_.titles_always && titles_seen_on(dir, local_day(std::time(nullptr))))
      launch.args.push_back("--no-titles");
    launch.args.insert(launch.args.end(), extra_args.begin(), extra_args.end());
    launch.directory = dir.string();
    launch.environment = {"TERM=xterm-256color",
                          "LANG=C.UTF-8",
                          "WARDROUND_TONES=escape",
                          "WARDROUND_EVENTS=1",
                          "PATH=/usr/local/bin:/usr/bin:/bin",
                          "HOME=" + std::filesystem::absolute(dir).string()};
    if (is_postgres_location(options_.db))
      for (std::string& entry : database_environment()) launch.environment.push_back(std::move(entry));
    const StartedChild child = start_on_terminal(launch);
    const std::string token = random_token(32);
    SessionLimits limits{std::chrono::seconds(options_.grace_seconds), std::chrono::seconds(options_.idle_seconds),
                         std::chrono::seconds(options_.open_seconds)};
    auto session = std::make_shared<Session>(io_, token, name, dir, child, limits, metrics_);
    by_token_[token] = session;
    token_of_name_[name] = token;
    token_of_pid_[child.pid] = token;
    if (feed_) session->listen(feed_->session_started(name));
    session->start();
    std::fprintf(stderr, "wardround-serve: learner %s (%s) playing as process %d\n", log_text(name).c_str(),
                 learners_.id_of(name).c_str(), static_cast<int>(child.pid));
    return {SignInOutcome::started, token, ""};
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wardround-serve: cannot start a session: %s\n", error.what());
    return {SignInOutcome::failed, "", "The program could not be started for you. Please tell your teacher."};
  }
}

std::shared_ptr<Session> Registry::find_by_name(const std::string& name) const {
  const auto found = token_of_name_.find(name);
  return found == token_of_name_.end() ? nullptr : find(found->second);
}

std::filesystem::path Registry::known_directory(const std::string& name) const {
  const std::string id = learners_.id_of(name);
  return id.empty() ? std::filesystem::path() : std::filesystem::path(options_.data) / id;
}

std::vector<std::string> Registry::playing() const {
  std::vector<std::string> names;
  for (const auto& [name, token] : token_of_name_) names.push_back(name);
  return names;
}

std::string Registry::token_of(const std::string& name) const {
  const auto found = token_of_name_.find(name);
  return found == token_of_name_.end() ? std::string() : found->second;
}

std::shared_ptr<Session> Registry::find(const std::string& token) const {
  const auto found = by_token_.find(token);
  return found == by_token_.end() ? nullptr : found->second;
}

void Registry::reap() {
  for (;;) {
    // Looked at before it is reaped: while the leader is a zombie its
    // group id cannot be reused, so anything it left behind is killed
    // without touching a stranger.
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return;
    const pid_t pid = info.si_pid;
    const auto found = token_of_pid_.find(pid);
    if (found != token_of_pid_.end()) signal_group(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (found == token_of_pid_.end()) continue;
    if (const auto session = find(found->second)) remove(session, status);
  }
}

void Registry::remove(const std::shared_ptr<Session>& session, int status) {
  std::fprintf(stderr, "wardround-serve: process %d ended (%s %d)\n", static_cast<int>(session->pid()),
               WIFSIGNALED(status) ? "signal" : "status", WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  token_of_pid_.erase(session->pid());
  token_of_name_.erase(session->name());
  by_token_.erase(session->token());
  leases_->release(session->name());
  if (feed_) feed_->session_ended(session->name());
  session->finished(WIFEXITED(status) && WEXITSTATUS(status) == 0
                        ? "wardround has ended. Sign in again to play again."
                        : "The program stopped. Sign in again to start it anew.");
  if (by_token_.empty() && all_ended_) {
    auto done = std::move(all_ended_);
    all_ended_ = nullptr;
    done();
  }
}

void Registry::when_all_ended(std::function<void()> done) {
  if (by_token_.empty()) {
    done();
    return;
  }
  all_ended_ = std::move(done);
}

void Registry::notify_all(const std::string& text) {
  for (const auto& [token, session] : by_token_) session->notify(text);
}

void Registry::end_all_after_parts(const std::string& reason) {
  for (const auto& [token, session] : by_token_) session->end_after_part(reason);
}

void Registry::end_all(std::function<void()> done) {
  if (by_token_.empty()) {
    done();
    return;
  }
  all_ended_ = std::move(done);
  for (const auto& [token, session] : by_token_) session->end("The server is shutting down.");
}

}  // namespace serve
