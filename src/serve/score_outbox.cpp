#include "serve/score_outbox.h"
#include "serve/wall_clock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "records/lti_score.h"
#include "records/time_text.h"
#include "serve/web_client.h"

namespace serve {

namespace {

using nlohmann::json;

constexpr std::chrono::seconds between_rounds{2};
constexpr std::int64_t longest_back_off = 300;
// Longer than a try can take (a token and a post, 10 s each): a score
// taken by a server that then stopped is due again after this.
constexpr std::int64_t longest_try = 60;

// What a platform answered, made safe and short for the log and the
// teacher's page.
std::string answer_text(const WebAnswer& answer) {
  std::string text = "status " + std::to_string(answer.status);
  std::string body = answer.body.substr(0, 200);
  for (char& c : body)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  if (!body.empty()) text += ": " + body;
  return text;
}

// The scores URL of a line item: "/scores" after its path, before its query.
std::string scores_url(const std::string& lineitem) {
  const auto query = lineitem.find('?');
  std::string path = lineitem.substr(0, query);
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path + "/scores" + (query == std::string::npos ? "" : lineitem.substr(query));
}

std::int64_t back_off(int tries) {
  return std::min<std::int64_t>(longest_back_off, std::int64_t{2} << std::min(tries, 10));
}

}  // namespace

std::optional<records::LtiGradeLink> grade_link_of(const LtiLaunch& launch, const std::string& since) {
  if (!launch.part || !launch.claims.contains(ags_claim) || !launch.claims[ags_claim].is_object()) return std::nullopt;
  const json& endpoint = launch.claims[ags_claim];
  if (!endpoint.contains("lineitem") || !endpoint["lineitem"].is_string() || !endpoint.contains("scope") ||
      !endpoint["scope"].is_array())
    return std::nullopt;
  const json& scopes = endpoint["scope"];
  if (std::find(scopes.begin(), scopes.end(), ags_score_scope) == scopes.end()) return std::nullopt;
  const std::string lineitem = endpoint["lineitem"].get<std::string>();
  if (!web_address(lineitem)) return std::nullopt;
  return records::LtiGradeLink{launch.learner,
                               launch.part->first,
                               launch.part->second,
                               launch.issuer,
                               launch.client_id,
                               launch.subject,
                               lineitem,
                               since,
                               launch.case_set,
                               launch.course};
}

std::string score_body(const records::Play& play, const std::string& user_id, const std::string& timestamp) {
  return records::lti_score_body(play, user_id, timestamp);
}

ScoreFate score_fate(int status) {
  if (status >= 200 && status < 300) return ScoreFate::sent;
  // A request the platform will never take (a line item gone, a user
  // not in the course, a score it finds malformed): trying it again
  // forever only fills its log. 401 (a token gone stale) and 429 (too
  // many requests) pass with time, as do its own failures (5xx).
  if (status >= 400 && status < 500 && status != 401 && status != 429) return ScoreFate::refused;
  return ScoreFate::again;
}

ScoreOutbox::ScoreOutbox(const LtiTool& tool, std::string records)
    : tool_(tool), records_(std::move(records)), tokens_(tool.keys()), thread_([this] { run(); }) {}

ScoreOutbox::~ScoreOutbox() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ScoreOutbox::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, between_rounds, [this] { return stopping_; })) {
    lock.unlock();
    try {
      round();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "wardround-serve: the score outbox failed a round: %s\n", error.what());
    }
    lock.lock();
  }
}

void ScoreOutbox::round() {
  std::string error;
  const auto store = records::open_record_store(records_, error, {5, 10});
  if (!store) return;  // the database is away: the scores wait in it
  const std::int64_t now = seconds_now();
  // The attempts are queued as they are written: only the queue is read.
  const auto due = store->due_lti_scores(now, error);
  for (const auto& score : due.value_or(std::vector<records::LtiScore>{})) {
    // Another server of the same database may have taken it.
    if (store->claim_lti_score(score.attempt, score.next_try, now + longest_try, error) != std::optional<bool>(true))
      continue;
    const LtiPlatform* platform = tool_.config().platform(score.issuer, score.client_id);
    const auto address = web_address(scores_url(score.lineitem));
    std::string why;
    ScoreFate fate = ScoreFate::again;
    if (!platform || !address) {
      why = "its platform is no longer registered";
    } else if (const std::string token = tokens_.token(*platform, ags_score_scope, why); !token.empty()) {
      WebRequest post;
      post.method = "POST";
      post.address = *address;
      post.headers = {{"Content-Type", "application/vnd.ims.lis.v1.score+json"}, {"Authorization", "Bearer " + token}};
      post.body = score.body;
      const WebAnswer answer = fetch(post);
      fate = answer.status ? score_fate(answer.status) : ScoreFate::again;
      if (answer.status == 401) tokens_.forget(*platform, ags_score_scope);
      if (fate != ScoreFate::sent) why = answer.status ? answer_text(answer) : answer.error;
    }
    const std::int64_t next = now + back_off(score.tries);
    switch (fate) {
      case ScoreFate::sent:
        std::fprintf(stderr, "wardround-serve: score of attempt %s sent to %s\n", score.attempt.c_str(),
                     score.lineitem.c_str());
        store->lti_score_tried(score.attempt, true, next, error);
        break;
      case ScoreFate::refused:
        std::fprintf(stderr,
                     "wardround-serve: score of attempt %s refused by the platform (%s); kept, not tried again\n",
                     score.attempt.c_str(), why.c_str());
        store->lti_score_failed(score.attempt, why, error);
        break;
      case ScoreFate::again:
        std::fprintf(stderr, "wardround-serve: score of attempt %s not taken (%s); trying again in %lld s\n",
                     score.attempt.c_str(), why.c_str(), static_cast<long long>(next - now));
        store->lti_score_tried(score.attempt, false, next, error);
        break;
    }
  }
}

}  // namespace serve
