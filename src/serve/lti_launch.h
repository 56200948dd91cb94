// The checks of an LTI 1.3 launch: the id_token a platform posts back after
// its login, verified before anyone plays. Each refusal says what was wrong,
// for the page and the log.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/record_store.h"
#include "serve/jwks_cache.h"
#include "serve/lti_config.h"

namespace serve {

// How far a platform's clock may be from ours.
constexpr std::int64_t lti_clock_leeway_seconds = 60;
// How long a login waits for its launch.
constexpr std::int64_t lti_login_lifetime_seconds = 600;

inline const std::string lti_claim = "https://purl.imsglobal.org/spec/lti/claim/";

inline const std::string deep_linking_claim = "https://purl.imsglobal.org/spec/lti-dl/claim/";

// Where a deep linking request wants its answer.
struct DeepLinking {
  std::string return_url;
  nlohmann::json data;  // the platform's "data", echoed back; null when it sent none
  std::string title;    // the platform's suggested title, if any
};

struct LtiLaunch {
  std::string issuer, client_id, subject;
  std::string shown_name;  // the platform's name claim, or its given and family names
  std::string learner;     // the records' and directories' name: "lti-" and a digest of issuer and subject
  std::string deployment_id, message_type;
  std::optional<std::pair<int, int>> part;  // case and part of the link's custom parameters
  std::string case_set;                     // the link's custom "set": empty for the server's first set
  std::vector<std::string> roles;
  // The platform's course: its deployment and context, as one key (empty
  // when the launch names no context), and the course's title.
  std::string course, course_title;
  // The groups the launch puts the learner in, for the teacher's filters:
  // the course section the lis claim names (course_section_sourcedid), and
  // the course by its title; each a group name (class_group_name).
  std::vector<std::string> groups;
  std::optional<DeepLinking> deep_linking;  // only for an LtiDeepLinkingRequest
  std::string memberships_url;              // the course's roster (Names and Role Provisioning), if offered
  nlohmann::json claims;

  // A teacher of the course: an instructor or an administrator of the
  // platform, and not a learner of the course.
  bool teaches() const;
};

// The learner's name in the records for `subject` at `issuer`: the same on
// every server, and only hex digits, whatever the platform sends.
std::string lti_learner_name(const std::string& issuer, const std::string& subject);

// Checks the claims of a token whose signature is the platform's, for the
// login it answers, at `now` (seconds since 1970). Nothing, with why.
std::optional<LtiLaunch> check_launch_claims(const nlohmann::json& claims, const LtiPlatform& platform,
                                             const records::LtiLogin& login, std::int64_t now, std::string& refusal);

// The whole launch: the login of `state` taken from the records (once), the
// token read, its signature checked against the platform's keys, then its
// claims. Blocking (the database, the platform's keys): the work pool only.
std::optional<LtiLaunch> verify_launch(const std::string& id_token, const std::string& state, const LtiConfig& config,
                                       records::RecordStore& store, JwksCache& keys, std::int64_t now,
                                       std::string& refusal);

}  // namespace serve
