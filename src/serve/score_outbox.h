// Sends the scores of learners launched from a learning platform to the
// line items of their links (LTI Assignment and Grade Services), on a
// thread of its own. The learner's program records each part's score in
// the records database when it shows it, and the database queues the
// score of a linked part in its score outbox in the same write; every few
// seconds this posts the queued scores that are due, reading nothing else.
// A post that fails stays in the outbox and is tried again later and later
// (2 s doubling to 5 minutes): a score is never lost, even across a
// restart. One the platform refuses for good (a 4xx other than 401 and
// 429) is kept with its reason for the teacher, and not tried again.
// Servers that share a database take each score for a try before they
// send it, so it is sent by one of them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "records/record_store.h"
#include "serve/lti_launch.h"
#include "serve/lti_tokens.h"
#include "serve/lti_tool.h"

namespace serve {

inline const std::string ags_claim = "https://purl.imsglobal.org/spec/lti-ags/claim/endpoint";
inline const std::string ags_score_scope = "https://purl.imsglobal.org/spec/lti-ags/scope/score";

// The line item a launch's scores go to, when its link names a part and
// lets the tool post scores there.
std::optional<records::LtiGradeLink> grade_link_of(const LtiLaunch& launch, const std::string& since);

// The Score the platform is sent for a scored play (JSON text): scoreGiven
// (never below 0) out of scoreMaximum 100, a comment of the rating and the critique's first
// lines, completed and fully graded.
std::string score_body(const records::Play& play, const std::string& user_id, const std::string& timestamp);

// What becomes of a score after the platform's answer of `status`.
enum class ScoreFate { sent, again, refused };
ScoreFate score_fate(int status);

class ScoreOutbox {
 public:
  ScoreOutbox(const LtiTool& tool, std::string records);
  ~ScoreOutbox();
  ScoreOutbox(const ScoreOutbox&) = delete;
  ScoreOutbox& operator=(const ScoreOutbox&) = delete;

 private:
  void run();
  void round();

  const LtiTool& tool_;
  std::string records_;
  PlatformTokens tokens_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace serve
