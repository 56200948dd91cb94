#include "serve/routes.h"

#include <optional>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "records/part_sets.h"
#include "records/percent_encoding.h"
#include "serve/assets.h"
#include "serve/class_feed.h"
#include "serve/class_groups.h"
#include "serve/class_learners.h"
#include "serve/fault_point.h"
#include "serve/lrs_outbox.h"
#include "serve/lti_routes.h"
#include "serve/oidc_provider.h"
#include "serve/oidc_routes.h"
#include "serve/open_class.h"
#include "serve/random_token.h"
#include "serve/replay.h"
#include "serve/replay_pages.h"
#include "serve/request_fields.h"
#include "serve/resume_code.h"
#include "serve/teacher_pages.h"
#include "serve/teacher_requests.h"
#include "serve/wall_clock.h"
#include "serve/web_pages.h"

namespace serve {

namespace {

const char* const cookie_name = session_cookie_name;
const char teacher_cookie_name[] = "wardround_teacher";
const char resume_cookie_name[] = "wardround_resume";
const char welcome_cookie_name[] = "wardround_welcome";
// How long a browser keeps a learner's resume code: a day's teaching.
constexpr int resume_cookie_seconds = 12 * 60 * 60;
constexpr std::uintmax_t largest_printout = 16 * 1024 * 1024;

Response response(http::status status, unsigned version, std::string_view type, std::string body) {
  Response res{status, version};
  res.set(http::field::server, "wardround-serve");
  res.set(http::field::content_type, boost::beast::string_view(type.data(), type.size()));
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("X-Frame-Options", "DENY");
  res.set("Referrer-Policy", "same-origin");  // "no-referrer" would send forms with Origin "null"
  res.set("Content-Security-Policy",
          "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; img-src 'self' data:; "
          "frame-ancestors 'none'; form-action 'self'");
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

Response html(http::status status, unsigned version, std::string body) {
  return response(status, version, "text/html; charset=utf-8", std::move(body));
}

Response redirect_to(unsigned version, const char* location) {
  Response res = html(http::status::see_other, version, "");
  res.set(http::field::location, location);
  return res;
}

Response redirect_home(unsigned version) { return redirect_to(version, "/"); }

// A page of this server, or one the teacher allowed: a page elsewhere may
// not act for a learner signed in here.
bool origin_allowed(const Request& request, const ServerContext& context) {
  const auto origin = request[http::field::origin];
  if (origin.empty()) return false;
  for (const auto& allowed : context.options.allowed_origins)
    if (origin == allowed) return true;
  const auto host = request[http::field::host];
  return !host.empty() &&
         authority_of(std::string_view(origin.data(), origin.size())) == std::string_view(host.data(), host.size());
}

// The names this server answers to besides address literals and localhost.
std::vector<std::string> known_hosts(const Options& options) {
  std::vector<std::string> names = options.allowed_hosts;
  for (const auto& origin : options.allowed_origins) names.emplace_back(authority_of(origin));
  return names;
}

bool host_known(const Request& request, const ServerContext& context) {
  const auto host = request[http::field::host];
  return host_allowed(std::string_view(host.data(), host.size()), known_hosts(context.options));
}

Response unknown_host(unsigned version) {
  return refusal(http::status::misdirected_request, "Unknown address",
                 "This server does not answer to that name. Use its address, or start it with --allow-host NAME.",
                 version);
}

// /healthz: the server answers. /readyz: it takes new learners (not
// draining, the database answering). /metrics: the counts, for Prometheus.
std::optional<Response> status_page(boost::beast::string_view target, ServerContext& context, unsigned v) {
  const ServerStatus& status = context.status;
  const int database = status.database ? status.database->state() : -1;
  if (target == "/healthz") return response(http::status::ok, v, "text/plain; charset=utf-8", "alive\n");
  if (target == "/readyz") {
    if (status.draining)
      return response(http::status::service_unavailable, v, "text/plain; charset=utf-8", "draining\n");
    if (database == 0)
      return response(http::status::service_unavailable, v, "text/plain; charset=utf-8", "database unreachable\n");
    return response(http::status::ok, v, "text/plain; charset=utf-8", "ready\n");
  }
  if (target == "/metrics") {
    Gauges now;
    now.sessions = context.sessions.count();
    now.most_sessions = context.sessions.limit();
    now.draining = status.draining;
    now.database = database;
    now.database_errors = status.database ? status.database->failures() : 0;
    if (context.feed) now.event_streams = static_cast<std::int64_t>(context.feed->streams());
    if (context.lrs) {
      const auto counts = context.lrs->counts();
      now.lrs = true;
      now.lrs_waiting = counts.waiting;
      now.lrs_sent = counts.sent;
      now.lrs_refused = counts.refused;
    }
    return response(http::status::ok, v, "text/plain; version=0.0.4; charset=utf-8", status.metrics.page(now));
  }
  return std::nullopt;
}

Response too_many(unsigned version, long seconds, const std::string& what) {
  Response res = html(http::status::too_many_requests, version,
                      message_page("Too many tries", what + " Please wait " + std::to_string(seconds) +
                                                         (seconds == 1 ? " second" : " seconds") + " and try again."));
  res.set(http::field::retry_after, std::to_string(seconds));
  return res;
}

std::shared_ptr<Session> session_of(const Request& request, ServerContext& context) {
  const std::string token = session_cookie(request);
  return token.empty() ? nullptr : context.sessions.find(token);
}

std::string cookie_header(const std::string& value, bool tls, bool clear, const char* name = cookie_name,
                          const char* path = "/") {
  std::string cookie = std::string(name) + "=" + value + "; Path=" + path + "; HttpOnly; SameSite=Strict";
  if (tls) cookie += "; Secure";
  if (clear) cookie += "; Max-Age=0";
  return cookie;
}

std::string resume_cookie(const std::string& code, bool tls) {
  return cookie_header(code, tls, false, resume_cookie_name) + "; Max-Age=" + std::to_string(resume_cookie_seconds);
}

// Who signs in with the form, once its checks have passed.
struct SignInForm {
  Admitted who{Admission::refused, "", ""};
  const CaseSet* set = nullptr;
  std::string resume;  // the resume code typed or from the cookie
  bool ask_code = false;
  std::string shown_back;  // the name typed, to show again on a refusal
  std::string name;        // the name typed, as learner_name keeps it
  std::string class_code;  // the class code typed
  std::string client;      // the key the client's address is counted under
};

// The sign-in form's checks that need no learner: the page that refuses
// it, or nothing with `form` filled in but for who signs in.
std::optional<Response> check_sign_in(const Request& request, ServerContext& context, const Client& client,
                                      SignInForm& form) {
  const unsigned v = request.version();
  Metrics& metrics = context.status.metrics;
  if (request[http::field::origin].size() > 0 && !origin_allowed(request, context)) {
    metrics.refused(Refusal::other_origin);
    return refusal(http::status::forbidden, "Refused", "Sign in from this server's own page.", v);
  }
  if (!context.open_class) return refusal(http::status::not_found, "Not found", "There is no such page here.", v);
  if (context.status.draining) {
    metrics.refused(Refusal::draining);
    Response res = html(http::status::service_unavailable, v,
                        message_page("The server is closing",
                                     "This server takes no new learners now. Please "
                                     "sign in again in a moment."));
    res.set(http::field::retry_after, "5");
    return res;
  }
  const bool ask_code = !context.options.class_code.empty();
  const std::string typed = form_field(request.body(), "name");
  const std::string shown_back = typed.size() <= 160 ? typed : "";
  const auto now = Clock::now();
  AddressLimits& limits = context.limits;
  // An address out of wrong codes (the class's or a learner's resume
  // code) is not even checked, so guessing a code goes no faster than the
  // limit.
  if (limits.wrong_codes.wait_seconds(client.key, now) > 0) {
    metrics.refused(Refusal::too_many_tries);
    return too_many(v, limits.wrong_codes.wait_seconds(client.key, now),
                    "Too many wrong class codes or resume codes from your address.");
  }
  std::string refusal_text;
  const auto typed_name = learner_name(typed, refusal_text);
  if (!typed_name) return html(http::status::bad_request, v, sign_in_page(refusal_text, "", ask_code));
  // The case set: the only one, or the one the learner chose (or a link
  // named); with several and none chosen, the learner is asked.
  const auto& sets = context.options.case_sets;
  const std::string wanted_set = form_field(request.body(), "set");
  const CaseSet* set = sets.size() == 1 && wanted_set.empty() ? &sets.front() : context.options.case_set(wanted_set);
  if (!set) {
    const std::string resume_typed = form_field(request.body(), "resume");
    std::vector<std::string> names;
    for (const CaseSet& each : sets) names.push_back(each.name);
    const std::string code = ask_code ? form_field(request.body(), "code") : "";
    if (wanted_set.empty()) return html(http::status::ok, v, case_set_page(*typed_name, code, names, "", resume_typed));
    return html(http::status::bad_request, v,
                case_set_page(*typed_name, code, names, "There is no case set of that name here: choose one of these.",
                              resume_typed));
  }
  std::string resume = form_field(request.body(), "resume");
  if (resume.empty()) resume = cookie_value(request, resume_cookie_name);
  form.set = set;
  form.resume = std::move(resume);
  form.ask_code = ask_code;
  form.shown_back = shown_back;
  form.name = *typed_name;
  form.class_code = form_field(request.body(), "code");
  form.client = client.key;
  return std::nullopt;
}

// The checks of who signs in, once the class's learners are known: the
// page that refuses them, or nothing with `form.who` filled in.
std::optional<Response> check_learner(unsigned v, ServerContext& context, SignInForm& form) {
  Metrics& metrics = context.status.metrics;
  AddressLimits& limits = context.limits;
  const auto now = Clock::now();
  const Admitted who = context.open_class->identify(form.name, form.resume);
  // A learner with their resume code has shown the class code before.
  if (who.kind != Admission::returning && form.ask_code && !same_secret(form.class_code, context.options.class_code)) {
    limits.wrong_codes.take(form.client, now);
    metrics.refused(Refusal::wrong_code);
    return html(http::status::forbidden, v, sign_in_page("That class code is not right.", form.shown_back, true));
  }
  if (who.kind == Admission::refused)
    return html(http::status::bad_request, v, sign_in_page(who.message, form.shown_back, form.ask_code));
  if (who.kind == Admission::wrong_code) {
    limits.wrong_codes.take(form.client, now);
    metrics.refused(Refusal::wrong_code);
    return html(http::status::forbidden, v, sign_in_page(who.message, form.shown_back, form.ask_code));
  }
  if (!limits.sign_ins.take(form.client, now)) {
    metrics.refused(Refusal::too_many_tries);
    return too_many(v, limits.sign_ins.wait_seconds(form.client, now), "Too many sign-ins from your address.");
  }
  form.who = who;
  return std::nullopt;
}

// The page of a sign-in the records database could not check.
Response sign_ins_unchecked(unsigned v, Metrics& metrics) {
  metrics.refused(Refusal::failed_start);
  Response res = html(http::status::service_unavailable, v, message_page("Not started", sign_ins_unchecked_text));
  res.set(http::field::retry_after, "5");
  return res;
}

// A fault in an answer that comes back from another thread ends this
// request alone.
void answer_safely(unsigned v, const Reply& reply, const std::function<void()>& answer) {
  try {
    answer();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wardround-serve: a sign-in failed: %s\n", error.what());
    reply(refusal(http::status::internal_server_error, "Server error",
                  "The server could not answer that request. Please try again.", v));
  }
}

// Signing in, once the learner is known: the name claimed for the class
// (in the records database, off the I/O thread), a new learner given their
// code there, then the program started.
void sign_in_learner(unsigned v, ServerContext& context, const SignInForm& form, const Reply& reply) {
  const bool tls = context.tls;
  Metrics& metrics = context.status.metrics;
  // Set by the step before the program starts when a new learner is given
  // their code, or when that step refuses with a page of its own.
  auto new_code = std::make_shared<std::optional<std::string>>();
  auto refused_page = std::make_shared<std::optional<Response>>();
  const auto answer_with = [v, tls, &metrics, form, new_code, refused_page, reply](SignInResult result) {
    if (*refused_page) return reply(std::move(**refused_page));
    switch (result.outcome) {
      case SignInOutcome::started: {
        metrics.sign_in();
        Response res = *new_code ? redirect_to(v, "/welcome") : redirect_home(v);
        // The session's cookie first: a script signing in reads the first.
        res.insert(http::field::set_cookie, cookie_header(result.token, tls, false));
        if (*new_code) {
          res.insert(http::field::set_cookie, resume_cookie(**new_code, tls));
          res.insert(http::field::set_cookie, cookie_header("1", tls, false, welcome_cookie_name, "/welcome"));
        } else {
          res.insert(http::field::set_cookie, resume_cookie(typed_resume_code(form.resume), tls));
        }
        return reply(std::move(res));
      }
      case SignInOutcome::name_in_use:
        metrics.refused(Refusal::name_in_use);
        return reply(html(http::status::conflict, v, sign_in_page(result.message, "", form.ask_code)));
      case SignInOutcome::full:
        metrics.refused(Refusal::class_full);
        return reply(html(http::status::service_unavailable, v, message_page("The class is full", result.message)));
      case SignInOutcome::unavailable: {
        metrics.refused(Refusal::failed_start);
        Response res = html(http::status::service_unavailable, v, message_page("Not started", result.message));
        res.set(http::field::retry_after, "5");
        return reply(std::move(res));
      }
      case SignInOutcome::failed: metrics.refused(Refusal::failed_start); break;
    }
    reply(html(http::status::internal_server_error, v, message_page("Not started", result.message)));
  };
  // A learner playing in a browser they closed, or on another machine,
  // goes on with their own session.
  if (const std::string token = context.sessions.token_of(form.who.name); !token.empty())
    return answer_with({SignInOutcome::started, token, ""});
  // A new name becomes a learner of this server only once the class has
  // given it to this sign-in: one refused because the name plays elsewhere
  // leaves no code behind that its learner never saw.
  Registry::BeforeStart admit;
  if (form.who.kind == Admission::first_time)
    admit = [&context, &metrics, form, v, new_code, refused_page](Registry::GoOn go_on) {
      const std::string code = new_resume_code();
      context.class_learners->claim(
          new_class_learner(form.who.name, code),
          [&context, &metrics, form, v, new_code, refused_page, code, go_on](ClassLearners::Claim claim) {
            const SignInResult not_added{SignInOutcome::failed, "", ""};
            if (claim.outcome == ClassLearners::Outcome::unchecked) {
              *refused_page = sign_ins_unchecked(v, metrics);
              return go_on(not_added);
            }
            context.open_class->admitted(claim.learner);
            if (claim.outcome == ClassLearners::Outcome::taken) {
              metrics.refused(Refusal::wrong_code);
              *refused_page =
                  html(http::status::forbidden, v,
                       sign_in_page("Someone signed in with that name a moment ago. If it was not you, please add "
                                    "your surname or an initial.",
                                    form.shown_back, form.ask_code));
              return go_on(not_added);
            }
            // This server's copy, beside the learners' directories; the
            // class has the learner already, so a failure here is logged.
            try {
              context.sessions.learners().keep(claim.learner);
            } catch (const std::exception& error) {
              std::fprintf(stderr, "wardround-serve: cannot keep a learner in learners.txt: %s\n", error.what());
            }
            *new_code = code;
            go_on(std::nullopt);
          });
    };
  context.sessions.sign_in(form.who.name, *form.set, {}, std::move(admit),
                           [answer_with, v, reply](SignInResult result) {
                             answer_safely(v, reply, [&] { answer_with(std::move(result)); });
                           });
}

// Signing in: the form's checks, then the class's learners read (in the
// records database, off the I/O thread), then who signs in is judged.
void sign_in(const Request& request, ServerContext& context, const Client& client, const Reply& reply) {
  SignInForm form;
  if (auto refused = check_sign_in(request, context, client, form)) return reply(std::move(*refused));
  const unsigned v = request.version();
  context.class_learners->read([&context, form, v, reply](ClassLearners::Known learners) mutable {
    answer_safely(v, reply, [&] {
      if (!learners) return reply(sign_ins_unchecked(v, context.status.metrics));
      context.open_class->know(std::move(*learners));
      if (auto refused = check_learner(v, context, form)) return reply(std::move(*refused));
      // A learner of the class who comes to this server the first time
      // has their directory here under the class's id for them.
      const records::LearnerEntry* known = context.open_class->learner(form.who.name);
      if (form.who.kind == Admission::returning && known && context.sessions.learners().id_of(known->name).empty())
        context.sessions.learners().keep(*known);
      sign_in_learner(v, context, form, reply);
    });
  });
}

// The page a new learner is sent to once: their resume code, to note down.
// The code comes from their own cookie and is shown only while the
// one-time welcome cookie lasts.
Response welcome(const Request& request, ServerContext& context) {
  const unsigned v = request.version();
  const auto session = session_of(request, context);
  const std::string code = typed_resume_code(cookie_value(request, resume_cookie_name));
  if (!session || !context.open_class || cookie_value(request, welcome_cookie_name) != "1" ||
      !context.open_class->holds_code(session->name(), code))
    return redirect_home(v);
  // Reading the code takes longer than the wait for a page to open.
  session->wait_for_viewer();
  Response res = html(http::status::ok, v, resume_code_page(session->name(), shown_resume_code(code)));
  res.set(http::field::set_cookie, cookie_header("", context.tls, true, welcome_cookie_name, "/welcome"));
  return res;
}

Response sign_out(const Request& request, ServerContext& context) {
  if (!origin_allowed(request, context))
    return refusal(http::status::forbidden, "Refused", "Sign out from this server's own page.", request.version());
  if (const auto session = session_of(request, context)) session->end("You have signed out.");
  Response res = redirect_home(request.version());
  res.insert(http::field::set_cookie, cookie_header("", context.tls, true));
  // Signing out forgets the learner on this computer (a ward's shared
  // one): going on needs the resume code typed.
  res.insert(http::field::set_cookie, cookie_header("", context.tls, true, resume_cookie_name));
  return res;
}

std::optional<std::string> read_printout(const Session& session) {
  const auto file = session.directory() / "PRINTOUT.TXT";
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size == 0 || size > largest_printout) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) return std::nullopt;
  return bytes;
}

Response printout(const Request& request, ServerContext& context, bool as_page) {
  const unsigned v = request.version();
  const auto session = session_of(request, context);
  if (!session) return refusal(http::status::unauthorized, "Not signed in", "Sign in to see your chart.", v);
  const auto bytes = read_printout(*session);
  if (!bytes) return refusal(http::status::not_found, "No chart yet", "Choose Print Chart in the program first.", v);
  if (as_page) return html(http::status::ok, v, printable_page(*bytes));
  Response res = response(http::status::ok, v, "text/plain; charset=utf-8", *bytes);
  res.set(http::field::content_disposition, "attachment; filename=\"PRINTOUT.TXT\"");
  return res;
}

// What a teacher's page answers instead of itself: nothing when the
// teacher's view is open and the teacher signed in.
std::optional<Response> teacher_not_signed_in(const Request& request, ServerContext& context) {
  const unsigned v = request.version();
  if (!context.teacher.open())
    return refusal(http::status::not_found, "No teacher's view",
                   "This server was started without --teacher-password-file.", v);
  if (!context.teacher.signed_in(cookie_value(request, teacher_cookie_name)))
    return html(http::status::ok, v, teacher_sign_in_page(""));
  return std::nullopt;
}

// The teacher's pages; each one needs the teacher signed in. The records
// are read, and the page made, on the work pool; a page reads only what it
// shows.
void teacher_view(const Request& request, ServerContext& context, const std::string& path, const Reply& reply) {
  const unsigned v = request.version();
  if (auto refused = teacher_not_signed_in(request, context)) return reply(std::move(*refused));
  const std::string target(request.target());
  const auto mark = target.find('?');
  const std::string query = mark == std::string::npos ? "" : target.substr(mark + 1);
  std::vector<std::string> sets;
  for (const CaseSet& set : context.options.case_sets) sets.push_back(set.name);
  const auto wanted = teacher_request(
      path, [&](const std::string& name) { return form_field(query, name); }, context.sessions.playing(), sets,
      context.feed ? context.feed->places() : std::map<std::string, std::string>{});
  if (!wanted) return reply(refusal(http::status::bad_request, "No such part", "Name a part as case=C&part=P.", v));
  const bool queued = context.teacher.with_records<Response>(
      [v, wanted = *wanted, groups_file = context.options.groups_file, here = context.sessions.server_id()](
          records::RecordStore* store, const std::string& open_error) mutable {
        std::string error = open_error;
        TeacherRecords read;
        bool ok = store != nullptr, too_big = false;
        // The class's groups, read afresh: an edit of the file shows at
        // once; with those the platforms' launches named.
        std::optional<std::vector<std::string>> members;
        ClassGroups groups;
        if (!groups_file.empty()) {
          auto from_file = read_class_groups(groups_file, error);
          if (!from_file)
            return refusal(http::status::service_unavailable, "Groups unreadable",
                           "The class's groups cannot be read: " + error, v);
          groups = std::move(*from_file);
        }
        if (store) {
          const auto launched = store->learner_groups(error);
          ok = launched.has_value();
          if (launched) add_launch_groups(groups, *launched);
        }
        for (const auto& [name, learners] : groups) read.groups.push_back(name);
        if (!wanted.group.empty()) {
          const auto found = groups.find(wanted.group);
          members = found == groups.end() ? std::vector<std::string>{} : found->second;
        }
        if (wanted.summaries) wanted.summaries->learners = members;
        // A part's page of no set named is that of the first set with the
        // part (a link from a page names its set).
        if (ok && wanted.filter.part && !wanted.filter.case_set) {
          const auto part_sets =
              records::sets_with_part(*store, wanted.filter.part->first, wanted.filter.part->second, error);
          ok = part_sets.has_value();
          if (ok) wanted.filter.case_set = part_sets->empty() ? "" : part_sets->front();
        }
        if (wanted.filter.part) read.case_set = wanted.filter.case_set.value_or("");
        if (ok && wanted.summaries) {
          // The whole table's count, then (for a page by key) how many rows
          // come before the page's first.
          auto all = *wanted.summaries;
          all.after.reset(), all.before.reset();
          const auto total = store->class_row_count(all, error);
          const auto parts = total ? store->part_titles(error) : std::nullopt;
          ok = parts &&
               store->each_class_row(
                   *wanted.summaries, [&](records::ClassRow&& row) { read.rows.push_back(std::move(row)); }, error);
          if (ok) read.total_rows = *total, read.parts = *parts;
          if (ok && (wanted.summaries->after || wanted.summaries->before)) {
            if (read.rows.empty()) {
              read.first_row = wanted.summaries->after ? *total : 0;
            } else {
              const auto& first = read.rows.front();
              all.before = records::ClassKey{first.learner, first.case_set, first.case_no, first.part_no};
              const auto ahead = store->class_row_count(all, error);
              ok = ahead.has_value();
              if (ok) read.first_row = *ahead;
            }
          }
        } else if (ok && wanted.each_play) {
          ok = store->each_play(
              wanted.filter,
              [&](records::Play&& play) {
                if (!too_big && !wanted.each_play(play, read.streamed)) too_big = true;
              },
              error);
        } else if (ok && wanted.tallies) {
          auto tallies =
              store->part_tallies(read.case_set, wanted.filter.part->first, wanted.filter.part->second, error);
          auto offered = tallies ? store->offered_orders(read.case_set, wanted.filter.part->first,
                                                         wanted.filter.part->second, error)
                                 : std::nullopt;
          ok = offered.has_value();
          if (ok) read.tallies = std::move(*tallies), read.offered = std::move(*offered);
        } else if (ok) {
          auto plays = store->plays(wanted.filter, error);
          ok = plays.has_value();
          if (ok) read.plays = std::move(*plays);
          if (ok && members && !wanted.filter.learner)
            std::erase_if(read.plays, [&](const records::Play& play) {
              return std::find(members->begin(), members->end(), play.start.learner) == members->end();
            });
          if (ok && wanted.filter.part) {
            auto offered =
                store->offered_orders(read.case_set, wanted.filter.part->first, wanted.filter.part->second, error);
            ok = offered.has_value();
            if (ok) read.offered = std::move(*offered);
          }
        }
        // Who plays on the class's other servers; the page shows this
        // server's own learners without them should that fail.
        if (ok && wanted.playing_elsewhere) {
          std::string unread;
          if (auto rows = store->sign_ins(seconds_now(), unread)) {
            std::erase_if(*rows, [&](const records::SignInRow& row) { return row.server == here; });
            read.elsewhere = std::move(*rows);
          }
        }
        if (ok && wanted.named) {
          std::set<std::string> learners(wanted.named->begin(), wanted.named->end());
          for (const auto& other : read.elsewhere) learners.insert(other.learner);
          for (const auto& row : read.rows) learners.insert(row.learner);
          for (const auto& play : read.plays) learners.insert(play.start.learner);
          auto names = store->learner_names({learners.begin(), learners.end()}, error);
          ok = names.has_value();
          if (ok) read.names = std::move(*names);
        }
        if (!ok)
          return refusal(http::status::service_unavailable, "Records unreadable",
                         "The learner records cannot be read: " + error, v);
        if (too_big)
          return refusal(http::status::payload_too_large, "Too many statements",
                         "That is more than one download holds: choose a shorter date range, or use "
                         "wardround-report --xapi on the server.",
                         v);
        const TeacherAnswer answer = wanted.answer(read);
        Response res = response(http::status::ok, v, answer.content_type, answer.body);
        if (!answer.download.empty())
          res.set(http::field::content_disposition, "attachment; filename=\"" + answer.download + "\"");
        return res;
      },
      reply);
  if (!queued)
    reply(refusal(http::status::service_unavailable, "Busy", "The server is busy: please try again in a moment.", v));
}

// The replay player runs the terminal in WebAssembly: its pages alone may
// compile it.
Response replay_html(unsigned version, std::string body) {
  Response res = html(http::status::ok, version, std::move(body));
  res.set("Content-Security-Policy",
          "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
          "connect-src 'self'; img-src 'self' data:; font-src 'self' data:; frame-ancestors 'none'; "
          "form-action 'self'");
  return res;
}

std::string query_of(const Request& request) {
  const std::string target(request.target());
  const auto mark = target.find('?');
  return mark == std::string::npos ? "" : target.substr(mark + 1);
}

// One replay's player page, or its file (`cast`), read on the work pool.
void answer_replay(const Request& request, ServerContext& context, const std::filesystem::path& file, bool cast,
                   std::string cast_url, std::string back_url, std::string back_text, const Reply& reply) {
  const unsigned v = request.version();
  const auto missing = [v] {
    return refusal(http::status::not_found, "No replay", "There is no replay of that attempt here.", v);
  };
  if (file.empty()) return reply(missing());
  const bool queued = context.teacher.on_worker<Response>(
      [=]() -> Response {
        if (cast) {
          const auto text = read_replay(file);
          if (!text) return missing();
          return response(http::status::ok, v, "application/x-asciicast", *text);
        }
        const auto page = replay_page(file, cast_url, back_url, back_text);
        return page ? replay_html(v, *page) : missing();
      },
      reply);
  if (!queued)
    reply(refusal(http::status::service_unavailable, "Busy", "The server is busy: please try again in a moment.", v));
}

// /teacher/watch?name=N: a learner's screen as it is played, read-only,
// large enough for a projector.
Response teacher_watch(const Request& request, ServerContext& context) {
  const unsigned v = request.version();
  if (auto refused = teacher_not_signed_in(request, context)) return std::move(*refused);
  const std::string name = form_field(query_of(request), "name");
  const std::string body =
      "<link rel=\"stylesheet\" href=\"/assets/xterm.css\"><main class=\"watch\"><h1>" + html_escaped(name) +
      "'s screen, live <button type=\"button\" id=\"fullscreen\">Full screen</button></h1>"
      "<p id=\"status\" role=\"status\">Watching: the learner is told. Keys here reach nothing.</p>"
      "<div id=\"screen\" data-socket=\"/teacher/watch/socket?name=" +
      records::percent_encoded(name) + "\"></div><p><a href=\"/teacher/learner?name=" + records::percent_encoded(name) +
      "\">Back to " + html_escaped(name) + "</a></p></main><script src=\"/assets/xterm.js\"></script>";
  return html(http::status::ok, v, html_page("wardround: watching " + name, body, "/assets/watch.js"));
}

// /teacher/replay?name=N&attempt=A and its .cast: any learner's replay.
void teacher_replay(const Request& request, ServerContext& context, bool cast, const Reply& reply) {
  if (auto refused = teacher_not_signed_in(request, context)) return reply(std::move(*refused));
  const std::string query = query_of(request);
  const std::string name = form_field(query, "name"), attempt = form_field(query, "attempt");
  const auto directory = context.sessions.known_directory(name);
  const std::string which = "name=" + records::percent_encoded(name) + "&attempt=" + records::percent_encoded(attempt);
  answer_replay(request, context, directory.empty() ? directory : replay_file(directory, attempt), cast,
                "/teacher/replay.cast?" + which, "/teacher/learner?name=" + records::percent_encoded(name),
                "Back to " + name, reply);
}

// /replays, /replay?attempt=A and its .cast: the learner's own.
void own_replay(const Request& request, ServerContext& context, const std::string& path, const Reply& reply) {
  const unsigned v = request.version();
  const auto session = session_of(request, context);
  if (!session) return reply(refusal(http::status::unauthorized, "Not signed in", "Sign in to see your replays.", v));
  const auto directory = session->directory();
  if (path == "/replays") {
    const bool queued = context.teacher.on_worker<Response>(
        [v, directory] { return html(http::status::ok, v, replay_list_page(directory, "/replay?attempt=")); }, reply);
    if (!queued)
      reply(refusal(http::status::service_unavailable, "Busy", "The server is busy: please try again in a moment.", v));
    return;
  }
  const std::string attempt = form_field(query_of(request), "attempt");
  answer_replay(request, context, replay_file(directory, attempt), path == "/replay.cast",
                "/replay.cast?attempt=" + records::percent_encoded(attempt), "/replays", "Your replays", reply);
}

void teacher_sign_in(const Request& request, ServerContext& context, const std::string& client, const Reply& reply) {
  const unsigned v = request.version();
  if (!origin_allowed(request, context))
    return reply(refusal(http::status::forbidden, "Refused", "Sign in from this server's own page.", v));
  context.teacher.sign_in(client, form_field(request.body(), "password"),
                          [v, tls = context.tls, reply](std::optional<std::string> token, std::string refused) {
                            if (!token) return reply(html(http::status::forbidden, v, teacher_sign_in_page(refused)));
                            Response res = redirect_to(v, "/teacher");
                            res.set(http::field::set_cookie,
                                    cookie_header(*token, tls, false, teacher_cookie_name, "/teacher"));
                            reply(std::move(res));
                          });
}

Response teacher_sign_out(const Request& request, ServerContext& context) {
  if (!origin_allowed(request, context))
    return refusal(http::status::forbidden, "Refused", "Sign out from this server's own page.", request.version());
  context.teacher.sign_out(cookie_value(request, teacher_cookie_name));
  Response res = redirect_to(request.version(), "/teacher");
  res.set(http::field::set_cookie, cookie_header("", context.tls, true, teacher_cookie_name, "/teacher"));
  return res;
}

}  // namespace

// Wrong class codes: enough for a class that mistypes, far too few to guess.
constexpr double wrong_codes_per_minute = 10;

AddressLimits::AddressLimits(const Options& options)
    : sign_ins(options.sign_ins_per_minute, options.sign_ins_per_minute),
      wrong_codes(wrong_codes_per_minute, wrong_codes_per_minute) {}

Client client_of(const Request& request, const boost::asio::ip::address& peer, const Options& options) {
  namespace ip = boost::asio::ip;
  ip::address client = peer;
  bool trusted = false;
  for (const auto& proxy : options.trusted_proxies) {
    boost::system::error_code error;
    const ip::address address = ip::make_address(proxy, error);
    if (!error && address == peer) trusted = true;
  }
  if (trusted) {
    // The proxy appends the address it took the connection from: the last
    // entry is the only one it vouches for.
    const auto header = request["X-Forwarded-For"];
    std::string_view list(header.data(), header.size());
    std::string_view last = list.substr(list.rfind(',') == std::string_view::npos ? 0 : list.rfind(',') + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    boost::system::error_code error;
    const ip::address forwarded = ip::make_address(std::string(last), error);
    if (!error) client = forwarded;
  }
  return Client{address_key(client)};
}

std::string session_cookie(const Request& request) { return cookie_value(request, cookie_name); }

std::string teacher_cookie(const Request& request) { return cookie_value(request, teacher_cookie_name); }

std::optional<Response> check_event_stream(const Request& request, ServerContext& context) {
  const unsigned v = request.version();
  if (!host_known(request, context)) {
    context.status.metrics.refused(Refusal::unknown_host);
    return unknown_host(v);
  }
  if (!context.feed) return refusal(http::status::not_found, "Not found", "There is no such page here.", v);
  if (!context.teacher.open() || !context.teacher.signed_in(teacher_cookie(request)))
    return refusal(http::status::forbidden, "Refused", "Sign in as the teacher first.", v);
  if (context.feed->streams() >= ClassFeed::most_streams) {
    Response res = refusal(http::status::service_unavailable, "Busy",
                           "Too many of the teacher's pages are open: close some, or reload this one.", v);
    res.set(http::field::retry_after, "30");
    return res;
  }
  return std::nullopt;
}

std::string cookie_value(const Request& request, const char* name) {
  const auto header = request[http::field::cookie];
  return cookie_in_header(std::string_view(header.data(), header.size()), name);
}

Response refusal(http::status status, const std::string& title, const std::string& message, unsigned version) {
  return html(status, version, message_page(title, message));
}

Response answer(const Request& request, ServerContext& context, [[maybe_unused]] const Client& client) {
  const unsigned v = request.version();
  // For probes and scrapers, which may use any name: no learner's state.
  if (request.method() == http::verb::get || request.method() == http::verb::head) {
    if (const auto probe = status_page(request.target(), context, v)) return *probe;
  }
  if (!host_known(request, context)) {
    context.status.metrics.refused(Refusal::unknown_host);
    return unknown_host(v);
  }
  const std::string target(request.target());
  fault_point("request", target);
  const std::string path = target.substr(0, target.find('?'));
  const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
  if (request.method() == http::verb::post) {
    if (path == "/signout") return sign_out(request, context);
    if (path == "/teacher/signout") return teacher_sign_out(request, context);
  } else if (get) {
    if (path == "/") {
      if (!session_of(request, context)) {
        // A link may name the case set: /?set=NAME.
        const auto mark = target.find('?');
        std::string set = mark == std::string::npos ? "" : form_field(target.substr(mark + 1), "set");
        if (!context.options.case_set(set)) set.clear();
        const std::string provider =
            context.oidc ? oidc_sign_in_part(context.oidc->settings().name, set) : std::string();
        if (!context.open_class && context.oidc)
          return html(http::status::ok, v,
                      html_page("wardround: sign in",
                                "<main class=\"box\"><h1>wardround</h1><p>Clinical cases to "
                                "play in your browser.</p>" +
                                    provider + "</main>"));
        if (!context.open_class)
          return html(http::status::ok, v,
                      message_page("Sign in",
                                   "This server does not take names typed here. Please sign in through "
                                   "your school's learning platform."));
        std::string page = sign_in_page("", "", !context.options.class_code.empty(), set);
        // Beside the typed names, the school's accounts.
        if (const auto end = page.rfind("</main>"); end != std::string::npos && !provider.empty())
          page.insert(end, provider);
        return html(http::status::ok, v, std::move(page));
      }
      const Asset* terminal = find_asset("terminal.html");
      return response(http::status::ok, v, terminal->content_type, std::string(terminal->body));
    }
    if (path.rfind("/assets/", 0) == 0) {
      if (const Asset* asset = find_asset(path.substr(8))) {
        Response res = response(http::status::ok, v, asset->content_type, std::string(asset->body));
        res.set(http::field::cache_control, "max-age=3600");
        return res;
      }
    }
    if (path == "/welcome") return welcome(request, context);
    if (path == "/printout") return printout(request, context, false);
    if (path == "/printout/view") return printout(request, context, true);
    if (path == "/teacher/watch") return teacher_watch(request, context);
  } else {
    return refusal(http::status::method_not_allowed, "Not allowed", "This server only shows pages.", v);
  }
  return refusal(http::status::not_found, "Not found", "There is no such page here.", v);
}

bool answer_later(const Request& request, ServerContext& context, const std::string& client, Reply reply) {
  // A Host this server does not answer to is refused by answer().
  if (!host_known(request, context)) return false;
  const std::string target(request.target());
  const std::string path = target.substr(0, target.find('?'));
  if (request.method() == http::verb::post && path == "/signin") {
    sign_in(request, context, Client{client}, reply);
    return true;
  }
  if (request.method() == http::verb::post && path == "/teacher/signin" && context.teacher.open()) {
    teacher_sign_in(request, context, client, reply);
    return true;
  }
  if (is_lti_path(path)) {
    answer_lti(request, context, client, reply);
    return true;
  }
  if (is_oidc_path(path)) {
    answer_oidc(request, context, client, reply);
    return true;
  }
  const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
  if (get && (path == "/teacher/replay" || path == "/teacher/replay.cast")) {
    teacher_replay(request, context, path == "/teacher/replay.cast", reply);
    return true;
  }
  if (get && (path == "/replays" || path == "/replay" || path == "/replay.cast")) {
    own_replay(request, context, path, reply);
    return true;
  }
  if (get && is_teacher_path(path)) {
    teacher_view(request, context, path, reply);
    return true;
  }
  return false;
}

Upgrade check_upgrade(const Request& request, ServerContext& context) {
  const unsigned v = request.version();
  if (!host_known(request, context)) {
    context.status.metrics.refused(Refusal::unknown_host);
    return {nullptr, "", unknown_host(v)};
  }
  const std::string target(request.target());
  const bool watch = target.rfind("/teacher/watch/socket?", 0) == 0;
  if (target != "/terminal" && !watch)
    return {nullptr, "", refusal(http::status::not_found, "Not found", "There is no such page here.", v)};
  if (!origin_allowed(request, context)) {
    context.status.metrics.refused(Refusal::other_origin);
    return {nullptr, "",
            refusal(http::status::forbidden, "Refused", "The terminal opens only from this server's own page.", v)};
  }
  if (watch) {
    if (!context.teacher.open() || !context.teacher.signed_in(cookie_value(request, teacher_cookie_name)))
      return {nullptr, "", refusal(http::status::forbidden, "Refused", "Sign in as the teacher first.", v)};
    const auto watched = context.sessions.find_by_name(form_field(target.substr(target.find('?') + 1), "name"));
    if (!watched) return {nullptr, "That learner is not playing now.", std::nullopt, true};
    return {watched, "", std::nullopt, true};
  }
  const auto session = session_of(request, context);
  if (!session)
    return {nullptr, "Your sign-in is not known here (it may have ended). Please sign in again.", std::nullopt};
  return {session, "", std::nullopt};
}

}  // namespace serve
