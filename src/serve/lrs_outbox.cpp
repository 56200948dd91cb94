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

void LrsOutbox::part_ended(const EndedPart& part) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    noted_.push_back(part);
  }
  wake_.notify_all();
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

bool LrsOutbox::queue(records::RecordStore& store, const EndedPart& part, std::int64_t now) {
  std::string error;
  records::PlayFilter filter;
  filter.learner = part.learner;
  filter.started_from = part.started_after;
  filter.charts = false;
  const auto plays = store.plays(filter, error);
  if (!plays) return false;
  const auto play = std::find_if(plays->begin(), plays->end(),
                                 [&](const records::Play& each) { return each.attempt == part.attempt; });
  if (play == plays->end()) {
    std::fprintf(stderr, "wardround-serve: no record of attempt %s: no statements to send\n", part.attempt.c_str());
    return true;
  }
  json batch = json::array();
  for (auto& statement : records::xapi_statements(*play, statements_home)) batch.push_back(std::move(statement));
  return store.queue_lrs_batch({part.attempt, batch.dump(), 0, now}, error);
}

void LrsOutbox::round(bool first, bool sending) {
  std::string error;
  const auto store = records::open_record_store(records_, error, {5, 10});
  if (!store) return;  // the database is away: the parts noted wait here, the batches in it
  const std::int64_t now = seconds_now();
  std::vector<EndedPart> noted;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    noted.swap(noted_);
  }
  if (first) {
    records::PlayFilter filter;
    filter.started_from = records::utc_time_text(now - catch_up_seconds);
    filter.charts = false;
    for (const auto& play : store->plays(filter, error).value_or(std::vector<records::Play>{}))
      if (play.ended() && !play.attempt.empty()) {
        json batch = json::array();
        for (auto& statement : records::xapi_statements(play, statements_home)) batch.push_back(std::move(statement));
        store->queue_lrs_batch({play.attempt, batch.dump(), 0, now}, error);
      }
  }
  std::vector<EndedPart> left;
  for (const EndedPart& part : noted)
    if (!queue(*store, part, now)) left.push_back(part);
  if (!left.empty()) {
    const std::lock_guard<std::mutex> lock(mutex_);
    noted_.insert(noted_.begin(), left.begin(), left.end());
  }
  if (!sending) return;
  for (const auto& batch : store->due_lrs_batches(now, error).value_or(std::vector<records::LrsBatch>{})) {
    // Another server of the same database may have taken it.
    if (store->claim_lrs_batch(batch.attempt, batch.next_try, now + longest_try, error) != std::optional<bool>(true))
      continue;
    std::string why;
    const records::LrsState state = send(batch, why);
    const std::int64_t next = seconds_now() + back_off(batch.tries);
    if (state == records::LrsState::sent)
      std::fprintf(stderr, "wardround-serve: the statements of attempt %s sent to the LRS at %s\n",
                   batch.attempt.c_str(), config_.statements.origin().c_str());
    else if (state == records::LrsState::refused)
      std::fprintf(stderr, "wardround-serve: the LRS refused the statements of attempt %s (%s): kept, not sent again\n",
                   batch.attempt.c_str(), why.c_str());
    else
      std::fprintf(stderr, "wardround-serve: the statements of attempt %s not taken (%s); trying again in %lld s\n",
                   batch.attempt.c_str(), why.c_str(), static_cast<long long>(next - seconds_now()));
    store->lrs_batch_tried(batch.attempt, state, next, error);
  }
}

records::LrsState LrsOutbox::send(const records::LrsBatch& batch, std::string& why) {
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
  const LrsAnswer whole = post(batch.body);
  if (whole == LrsAnswer::taken) return records::LrsState::sent;
  if (whole != LrsAnswer::conflict) return state_of(whole);
  // The store has one of the ids: each statement alone, so that the others
  // are stored; the ones it has count as taken.
  const json statements = json::parse(batch.body, nullptr, false);
  if (!statements.is_array()) return records::LrsState::refused;
  for (const json& statement : statements) {
    const LrsAnswer one = post(statement.dump());
    if (one == LrsAnswer::conflict)
      std::fprintf(stderr, "wardround-serve: the LRS has statement %s already\n",
                   statement.value("id", std::string()).c_str());
    else if (one != LrsAnswer::taken)
      return state_of(one);
  }
  return records::LrsState::sent;
}

}  // namespace serve
