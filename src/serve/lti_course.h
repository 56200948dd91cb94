// A platform's course as its teacher sees it here: the teachers launched
// into it (kept in the records database, by their cookie's hash), the course's roster
// from the platform (Names and Role Provisioning Services, fetched on the
// work pool), and the pages of the course's learners and their records.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/record_store.h"
#include "serve/lti_config.h"

namespace serve {

class PlatformTokens;

inline const std::string nrps_scope = "https://purl.imsglobal.org/spec/lti-nrps/scope/contextmembership.readonly";

// A teacher's way into one course, made by their launch.
struct CourseAccess {
  std::string issuer, client_id;
  std::string course, title;  // as LtiLaunch names them
  std::string memberships_url;
  std::string teacher;  // the teacher's name
};

// How long a teacher's way in lasts after their launch.
constexpr std::int64_t course_session_seconds = 8 * 60 * 60;

// Keeps a new way into `access` from `now` (seconds since 1970): its
// cookie's secret, or empty (with `error`) when it could not be kept.
// Blocking: the work pool only.
std::string admit_teacher(records::RecordStore& store, const CourseAccess& access, std::int64_t now,
                          std::string& error);
// The course of a cookie's secret; nothing when it is unknown or expired
// (`error` empty) or the database failed (`error` set).
std::optional<CourseAccess> find_teacher(records::RecordStore& store, const std::string& token, std::int64_t now,
                                         std::string& error);
// What a cookie's secret is kept as.
std::string course_token_hash(const std::string& token);
// The value the course's forms carry, made from the cookie's secret: a
// page of another site, which cannot read the cookie, cannot post one.
std::string course_form_token(const std::string& token);

// One member of a course as the platform's roster lists them.
struct RosterMember {
  std::string user_id, name, status;
  bool learner = false;  // a learner of the course, by its roles
};

// The roster's limits: a course larger than this is shown in part.
constexpr std::size_t longest_roster = 5000;
constexpr int most_roster_pages = 50;

// The URL of the rel="next" link in `header` (RFC 8288); empty when none.
std::string next_link(const std::string& header);

// The members listed at `url`, page after page (the next page must be at
// the same origin). Nothing, with why, when the first page cannot be read;
// a later page that fails ends the list there, with `error` saying so.
// Blocking: the work pool only.
std::optional<std::vector<RosterMember>> fetch_roster(const LtiPlatform& platform, const std::string& url,
                                                      PlatformTokens& tokens, std::string& error);

// What the course's page shows.
struct CourseView {
  std::string title, teacher;
  std::vector<records::LtiMember> members;                  // launched into the course
  std::map<std::string, std::vector<records::Play>> plays;  // of each member, by learner
  std::optional<std::vector<RosterMember>> roster;          // nothing: not offered or not read
  std::string roster_note;                                  // why the roster is missing or partial
  std::vector<records::LtiScore> refused;                   // scores the platform refused for good
  std::string issuer;                                       // to match the roster's users to learners
  std::string form_token;                                   // carried by the page's forms (course_form_token)
};

std::string course_page(const CourseView& view);
// One learner of the course: each attempt with its chart.
std::string course_learner_page(const std::string& course_title, const std::string& name,
                                const std::vector<records::Play>& plays);

}  // namespace serve
