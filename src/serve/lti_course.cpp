#include "serve/lti_course.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "records/percent_encoding.h"
#include "serve/lti_launch.h"
#include "serve/lti_tokens.h"
#include "serve/random_token.h"
#include "serve/resume_code.h"
#include "serve/web_client.h"
#include "serve/web_pages.h"

namespace serve {

namespace {

using nlohmann::json;

std::string text_of(const json& object, const char* name) {
  return object.contains(name) && object[name].is_string() ? object[name].get<std::string>().substr(0, 200)
                                                           : std::string();
}

bool is_learner(const json& roles) {
  if (!roles.is_array()) return false;
  return std::any_of(roles.begin(), roles.end(), [](const json& role) {
    if (!role.is_string()) return false;
    const std::string text = role.get<std::string>();
    return text == "Learner" || text == "http://purl.imsglobal.org/vocab/lis/v2/membership#Learner" ||
           text.rfind("http://purl.imsglobal.org/vocab/lis/v2/membership/Learner#", 0) == 0;
  });
}

std::string score_text(const records::Play& play) {
  return play.end.score ? std::to_string(*play.end.score) : std::string("-");
}

// "Case 0 part 1: 85 (3 attempts)" for each part a learner played.
std::string parts_summary(const std::vector<records::Play>& plays) {
  std::map<std::pair<int, int>, std::pair<int, std::string>> parts;  // attempts, latest score
  for (const records::Play& play : plays) {
    auto& [attempts, latest] = parts[{play.start.case_no, play.start.part_no}];
    ++attempts;
    if (play.end.score) latest = std::to_string(*play.end.score);
  }
  std::string text;
  for (const auto& [part, seen] : parts)
    text += (text.empty() ? "" : "; ") + std::string("case ") + std::to_string(part.first) + " part " +
            std::to_string(part.second) + ": " + (seen.second.empty() ? "no score" : seen.second) + " (" +
            std::to_string(seen.first) + (seen.first == 1 ? " attempt)" : " attempts)");
  return text;
}

}  // namespace

// The cookie's secret is random, not chosen by a person: its SHA-256 is as
// hard to reverse as the secret is to guess (as for resume codes).
std::string course_token_hash(const std::string& token) { return resume_code_hash(token); }

std::string course_form_token(const std::string& token) { return resume_code_hash("course form\n" + token); }

std::string admit_teacher(records::RecordStore& store, const CourseAccess& access, std::int64_t now,
                          std::string& error) {
  std::string token = random_token(32);
  const records::CourseSession session{course_token_hash(token),
                                       access.issuer,
                                       access.client_id,
                                       access.course,
                                       access.title,
                                       access.memberships_url,
                                       access.teacher,
                                       now + course_session_seconds};
  if (!store.keep_course_session(session, now, error)) return {};
  return token;
}

std::optional<CourseAccess> find_teacher(records::RecordStore& store, const std::string& token, std::int64_t now,
                                         std::string& error) {
  if (token.empty() || token.size() > 128) return std::nullopt;
  const auto session = store.course_session(course_token_hash(token), now, error);
  if (!session) return std::nullopt;
  return CourseAccess{session->issuer, session->client_id,       session->course,
                      session->title,  session->memberships_url, session->teacher};
}

std::string next_link(const std::string& header) {
  std::size_t at = 0;
  while ((at = header.find('<', at)) != std::string::npos) {
    const auto close = header.find('>', at);
    if (close == std::string::npos) return {};
    const std::string url = header.substr(at + 1, close - at - 1);
    const auto end = header.find('<', close);
    std::string params = header.substr(close + 1, end == std::string::npos ? std::string::npos : end - close - 1);
    std::transform(params.begin(), params.end(), params.begin(), [](unsigned char c) { return std::tolower(c); });
    params.erase(std::remove(params.begin(), params.end(), ' '), params.end());
    if (params.find("rel=\"next\"") != std::string::npos || params.find("rel=next") != std::string::npos) return url;
    at = close;
  }
  return {};
}

std::optional<std::vector<RosterMember>> fetch_roster(const LtiPlatform& platform, const std::string& url,
                                                      PlatformTokens& tokens, std::string& error) {
  const auto first = web_address(url);
  if (!first) {
    error = "the platform's roster address cannot be used";
    return std::nullopt;
  }
  const std::string token = tokens.token(platform, nrps_scope, error);
  if (token.empty()) return std::nullopt;
  std::vector<RosterMember> members;
  std::set<std::string> seen;  // each user once, however the pages overlap
  std::optional<WebAddress> page = first;
  for (int pages = 0; page; ++pages) {
    if (pages == most_roster_pages || members.size() >= longest_roster) {
      error = "the roster is longer than this page shows";
      break;
    }
    WebRequest request;
    request.address = *page;
    request.headers = {{"Accept", "application/vnd.ims.lti-nrps.v2.membershipcontainer+json"},
                       {"Authorization", "Bearer " + token}};
    const WebAnswer answer = fetch(request);
    const json body = json::parse(answer.body, nullptr, false);
    if (answer.status != 200 || !body.is_object() || !body.contains("members") || !body["members"].is_array()) {
      if (answer.status == 401) tokens.forget(platform, nrps_scope);
      error = "the platform's roster could not be read (" +
              (answer.status ? "status " + std::to_string(answer.status) : answer.error) + ")";
      if (pages == 0) return std::nullopt;
      break;
    }
    for (const json& member : body["members"]) {
      if (!member.is_object() || members.size() >= longest_roster) continue;
      RosterMember one{text_of(member, "user_id"), text_of(member, "name"), text_of(member, "status"),
                       is_learner(member.contains("roles") ? member["roles"] : json())};
      if (one.name.empty()) one.name = (text_of(member, "given_name") + " " + text_of(member, "family_name"));
      if (one.user_id.empty() || !seen.insert(one.user_id).second) continue;
      members.push_back(std::move(one));
    }
    const std::string next = next_link(answer.link);
    page.reset();
    if (!next.empty()) {
      page = web_address(next);
      // A next page elsewhere would send the course's token there.
      if (!page || page->origin() != first->origin()) {
        error = "the roster's next page is at another address: not followed";
        page.reset();
      }
    }
  }
  return members;
}

std::string course_page(const CourseView& view) {
  std::string body =
      "<main class=\"course\"><h1>" + html_escaped(view.title.empty() ? "Your course" : view.title) + "</h1>";
  const std::string form_field =
      "<input type=\"hidden\" name=\"form\" value=\"" + html_escaped(view.form_token) + "\">";
  body += "<p>Signed in from the course as " + html_escaped(view.teacher) +
          ".</p><form method=\"post\" action=\"/lti/course/signout\">" + form_field +
          "<button type=\"submit\" id=\"signout\">Sign out</button></form>";
  // The roster's users are matched to the learners here by the platform's user id.
  std::map<std::string, const records::LtiMember*> by_user;
  for (const auto& member : view.members) by_user[member.user_id] = &member;
  body +=
      "<h2>Learners</h2><table id=\"learners\"><thead><tr><th scope=\"col\">Learner</th>"
      "<th scope=\"col\">In the roster</th><th scope=\"col\">Played</th></tr></thead><tbody>";
  std::set<std::string> shown;
  const auto row = [&](const std::string& name, const std::string& in_roster, const records::LtiMember* member) {
    std::string played = "not yet";
    std::string cell = html_escaped(name);
    if (member) {
      const auto plays = view.plays.find(member->learner);
      if (plays != view.plays.end() && !plays->second.empty()) {
        played = html_escaped(parts_summary(plays->second));
        cell = "<a href=\"/lti/course/learner?name=" + records::percent_encoded(member->learner) + "\">" +
               html_escaped(name) + "</a>";
      }
    }
    body += "<tr><td>" + cell + "</td><td>" + in_roster + "</td><td>" + played + "</td></tr>";
  };
  if (view.roster)
    for (const RosterMember& member : *view.roster) {
      if (!member.learner) continue;
      const auto found = by_user.find(member.user_id);
      const records::LtiMember* launched = found == by_user.end() ? nullptr : found->second;
      if (launched) shown.insert(launched->learner);
      row(member.name.empty() ? member.user_id : member.name,
          member.status.empty() || member.status == "Active" ? "yes" : html_escaped(member.status), launched);
    }
  for (const auto& member : view.members)
    if (!shown.count(member.learner))
      row(member.name.empty() ? member.user_id : member.name, view.roster ? "no" : "-", &member);
  body += "</tbody></table>";
  if (!view.roster_note.empty()) body += "<p id=\"roster-note\">" + html_escaped(view.roster_note) + "</p>";
  if (!view.refused.empty()) {
    body +=
        "<h2>Scores the platform refused</h2><p>These scores did not reach the gradebook and are not sent "
        "again by themselves; the reason is the platform's. Once it is mended there, send a score again.</p>"
        "<table id=\"refused\"><thead><tr><th scope=\"col\">Learner</th>"
        "<th scope=\"col\">Score</th><th scope=\"col\">Reason</th><th scope=\"col\">Again</th></tr></thead><tbody>";
    std::map<std::string, std::string> names;
    for (const auto& member : view.members) names[member.learner] = member.name;
    for (const auto& score : view.refused) {
      const json sent = json::parse(score.body, nullptr, false);
      const std::string given =
          sent.is_object() && sent.contains("scoreGiven") ? sent["scoreGiven"].dump() : std::string("?");
      const std::string name = names.count(score.learner) ? names[score.learner] : score.learner;
      body += "<tr><td>" + html_escaped(name) + "</td><td>" + html_escaped(given) + "</td><td>" +
              html_escaped(score.failure) + "</td><td><form method=\"post\" action=\"/lti/course/resend\">" +
              form_field + "<input type=\"hidden\" name=\"attempt\" value=\"" + html_escaped(score.attempt) +
              "\"><button type=\"submit\" class=\"resend\" aria-label=\"Send " + html_escaped(name) + "'s score " +
              html_escaped(given) + " again\">Send again</button></form></td></tr>";
    }
    body += "</tbody></table>";
  }
  body += "</main>";
  return html_page("wardround: " + (view.title.empty() ? std::string("course") : view.title), body);
}

std::string course_learner_page(const std::string& course_title, const std::string& name,
                                const std::vector<records::Play>& plays) {
  std::string body = "<main class=\"course\"><p><a href=\"/lti/course\">" +
                     html_escaped(course_title.empty() ? "Course" : course_title) + "</a></p><h1>" +
                     html_escaped(name) + "</h1>";
  if (plays.empty()) body += "<p>No records yet.</p>";
  for (auto play = plays.rbegin(); play != plays.rend(); ++play) {
    body += "<section><h2>" + html_escaped(play->start.case_title) + ", part " + std::to_string(play->start.part_no) +
            ": " + html_escaped(play->start.part_title) + "</h2><p>Started " + html_escaped(play->start.started_at) +
            "; " + outcome_name(play->end.outcome) + "; score " + score_text(*play) +
            (play->end.rating.empty() ? "" : " (" + html_escaped(play->end.rating) + ")") + "</p>";
    if (!play->end.chart.empty())
      body += "<pre class=\"chart\" tabindex=\"0\">" + html_escaped(play->end.chart) + "</pre>";
    body += "</section>";
  }
  body += "</main>";
  return html_page("wardround: " + name, body);
}

}  // namespace serve
