#include "serve/lrs_outbox.h"
#include "serve/wall_clock.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "records/time_text.h"
#include "records/xapi.h"
#include "serve/teacher_requests.h"
#include "serve/web_client.h"

namespace serve {

namespace {

using nlohmann::json;

constexpr std::chrono::seconds between_rounds{2};
constexpr std::int64_t longest_back_off = 300;
// Longer than a try can take (a batch and its statements one by one): a
// batch taken by a server that then stopped is due again after this.
constexpr std::int64_t longest_try = 120;
// At start, the parts that ended this long ago or less are queued (those a
// stopped server may not have): queueing a batch twice keeps the first.
constexpr std::int64_t catch_up_seconds = 24 * 60 * 60;
constexpr std::size_t longest_credentials = 4096;

std::int64_t back_off(int tries) {
  return std::min<std::int64_t>(longest_back_off, std::int64_t{2} << std::min(tries, 10));
}

std::string base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(std::max(0, n)));
  return text;
}

// The first line of the credentials file; nothing, with `error`, when the
// file is a link, not a regular file, larger than any such line, not the
// owner's alone, or holds no USER:PASSWORD.
std::optional<std::string> read_credentials(const std::string& file, std::string& error) {
  error = "cannot read the LRS credentials file " + file;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= static_cast<off_t>(longest_credentials)) {
    text.resize(static_cast<std::size_t>(info.st_size));
    const ssize_t n = ::read(fd, text.data(), text.size());
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  } else {
    info.st_mode = 0;
  }
  ::close(fd);
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_mode & (S_IRWXG | S_IRWXO)) {
    error = "the LRS credentials file " + file + " may be read or written by others: chmod 600 " + file;
    return std::nullopt;
  }
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const auto colon = line.find(':');
  const bool controls = std::any_of(line.begin(), line.end(), [](char c) { return c >= 0 && c < ' '; });
  if (colon == std::string::npos || colon == 0 || controls) {
    error = "the LRS credentials file " + file + " holds no USER:PASSWORD line";
    return std::nullopt;
  }
  error.clear();
  return line;
}

// An answer's text, short and printable, for the log.
std::string excerpt(const std::string& body) {
  std::string text;
  for (const char c : body.substr(0, 160)) text += (c >= ' ' && c != 127) ? c : ' ';
  return text;
}

}  // namespace

std::optional<LrsConfig> read_lrs_config(const Options& options, std::string& error) {
  std::string endpoint = options.lrs;
  // Said without the address itself: a user name and password there would
  // be on the command line and in the log.
  if (endpoint.find('@') != std::string::npos) {
    error = "--lrs takes no user name or password in its address: put them in --lrs-credentials";
    return std::nullopt;
  }
  if (endpoint.find('?') != std::string::npos || endpoint.find('#') != std::string::npos) {
    error = "--lrs wants the store's xAPI endpoint, without a query";
    return std::nullopt;
  }
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  const auto address = web_address(endpoint + "/statements");
  if (!address) {
    error = "--lrs wants an https:// address (or http:// on this machine): " + options.lrs;
    return std::nullopt;
  }
  const auto credentials = read_credentials(options.lrs_credentials, error);
  if (!credentials) return std::nullopt;
  return LrsConfig{*address, "Basic " + base64(*credentials)};
}

LrsAnswer lrs_answer_of(int status) {
  if (status >= 200 && status < 300) return LrsAnswer::taken;
  if (status == 409) return LrsAnswer::conflict;
  if (status == 0 || status == 429 || status >= 500 || status < 200 || (status >= 300 && status < 400))
    return LrsAnswer::again;
  return LrsAnswer::refused;
}

LrsOutbox::LrsOutbox(LrsConfig config, std::string records)
    : config_(std::move(config)), records_(std::move(records)), thread_([this] { run(); }) {}

LrsOutbox::~LrsOutbox() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void LrsOutbox::part_news(const PartNews& part) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // One read of the record serves every news of the part noted meanwhile.
    const bool noted =
        std::any_of(noted_.begin(), noted_.end(), [&](const PartNews& each) { return each.attempt == part.attempt; });
    if (noted || noted_.size() >= most_noted) return;
    noted_.push_back(part);
  }
  wake_.notify_all();
}

LrsOutbox::Counts LrsOutbox::counts() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

void LrsOutbox::run() {
  bool first = true;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const bool stopping = stopping_;
    lock.unlock();
    try {
      // The parts noted as the server stops are queued, for the next start to send.
      round(first, !stopping);
      first = false;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "wardround-serve: the LRS outbox failed a round: %s\n", error.what());
    }
    lock.lock();
    if (stopping) return;
    wake_.wait_for(lock, between_rounds, [this] { return stopping_ || !noted_.empty(); });
  }
}

bool LrsOutbox::queue(records::RecordStore& store, const records::Play& play, std::int64_t now, bool catching_up) {
  std::string error;
  const auto queued = store.lrs_statement_ids(play.attempt, error);
  if (!queued) return false;
  std::vector<records::LrsStatement> fresh;
  std::vector<std::string> made;
  for (auto& statement : records::xapi_statements(play, statements_home)) {
    std::string id = statement.value("id", std::string());
    made.push_back(id);
    if (std::find(queued->begin(), queued->end(), id) == queued->end())
      fresh.push_back({std::move(id), play.attempt, statement.dump(), 0, now});
  }
  // At start, an attempt queued by an earlier version, whose statements
  // were named otherwise, is left as it was: its statements are on their
  // way already.
  const bool named_otherwise = catching_up && std::any_of(queued->begin(), queued->end(), [&](const std::string& id) {
                                 return std::find(made.begin(), made.end(), id) == made.end();
                               });
  if (fresh.empty() || named_otherwise) return true;
  return store.queue_lrs_statements(fresh, error);
}

bool LrsOutbox::queue_news(records::RecordStore& store, const PartNews& part, std::int64_t now) {
  std::string error;
  records::PlayFilter filter;
  filter.learner = part.learner;
  filter.started_from = part.started_after;
  filter.charts = false;
  const auto plays = store.plays(filter, error);
  if (!plays) return false;
  const auto play = std::find_if(plays->begin(), plays->end(),
                                 [&](const records::Play& each) { return each.attempt == part.attempt; });
  // Not written yet (the program's write failed or is late): its next
  // news, or the next start, finds it.
  if (play == plays->end()) return true;
  return queue(store, *play, now, false);
}

void LrsOutbox::round(bool first, bool sending) {
  std::string error;
  const auto store = records::open_record_store(records_, error, {5, 10});
  if (!store) return;  // the database is away: the parts noted wait here, the statements in it
  const std::int64_t now = seconds_now();
  std::vector<PartNews> noted;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    noted.swap(noted_);
  }
  if (first) {
    // What a stopped server may not have queued.
    records::PlayFilter filter;
    filter.started_from = records::utc_time_text(now - catch_up_seconds);
    filter.charts = false;
    for (const auto& play : store->plays(filter, error).value_or(std::vector<records::Play>{}))
      if (!play.attempt.empty()) queue(*store, play, now, true);
  }
  std::vector<PartNews> left;
  for (const PartNews& part : noted)
    if (!queue_news(*store, part, now)) left.push_back(part);
  if (!left.empty()) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const PartNews& part : left)
      if (noted_.size() < most_noted) noted_.push_back(part);
  }
  if (sending) {
    for (const auto& attempt : store->due_lrs_attempts(now, 100, error).value_or(std::vector<std::string>{}))
      if (!send_attempt(*store, attempt)) break;  // the store is away: the rest wait for the next round
  }
  const auto waiting = store->lrs_waiting(error);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (waiting) counts_.waiting = *waiting;
}

bool LrsOutbox::send_attempt(records::RecordStore& store, const std::string& attempt) {
  std::string error;
  const std::int64_t now = seconds_now();
  // Another server of the same database may hold them.
  const auto claimed = store.claim_lrs_statements(attempt, now, now + longest_try, most_in_a_post, error);
  if (!claimed || claimed->empty()) return true;
  std::string why;
  const records::LrsState state = send(*claimed, why);
  const std::int64_t next = seconds_now() + back_off(claimed->front().tries);
  const auto count = static_cast<long long>(claimed->size());
  if (state == records::LrsState::sent)
    std::fprintf(stderr, "wardround-serve: %lld statements of attempt %s sent to the LRS at %s\n", count,
                 attempt.c_str(), config_.statements.origin().c_str());
  else if (state == records::LrsState::refused)
    std::fprintf(stderr, "wardround-serve: the LRS refused %lld statements of attempt %s (%s): kept, not sent again\n",
                 count, attempt.c_str(), why.c_str());
  else
    std::fprintf(stderr, "wardround-serve: %lld statements of attempt %s not taken (%s); trying again in %lld s\n",
                 count, attempt.c_str(), why.c_str(), static_cast<long long>(next - seconds_now()));
  std::vector<std::string> ids;
  for (const auto& statement : *claimed) ids.push_back(statement.id);
  store.lrs_statements_tried(ids, state, next, error);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (state == records::LrsState::sent) counts_.sent += ids.size();
    if (state == records::LrsState::refused) counts_.refused += ids.size();
  }
  return state != records::LrsState::waiting;
}

records::LrsState LrsOutbox::send(const std::vector<records::LrsStatement>& statements, std::string& why) {
  const auto post = [&](const std::string& body) {
    WebRequest request;
    request.method = "POST";
    request.address = config_.statements;
    request.headers = {{"Content-Type", "application/json"},
                       {"X-Experience-API-Version", "1.0.3"},
                       {"Authorization", config_.authorization}};
    request.body = body;
    const WebAnswer answer = fetch(request);
    why = answer.status ? "status " + std::to_string(answer.status) : answer.error;
    if (answer.status && !answer.body.empty()) why += ": " + excerpt(answer.body);
    return lrs_answer_of(answer.status);
  };
  const auto state_of = [](LrsAnswer answer) {
    return answer == LrsAnswer::refused ? records::LrsState::refused : records::LrsState::waiting;
  };
  std::string batch = "[";
  for (const auto& statement : statements) {
    if (batch.size() > 1) batch += ',';
    batch += statement.body;
  }
  batch += ']';
  const LrsAnswer whole = post(batch);
  if (whole == LrsAnswer::taken) return records::LrsState::sent;
  if (whole != LrsAnswer::conflict) return state_of(whole);
  // The store has one of the ids: each statement alone, so that the others
  // are stored; the ones it has count as taken.
  for (const auto& statement : statements) {
    const LrsAnswer one = post(statement.body);
    if (one == LrsAnswer::conflict)
      std::fprintf(stderr, "wardround-serve: the LRS has statement %s already\n", statement.id.c_str());
    else if (one != LrsAnswer::taken)
      return state_of(one);
  }
  return records::LrsState::sent;
}

}  // namespace serve
