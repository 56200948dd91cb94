#include "serve/score_outbox.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/numbers.h"
#include "records/percent_encoding.h"
#include "records/time_text.h"
#include "serve/random_token.h"
#include "serve/web_client.h"

namespace serve {

namespace {

using nlohmann::json;

constexpr std::chrono::seconds between_rounds{2};
constexpr std::int64_t longest_back_off = 300;
constexpr std::size_t critique_lines = 3;
// Longer than a try can take (a token and a post, 10 s each): a score
// taken by a server that then stopped is due again after this.
constexpr std::int64_t longest_try = 60;

std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// "2027-01-02T17:20:00.000Z": the time with the fraction AGS asks for.
std::string score_timestamp(std::int64_t seconds) {
  std::string text = records::utc_time_text(seconds);
  return text.substr(0, text.size() - 1) + ".000Z";
}

// The first lines of the chart's critique, without blank ones.
std::string critique_of(const std::string& chart) {
  const auto start = chart.find("CASE CRITIQUE:");
  if (start == std::string::npos) return {};
  std::string lines;
  std::size_t taken = 0, at = chart.find('\n', start);
  while (at != std::string::npos && taken < critique_lines) {
    const auto end = chart.find('\n', at + 1);
    std::string line = chart.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.find_first_not_of(' ') != std::string::npos) {
      lines += (taken ? "\n" : "") + line.substr(line.find_first_not_of(' '));
      ++taken;
    }
    at = end;
  }
  return lines;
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
                               since};
}

std::string score_body(const records::Play& play, const std::string& user_id, const std::string& timestamp) {
  std::string comment = "Rating: " + play.end.rating + ".";
  if (const std::string critique = critique_of(play.end.chart); !critique.empty()) comment += "\n" + critique;
  const json score = {{"userId", user_id},
                      // an older record may hold a total below 0, which gradebooks refuse
                      {"scoreGiven", base::given_score(play.end.score.value_or(0))},
                      {"scoreMaximum", 100},
                      {"comment", comment},
                      {"timestamp", timestamp},
                      {"activityProgress", "Completed"},
                      {"gradingProgress", "FullyGraded"}};
  // The chart's bytes are the program's; anything not UTF-8 becomes U+FFFD.
  return score.dump(-1, ' ', false, json::error_handler_t::replace);
}

ScoreOutbox::ScoreOutbox(const LtiTool& tool, std::string records)
    : tool_(tool), records_(std::move(records)), thread_([this] { run(); }) {}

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

std::string ScoreOutbox::access_token(const LtiPlatform& platform, std::string& error) {
  const std::string key = platform.issuer + '\n' + platform.client_id;
  const auto now = std::chrono::steady_clock::now();
  if (const auto kept = tokens_.find(key); kept != tokens_.end() && kept->second.second > now)
    return kept->second.first;
  const std::int64_t issued = seconds_now();
  const auto assertion = tool_.keys().sign({{"iss", platform.client_id},
                                            {"sub", platform.client_id},
                                            {"aud", platform.token_audience},
                                            {"iat", issued},
                                            {"exp", issued + 300},
                                            {"jti", random_token(16)}});
  WebRequest request;
  request.method = "POST";
  request.address = *web_address(platform.token_url);
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  request.body = "grant_type=client_credentials&client_assertion_type=" +
                 records::percent_encoded("urn:ietf:params:oauth:client-assertion-type:jwt-bearer") +
                 "&client_assertion=" + records::percent_encoded(assertion.value_or("")) +
                 "&scope=" + records::percent_encoded(ags_score_scope);
  const WebAnswer answer = fetch(request);
  const json reply = json::parse(answer.body, nullptr, false);
  if (answer.status != 200 || !reply.is_object() || !reply.contains("access_token") ||
      !reply["access_token"].is_string()) {
    error = "the platform gave no access token: " +
            (answer.status ? "status " + std::to_string(answer.status) : answer.error);
    return {};
  }
  const int lifetime =
      reply.contains("expires_in") && reply["expires_in"].is_number_integer() ? reply["expires_in"].get<int>() : 3600;
  const std::string token = reply["access_token"].get<std::string>();
  tokens_[key] = {token, now + std::chrono::seconds(std::max(0, lifetime - 60))};
  return token;
}

void ScoreOutbox::round() {
  std::string error;
  const auto store = records::open_record_store(records_, error, {5, 10});
  if (!store) return;  // the database is away: the scores wait in it
  const std::int64_t now = seconds_now();
  const auto links = store->lti_links(error);
  for (const auto& link : links.value_or(std::vector<records::LtiGradeLink>{})) {
    records::PlayFilter filter;
    filter.learner = link.learner;
    filter.part = {{link.case_no, link.part_no}};
    filter.started_from = link.since;
    filter.orders = false;
    const auto plays = store->plays(filter, error);
    for (const auto& play : plays.value_or(std::vector<records::Play>{}))
      if (play.end.score && !play.attempt.empty())
        store->queue_lti_score({play.attempt, link.issuer, link.client_id, link.lineitem,
                                score_body(play, link.user_id, score_timestamp(now)), 0, now},
                               error);
  }
  const auto due = store->due_lti_scores(now, error);
  for (const auto& score : due.value_or(std::vector<records::LtiScore>{})) {
    // Another server of the same database may have taken it.
    if (store->claim_lti_score(score.attempt, score.next_try, now + longest_try, error) != std::optional<bool>(true))
      continue;
    const LtiPlatform* platform = tool_.config().platform(score.issuer, score.client_id);
    const auto address = web_address(scores_url(score.lineitem));
    std::string why;
    bool sent = false;
    if (!platform || !address) {
      why = "its platform is no longer registered";
    } else if (const std::string token = access_token(*platform, why); !token.empty()) {
      WebRequest post;
      post.method = "POST";
      post.address = *address;
      post.headers = {{"Content-Type", "application/vnd.ims.lis.v1.score+json"}, {"Authorization", "Bearer " + token}};
      post.body = score.body;
      const WebAnswer answer = fetch(post);
      sent = answer.status >= 200 && answer.status < 300;
      if (answer.status == 401) tokens_.erase(platform->issuer + '\n' + platform->client_id);
      if (!sent) why = answer.status ? "status " + std::to_string(answer.status) : answer.error;
    }
    const std::int64_t next = now + back_off(score.tries);
    if (!sent)
      std::fprintf(stderr, "wardround-serve: score of attempt %s not taken (%s); trying again in %lld s\n",
                   score.attempt.c_str(), why.c_str(), static_cast<long long>(next - now));
    else
      std::fprintf(stderr, "wardround-serve: score of attempt %s sent to %s\n", score.attempt.c_str(),
                   score.lineitem.c_str());
    store->lti_score_tried(score.attempt, sent, next, error);
  }
}

}  // namespace serve
