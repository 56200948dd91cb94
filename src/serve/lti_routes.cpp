#include "serve/lti_routes.h"
#include "serve/loggable.h"
#include "serve/wall_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "records/percent_encoding.h"
#include "records/time_text.h"
#include "serve/assets.h"
#include "serve/lti_course.h"
#include "serve/lti_deep_link.h"
#include "serve/lti_launch.h"
#include "serve/lti_tool.h"
#include "serve/random_token.h"
#include "serve/request_fields.h"
#include "serve/score_outbox.h"
#include "serve/web_address.h"
#include "serve/web_pages.h"

namespace serve {

namespace {

const char launch_path[] = "/lti/launch";
const char login_path[] = "/lti/login";
const char jwks_path[] = "/lti/jwks";
const char play_path[] = "/lti/play";
const char register_path[] = "/lti/register";
const char course_path[] = "/lti/course";
const char course_learner_path[] = "/lti/course/learner";
const char course_signout_path[] = "/lti/course/signout";
const char course_resend_path[] = "/lti/course/resend";
const char course_cookie_name[] = "wardround_course";
// The learners of a course whose records one page reads.
constexpr std::size_t most_course_learners = 500;
constexpr std::size_t longest_field = 2048;

Response page(http::status status, unsigned version, std::string_view type, std::string body,
              const std::string& frame_ancestors = "'none'", const std::string& form_targets = "'self'") {
  Response res{status, version};
  res.set(http::field::server, "wardround-serve");
  res.set(http::field::content_type, boost::beast::string_view(type.data(), type.size()));
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", "same-origin");
  res.set("Content-Security-Policy",
          "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; img-src 'self' data:; "
          "frame-ancestors " +
              frame_ancestors + "; form-action " + form_targets);
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

// The platforms' pages: the only ones that may show the learner's
// terminal in a frame.
std::string platform_frames(const LtiConfig& config) {
  std::set<std::string> origins;
  for (const LtiPlatform& platform : config.platforms)
    origins.insert(platform.page_origins.begin(), platform.page_origins.end());
  std::string list = "'self'";
  for (const std::string& origin : origins) list += " " + origin;
  return list;
}

Response refused(unsigned version, const char* what, const std::string& why, const LtiConfig& config) {
  std::fprintf(stderr, "wardround-serve: LTI %s refused: %s\n", what, loggable(why).c_str());
  return page(http::status::bad_request, version, "text/html; charset=utf-8",
              message_page("Not started", "wardround could not start from your course: " + why +
                                              ". Please open it again from the course; if this happens again, tell "
                                              "your teacher."),
              platform_frames(config));
}

std::string with_query(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string result = url;
  char joint = url.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : fields) {
    result += joint + name + "=" + records::percent_encoded(value);
    joint = '&';
  }
  return result;
}

// The third-party login a platform starts (GET or POST): the login is kept
// in the records database, then the browser is sent to the platform's
// authorization endpoint, which posts the id_token back to the launch.
void login(const Request& request, ServerContext& context, const Reply& reply) {
  const unsigned v = request.version();
  LtiTool& tool = *context.lti;
  const LtiConfig& config = tool.config();
  const std::string target(request.target());
  const std::string fields = request.method() == http::verb::post
                                 ? request.body()
                                 : (target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1));
  const auto field = [&](const char* name) { return form_field(fields, name); };
  const std::string issuer = field("iss"), hint = field("login_hint"), link = field("target_link_uri"),
                    message_hint = field("lti_message_hint"), client_id = field("client_id");
  // Canvas sends the deployment as deployment_id, the others as lti_deployment_id.
  const std::string deployment =
      field("lti_deployment_id").empty() ? field("deployment_id") : field("lti_deployment_id");
  for (const std::string* text : {&issuer, &hint, &link, &message_hint, &client_id, &deployment})
    if (text->size() > longest_field) return reply(refused(v, "login", "a login parameter is too long", config));
  const LtiPlatform* platform = config.platform(issuer, client_id);
  if (!platform)
    return reply(
        refused(v, "login", "the learning platform is not registered with this tool (iss " + issuer + ")", config));
  if (hint.empty()) return reply(refused(v, "login", "the platform named no user (login_hint)", config));
  if (link != config.tool_url + launch_path && link.rfind(config.tool_url + "/", 0) != 0)
    return reply(refused(v, "login", "the link leads elsewhere than this tool (target_link_uri)", config));
  if (!deployment.empty() && !platform->deployment_known(deployment))
    return reply(refused(v, "login", "the deployment is not registered with this tool", config));
  if (context.status.draining)
    return reply(page(
        http::status::service_unavailable, v, "text/html; charset=utf-8",
        message_page("The server is closing", "This server takes no new learners now. Please try again in a moment."),
        platform_frames(config)));
  const std::int64_t now = seconds_now();
  const records::LtiLogin kept{random_token(32), random_token(32), platform->issuer, platform->client_id, now};
  std::vector<std::pair<std::string, std::string>> answer = {{"scope", "openid"},
                                                             {"response_type", "id_token"},
                                                             {"response_mode", "form_post"},
                                                             {"prompt", "none"},
                                                             {"client_id", platform->client_id},
                                                             {"redirect_uri", config.tool_url + launch_path},
                                                             {"login_hint", hint},
                                                             {"state", kept.state},
                                                             {"nonce", kept.nonce}};
  if (!message_hint.empty()) answer.emplace_back("lti_message_hint", message_hint);
  const std::string location = with_query(platform->auth_login_url, answer);
  const std::string frames = platform_frames(config);
  const bool queued = tool.with_records<std::string>(
      [kept](records::RecordStore* store, JwksCache&, const std::string& open_error) {
        std::string error = open_error;
        if (store && store->keep_lti_login(kept, kept.created_at - lti_login_lifetime_seconds, error))
          return std::string();
        return error.empty() ? std::string("unknown failure") : error;
      },
      [v, location, frames, reply](std::string error) {
        if (!error.empty()) {
          std::fprintf(stderr, "wardround-serve: LTI login not kept: %s\n", loggable(error).c_str());
          return reply(
              page(http::status::service_unavailable, v, "text/html; charset=utf-8",
                   message_page("Records unreadable", "The sign-in cannot be kept now. Please try again in a moment."),
                   frames));
        }
        Response res = page(http::status::found, v, "text/html; charset=utf-8", "", frames);
        res.set(http::field::location, location);
        reply(std::move(res));
      });
  if (!queued)
    reply(page(http::status::service_unavailable, v, "text/html; charset=utf-8",
               message_page("Busy", "The server is busy: please try again in a moment."), frames));
}

struct Checked {
  std::optional<LtiLaunch> launch;
  std::string refusal;
  std::string pick;          // a teacher's deep linking: the page to pick a part on
  std::string course_token;  // a teacher's launch: the secret of their way into the course
};

// The launch's case set: the one its link names, or the server's first.
bool choose_set(LtiLaunch& launch, const std::vector<std::string>& served, std::string& refusal) {
  if (launch.case_set.empty()) {
    launch.case_set = served.front();
    return true;
  }
  if (std::find(served.begin(), served.end(), launch.case_set) != served.end()) return true;
  refusal = "the link names a case set this server does not serve (set)";
  return false;
}

// The work of a checked launch that needs the records or the tool's key:
// a learner's place in the course and link, a teacher's list to pick from.
void settle_launch(Checked& checked, LtiTool& tool, records::RecordStore& store, std::int64_t now,
                   const std::vector<std::string>& served) {
  LtiLaunch& launch = *checked.launch;
  if (!choose_set(launch, served, checked.refusal)) return checked.launch.reset();
  std::string error;
  if (launch.deep_linking) {
    if (!launch.teaches()) {
      checked.refusal = "only a teacher of the course adds a case to it";
      return checked.launch.reset();
    }
    auto pick = pick_page(launch, tool.catalogue(), tool.config().tool_url, tool.keys(), now, error);
    if (!pick) {
      checked.refusal = error;
      return checked.launch.reset();
    }
    checked.pick = std::move(*pick);
    return;
  }
  if (launch.teaches()) {
    if (launch.course.empty()) {
      checked.refusal = "the launch names no course (context) to show its teacher";
      return checked.launch.reset();
    }
    checked.course_token = admit_teacher(store,
                                         {launch.issuer, launch.client_id, launch.course, launch.course_title,
                                          launch.memberships_url, launch.shown_name.substr(0, 200)},
                                         now, error);
    if (checked.course_token.empty()) {
      checked.refusal = "the records database failed: " + error;
      checked.launch.reset();
    }
    return;
  }
  // The course's teachers see who its learners are, by the platform's name.
  if (!launch.course.empty() && !store.keep_lti_member({launch.course, launch.learner, launch.subject,
                                                        launch.shown_name.substr(0, 200), records::utc_time_text(now)},
                                                       error)) {
    checked.refusal = "the records database failed: " + error;
    return checked.launch.reset();
  }
  // The groups the platform names, for the teacher's filters on every server.
  for (const std::string& group : launch.groups)
    if (!store.keep_learner_group({group, launch.learner, records::utc_time_text(now)}, error)) {
      checked.refusal = "the records database failed: " + error;
      return checked.launch.reset();
    }
  // The part's scores go to the link's line item from now on.
  const auto link = grade_link_of(launch, records::utc_time_text(now));
  if (link && !store.keep_lti_link(*link, error)) {
    checked.refusal = "the records database failed: " + error;
    checked.launch.reset();
  }
}

// A teacher's launch: the course's page, for that course alone.
Response open_course(unsigned v, ServerContext& context, const LtiLaunch& launch, const std::string& token) {
  std::fprintf(stderr, "wardround-serve: LTI teacher \"%s\" at %s opens the course \"%s\"\n",
               loggable(launch.shown_name).c_str(), loggable(launch.issuer).c_str(),
               loggable(launch.course_title).c_str());
  Response res =
      page(http::status::see_other, v, "text/html; charset=utf-8", "", platform_frames(context.lti->config()));
  res.set(http::field::location, course_path);
  res.set(http::field::set_cookie, std::string(course_cookie_name) + "=" + token + "; Path=" + course_path +
                                       "; HttpOnly; Secure; SameSite=None; Partitioned");
  return res;
}

// What a course request answers, made on the work pool.
struct CourseAnswer {
  http::status status = http::status::ok;
  std::string body;
  std::string location;  // a redirection (after a form)
  bool signed_out = false;
};

CourseAnswer course_message(http::status status, const std::string& title, const std::string& text) {
  return {status, message_page(title, text), "", false};
}

CourseAnswer records_unreadable(const std::string& error) {
  std::fprintf(stderr, "wardround-serve: LTI course: records unreadable: %s\n", loggable(error).c_str());
  return course_message(http::status::service_unavailable, "Records unreadable", "The records cannot be read now.");
}

// Runs `work` for the teacher of the request's cookie on the work pool, or
// answers that they are not signed in; `work` has the course and the
// cookie's secret.
using CourseWork = std::function<CourseAnswer(records::RecordStore&, const CourseAccess&, const std::string& token)>;
void for_teacher(const Request& request, ServerContext& context, CourseWork work, const Reply& reply) {
  const unsigned v = request.version();
  LtiTool& tool = *context.lti;
  const std::string frames = platform_frames(tool.config());
  const std::string token = cookie_value(request, course_cookie_name);
  const bool queued = tool.with_records<CourseAnswer>(
      [token, work = std::move(work)](records::RecordStore* store, JwksCache&, const std::string& open_error) {
        if (!store) return records_unreadable(open_error);
        std::string error;
        const auto access = find_teacher(*store, token, seconds_now(), error);
        if (!error.empty()) return records_unreadable(error);
        if (!access)
          return course_message(http::status::forbidden, "Not signed in",
                                "Open wardround from your course as its teacher first.");
        return work(*store, *access, token);
      },
      [v, frames, reply](CourseAnswer answer) {
        Response res = page(answer.status, v, "text/html; charset=utf-8", std::move(answer.body), frames);
        if (!answer.location.empty()) res.set(http::field::location, answer.location);
        if (answer.signed_out)
          res.set(http::field::set_cookie, std::string(course_cookie_name) + "=; Path=" + course_path +
                                               "; Max-Age=0; HttpOnly; Secure; SameSite=None; Partitioned");
        reply(std::move(res));
      });
  if (!queued)
    reply(page(http::status::service_unavailable, v, "text/html; charset=utf-8",
               message_page("Busy", "The server is busy: please try again in a moment."), frames));
}

// The course's page: its learners with their records beside the
// platform's roster, and the scores the platform refused. Only the plays
// of this course (and those from before plays named theirs) are counted.
CourseAnswer course_view(LtiTool& tool, records::RecordStore& store, const CourseAccess& access,
                         const std::string& token) {
  CourseView view;
  view.title = access.title;
  view.teacher = access.teacher;
  view.issuer = access.issuer;
  view.form_token = course_form_token(token);
  std::string error;
  const auto members = store.lti_members(access.course, error);
  const auto refused = members ? store.failed_lti_scores(access.course, error) : std::nullopt;
  if (!members || !refused) return records_unreadable(error);
  view.members = *members;
  view.refused = *refused;
  for (std::size_t i = 0; i < view.members.size() && i < most_course_learners; ++i) {
    records::PlayFilter filter;
    filter.learner = view.members[i].learner;
    filter.course = access.course;
    filter.orders = false;
    filter.charts = false;
    if (auto plays = store.plays(filter, error)) view.plays[view.members[i].learner] = std::move(*plays);
  }
  const LtiPlatform* platform = tool.config().platform(access.issuer, access.client_id);
  if (access.memberships_url.empty() || !platform) {
    view.roster_note = "The platform offers no roster of the course.";
  } else {
    view.roster = fetch_roster(*platform, access.memberships_url, tool.tokens(), view.roster_note);
    if (!view.roster_note.empty())
      std::fprintf(stderr, "wardround-serve: LTI roster: %s\n", loggable(view.roster_note).c_str());
  }
  return {http::status::ok, course_page(view), "", false};
}

// One learner of the course, only if the course has them, with the plays
// of this course.
CourseAnswer course_learner(records::RecordStore& store, const CourseAccess& access, const std::string& learner) {
  std::string error;
  const auto members = store.lti_members(access.course, error);
  if (!members) return records_unreadable(error);
  const auto member =
      std::find_if(members->begin(), members->end(), [&](const records::LtiMember& m) { return m.learner == learner; });
  if (member == members->end())
    return course_message(http::status::not_found, "Not in this course", "There is no such learner in your course.");
  records::PlayFilter filter;
  filter.learner = learner;
  filter.course = access.course;
  filter.orders = false;
  const auto plays = store.plays(filter, error);
  if (!plays) return records_unreadable(error);
  return {http::status::ok, course_learner_page(access.title, member->name, *plays), "", false};
}

// A form of the course's page: only with the page's own form token (the
// cookie is sent with a post from any site).
std::optional<CourseAnswer> form_refused(const std::string& body, const std::string& token) {
  if (same_secret(form_field(body, "form"), course_form_token(token))) return std::nullopt;
  std::fprintf(stderr, "wardround-serve: LTI course: a form without the page's token refused\n");
  return course_message(http::status::forbidden, "Not sent",
                        "That form did not come from your course's page. Open the page again and use it there.");
}

// Signing out ends the way in on every server.
CourseAnswer course_sign_out(records::RecordStore& store, const std::string& body, const std::string& token) {
  if (auto refused = form_refused(body, token)) return std::move(*refused);
  std::string error;
  if (!store.end_course_session(course_token_hash(token), error)) return records_unreadable(error);
  CourseAnswer answer =
      course_message(http::status::ok, "Signed out", "You are signed out. Open wardround from your course again.");
  answer.signed_out = true;
  return answer;
}

// A score the platform refused goes on its way again (once the cause is
// mended there): this course's scores only.
CourseAnswer course_resend(records::RecordStore& store, const CourseAccess& access, const std::string& body,
                           const std::string& token) {
  if (auto refused = form_refused(body, token)) return std::move(*refused);
  const std::string attempt = form_field(body, "attempt");
  if (attempt.empty() || attempt.size() > 128)
    return course_message(http::status::bad_request, "No such score", "The form names no score.");
  std::string error;
  const auto again = store.retry_lti_score(attempt, access.course, seconds_now(), error);
  if (!again) return records_unreadable(error);
  if (!*again)
    return course_message(http::status::not_found, "No such score",
                          "Your course has no refused score of that attempt (it may be on its way already).");
  std::fprintf(stderr, "wardround-serve: LTI teacher \"%s\" sends the score of %s again\n",
               loggable(access.teacher).c_str(), loggable(attempt).c_str());
  return {http::status::see_other, "", course_path, false};
}

// The id_token the platform's authorization endpoint posts (form_post):
// verified on the work pool, then the learner's session started.
void launch(const Request& request, ServerContext& context, const Reply& reply) {
  const unsigned v = request.version();
  LtiTool& tool = *context.lti;
  const std::string& body = request.body();
  if (!form_field(body, "error").empty())
    return reply(refused(v, "launch",
                         "the platform refused the sign-in (" + form_field(body, "error").substr(0, 100) + ": " +
                             form_field(body, "error_description").substr(0, 200) + ")",
                         tool.config()));
  const std::string id_token = form_field(body, "id_token"), state = form_field(body, "state");
  if (id_token.empty() || state.empty() || state.size() > 128)
    return reply(refused(v, "launch", "the platform sent no id_token or state", tool.config()));
  std::vector<std::string> served;
  for (const CaseSet& set : context.options.case_sets) served.push_back(set.name);
  const bool queued = tool.with_records<Checked>(
      [&tool, id_token, state, served](records::RecordStore* store, JwksCache& keys, const std::string& open_error) {
        Checked checked;
        if (!store) {
          checked.refusal = "the records database cannot be opened: " + open_error;
          return checked;
        }
        const std::int64_t now = seconds_now();
        checked.launch = verify_launch(id_token, state, tool.config(), *store, keys, now, checked.refusal);
        if (checked.launch) settle_launch(checked, tool, *store, now, served);
        return checked;
      },
      [v, &context, reply](Checked checked) {
        const LtiConfig& config = context.lti->config();
        if (!checked.launch) return reply(refused(v, "launch", checked.refusal, config));
        const LtiLaunch& launch = *checked.launch;
        if (!checked.pick.empty()) {
          std::fprintf(stderr, "wardround-serve: LTI deep linking for \"%s\" at %s\n",
                       loggable(launch.shown_name).c_str(), loggable(launch.issuer).c_str());
          const auto back = web_address(launch.deep_linking->return_url);
          return reply(page(http::status::ok, v, "text/html; charset=utf-8", std::move(checked.pick),
                            platform_frames(config), "'self' " + back->origin()));
        }
        if (launch.teaches()) return reply(open_course(v, context, launch, checked.course_token));
        if (context.status.draining) return reply(refused(v, "launch", "the server takes no new learners now", config));
        std::vector<std::string> args;
        if (launch.part) args = {"--play", std::to_string(launch.part->first), std::to_string(launch.part->second)};
        // The platform vouches for the learner: one launched again while
        // playing (a closed tab, another computer) gets their session back.
        SignInResult result{SignInOutcome::started, context.sessions.token_of(launch.learner), ""};
        if (result.token.empty())
          result = context.sessions.sign_in(launch.learner, *context.options.case_set(launch.case_set), args);
        if (result.outcome != SignInOutcome::started) return reply(refused(v, "launch", result.message, config));
        context.status.metrics.sign_in();
        std::fprintf(stderr, "wardround-serve: LTI launch of %s at %s as %s (\"%s\")\n",
                     loggable(launch.subject).c_str(), loggable(launch.issuer).c_str(), launch.learner.c_str(),
                     loggable(launch.shown_name).c_str());
        Response res = page(http::status::see_other, v, "text/html; charset=utf-8", "", platform_frames(config));
        res.set(http::field::location, play_path);
        // In the platform's frame the tool is a third party: the cookie
        // must be SameSite=None (so Secure), and Partitioned, so a browser
        // that blocks third-party cookies keeps it for this platform's page
        // alone.
        res.set(http::field::set_cookie, std::string(session_cookie_name) + "=" + result.token +
                                             "; Path=/; HttpOnly; Secure; SameSite=None; Partitioned");
        reply(std::move(res));
      });
  if (!queued) reply(refused(v, "launch", "the server is busy", tool.config()));
}

Response registration(unsigned v, const LtiTool& tool) {
  const LtiConfig& config = tool.config();
  const auto row = [](const std::string& what, const std::string& value) {
    return "<tr><th scope=\"row\">" + html_escaped(what) + "</th><td><code>" + html_escaped(value) +
           "</code></td></tr>";
  };
  std::string body =
      "<main class=\"box\"><h1>Adding wardround to a learning platform</h1>"
      "<p>Register wardround as an LTI 1.3 tool with these addresses:</p><table>";
  body += row("Tool URL, target link URI", config.tool_url + launch_path);
  body += row("Login initiation URL (OIDC login)", config.tool_url + login_path);
  body += row("Redirect URI (launch)", config.tool_url + launch_path);
  body += row("Public keyset URL (JWKS)", config.tool_url + jwks_path);
  body += row("Key id (kid)", tool.keys().kid());
  body += row("Custom parameters: a case part", "case=0 part=1");
  body +=
      "</table><p>Then add the platform's issuer, client ID, deployment ID and its authentication, keyset and "
      "token addresses to the tool's --lti-config file, and start wardround-serve again.</p></main>";
  return page(http::status::ok, v, "text/html; charset=utf-8", html_page("wardround: LTI registration", body));
}

}  // namespace

bool is_lti_path(const std::string& path) { return path.rfind("/lti/", 0) == 0; }

void answer_lti(const Request& request, ServerContext& context, const std::string& client, const Reply& reply) {
  const unsigned v = request.version();
  const std::string target(request.target());
  const std::string path = target.substr(0, target.find('?'));
  const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
  const bool post = request.method() == http::verb::post;
  if (!context.lti)
    return reply(
        refusal(http::status::not_found, "No learning platform", "This server was started without --lti-config.", v));
  if (path == login_path && (get || post)) {
    // Each login writes a row of the records: no faster than sign-ins.
    const auto now = Clock::now();
    if (!context.limits.sign_ins.take(client, now)) {
      context.status.metrics.refused(Refusal::too_many_tries);
      Response res = page(http::status::too_many_requests, v, "text/html; charset=utf-8",
                          message_page("Too many tries",
                                       "Too many sign-ins from your address. Please wait a "
                                       "moment and open wardround again from the course."),
                          platform_frames(context.lti->config()));
      res.set(http::field::retry_after, std::to_string(context.limits.sign_ins.wait_seconds(client, now)));
      return reply(std::move(res));
    }
    return login(request, context, reply);
  }
  if (path == launch_path && post) return launch(request, context, reply);
  if (path == jwks_path && get) {
    Response res = page(http::status::ok, v, "application/json", context.lti->keys().jwks().dump());
    res.set(http::field::cache_control, "max-age=300");
    return reply(std::move(res));
  }
  if (path == register_path && get) return reply(registration(v, *context.lti));
  if (path == course_path && get)
    return for_teacher(
        request, context,
        [&tool = *context.lti](records::RecordStore& store, const CourseAccess& access, const std::string& token) {
          return course_view(tool, store, access, token);
        },
        reply);
  if (path == course_learner_path && get) {
    const auto mark = target.find('?');
    const std::string learner =
        form_field(mark == std::string::npos ? "" : target.substr(mark + 1), "name").substr(0, 64);
    return for_teacher(
        request, context,
        [learner](records::RecordStore& store, const CourseAccess& access, const std::string&) {
          return course_learner(store, access, learner);
        },
        reply);
  }
  if (path == course_signout_path && post)
    return for_teacher(
        request, context,
        [body = request.body()](records::RecordStore& store, const CourseAccess&, const std::string& token) {
          return course_sign_out(store, body, token);
        },
        reply);
  if (path == course_resend_path && post)
    return for_teacher(
        request, context,
        [body = request.body()](records::RecordStore& store, const CourseAccess& access, const std::string& token) {
          return course_resend(store, access, body, token);
        },
        reply);
  if (path == play_path && get) {
    if (session_cookie(request).empty() || !context.sessions.find(session_cookie(request)))
      return reply(refused(v, "page", "the session is not known here (it may have ended)", context.lti->config()));
    const Asset* terminal = find_asset("terminal.html");
    return reply(page(http::status::ok, v, terminal->content_type, std::string(terminal->body),
                      platform_frames(context.lti->config())));
  }
  reply(refusal(http::status::not_found, "Not found", "There is no such page here.", v));
}

}  // namespace serve
