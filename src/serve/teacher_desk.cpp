#include "serve/teacher_desk.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "serve/random_token.h"
#include "serve/teacher_password.h"

namespace serve {

namespace {

// A teacher signed in stays so for a working day.
constexpr std::chrono::hours teacher_session_length{10};
// Wrong passwords allowed in a minute from one address.
constexpr std::size_t most_failures = 5;
// Client addresses remembered with wrong passwords; past this the oldest
// minute's are forgotten first.
constexpr std::size_t most_addresses = 10000;
// Two workers: a password check takes 64 MiB for a tenth of a second.
constexpr std::size_t workers = 2, most_waiting_jobs = 16;

}  // namespace

TeacherDesk::TeacherDesk(boost::asio::io_context& io, std::string password_hash, std::string records)
    : password_hash_(std::move(password_hash)), records_(std::move(records)), work_(io, workers, most_waiting_jobs) {}

void TeacherDesk::sign_in(const std::string& client, const std::string& password, SignedIn done) {
  const auto now = Clock::now();
  for (auto entry = failures_.begin(); entry != failures_.end();) {
    auto& times = entry->second;
    while (!times.empty() && now - times.front() > std::chrono::minutes(1)) times.pop_front();
    entry = times.empty() ? failures_.erase(entry) : std::next(entry);
  }
  if (const auto found = failures_.find(client); found != failures_.end() && found->second.size() >= most_failures) {
    done(std::nullopt, "Too many wrong passwords: please wait a minute.");
    return;
  }
  auto wrong = [this, client, now, done] {
    if (failures_.size() < most_addresses || failures_.count(client)) failures_[client].push_back(now);
    done(std::nullopt, "That password is not right.");
  };
  if (!open()) {
    wrong();
    return;
  }
  const bool queued =
      work_.run<bool>([hash = password_hash_, password] { return teacher_password_matches(hash, password); },
                      [this, wrong, done](bool matches) {
                        if (!matches) {
                          wrong();
                          return;
                        }
                        const auto signed_at = Clock::now();
                        std::erase_if(tokens_, [&](const auto& entry) { return entry.second < signed_at; });
                        std::string token = random_token(32);
                        tokens_[token] = signed_at + teacher_session_length;
                        done(token, "");
                      });
  if (!queued) done(std::nullopt, "The server is busy: please try again in a moment.");
}

bool TeacherDesk::signed_in(const std::string& token) {
  const auto found = tokens_.find(token);
  if (found == tokens_.end()) return false;
  if (found->second >= Clock::now()) return true;
  tokens_.erase(found);
  return false;
}

void TeacherDesk::sign_out(const std::string& token) { tokens_.erase(token); }

std::optional<std::string> read_password_hash(const std::string& file, std::string& error) {
  std::ifstream in(file);
  struct stat info {};
  if (!in || ::stat(file.c_str(), &info) != 0) {
    error = "cannot read the teacher's password file " + file;
    return std::nullopt;
  }
  if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    error = file +
            " can be changed by others than its owner, who could put their own password's hash there: "
            "chmod go-w " +
            file;
    return std::nullopt;
  }
  std::string hash;
  std::getline(in, hash);
  while (!hash.empty() && (hash.back() == '\r' || hash.back() == ' ')) hash.pop_back();
  if (hash.rfind("$argon2", 0) != 0) {
    error = file + " holds no password hash: make one with wardround-serve --hash-password";
    return std::nullopt;
  }
  if (!teacher_password_hash_valid(hash)) {
    error =
        file + " holds no valid Argon2id hash (damaged or cut short?): make one with wardround-serve --hash-password";
    return std::nullopt;
  }
  if (info.st_mode & (S_IRGRP | S_IROTH))
    std::fprintf(stderr,
                 "wardround-serve: warning: others can read the teacher's password hash in %s, and try passwords "
                 "against it at leisure: chmod go-r %s\n",
                 file.c_str(), file.c_str());
  return hash;
}

}  // namespace serve
