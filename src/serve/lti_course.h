// A platform's course as its teacher sees it here: the teachers launched
// into it (kept on the I/O thread, by their cookie), the course's roster
// from the platform (Names and Role Provisioning Services, fetched on the
// work pool), and the pages of the course's learners and their records.
#pragma once

#include <chrono>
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

class CourseDesk {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t most_teachers = 2000;

  // A new cookie for `access`, valid for 8 hours.
  std::string admit(CourseAccess access, Clock::time_point now);
  // The course of a cookie; null when it is unknown or has expired.
  const CourseAccess* find(const std::string& token, Clock::time_point now);

 private:
  std::map<std::string, std::pair<CourseAccess, Clock::time_point>> admitted_;
};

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
};

std::string course_page(const CourseView& view);
// One learner of the course: each attempt with its chart.
std::string course_learner_page(const std::string& course_title, const std::string& name,
                                const std::vector<records::Play>& plays);

}  // namespace serve
