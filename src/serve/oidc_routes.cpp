#include "serve/oidc_routes.h"
#include "serve/loggable.h"
#include "serve/wall_clock.h"

#include <chrono>
#include <cstdio>

#include "records/percent_encoding.h"
#include "records/time_text.h"
#include "serve/oidc_provider.h"
#include "serve/random_token.h"
#include "serve/request_fields.h"
#include "serve/web_pages.h"

namespace serve {

namespace {

const char start_path[] = "/oidc/start";
const char callback_path[] = "/oidc/callback";
// The browser's half of a sign-in: the state it was sent away with, so a
// sign-in started in another browser (a link an attacker made with their
// own code) is refused.
const char state_cookie_name[] = "wardround_oidc";
constexpr std::size_t longest_state = 128;
constexpr std::size_t longest_code = 2048;

Response page(http::status status, unsigned version, std::string body) {
  Response res{status, version};
  res.set(http::field::server, "wardround-serve");
  res.set(http::field::content_type, "text/html; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("X-Frame-Options", "DENY");
  // The provider's page must not learn the code from where it came back to.
  res.set("Referrer-Policy", "no-referrer");
  res.set("Content-Security-Policy",
          "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; frame-ancestors 'none'; "
          "form-action 'self'");
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

std::string state_cookie(const std::string& value, bool tls, bool clear) {
  // Lax: the provider's redirect back is a top-level navigation from its
  // site, which a Strict cookie would not come with.
  std::string cookie = std::string(state_cookie_name) + "=" + value + "; Path=/oidc/; HttpOnly; SameSite=Lax";
  if (tls) cookie += "; Secure";
  cookie += clear ? "; Max-Age=0" : "; Max-Age=" + std::to_string(oidc_login_lifetime_seconds);
  return cookie;
}

Response refused(unsigned version, const ServerContext& context, const std::string& why,
                 http::status status = http::status::bad_request) {
  const std::string& provider = context.oidc->settings().name;
  std::fprintf(stderr, "wardround-serve: OIDC sign-in refused: %s\n", loggable(why).c_str());
  Response res = page(status, version,
                      message_page("Not signed in", "You could not be signed in with " + provider + ": " + why +
                                                        ". Please sign in again from the start page; if this "
                                                        "happens again, tell your teacher."));
  res.set(http::field::set_cookie, state_cookie("", context.tls, true));
  return res;
}

// Where the provider sends the learner back: as registered there
// (--oidc-redirect-uri), or this server at the address the learner used
// (a Host already checked to be one this server answers to).
std::string redirect_uri_of(const Request& request, const ServerContext& context) {
  if (!context.options.oidc_redirect_uri.empty()) return context.options.oidc_redirect_uri;
  const auto host = request[http::field::host];
  return std::string(context.tls ? "https://" : "http://") + std::string(host.data(), host.size()) + callback_path;
}

std::string query_of(const Request& request) {
  const std::string target(request.target());
  const auto mark = target.find('?');
  return mark == std::string::npos ? "" : target.substr(mark + 1);
}

struct Started {
  std::string location, error;
};

// The learner leaves for the provider: the sign-in is kept in the records
// database (any server behind the proxy may take it back), with its PKCE
// verifier, and the browser keeps its state.
void start(const Request& request, ServerContext& context, const Reply& reply) {
  const unsigned v = request.version();
  OidcProvider& provider = *context.oidc;
  if (context.status.draining)
    return reply(page(
        http::status::service_unavailable, v,
        message_page("The server is closing", "This server takes no new learners now. Please try again in a moment.")));
  std::string set = form_field(query_of(request), "set");
  if (!context.options.case_set(set)) set.clear();
  // With several sets the learner chooses one before leaving for the
  // provider: the sign-in comes back with the set it was started with.
  // Links, not a form: a form's redirect to the provider would break the
  // page's form-action rule.
  if (set.empty() && context.options.case_sets.size() > 1) {
    std::string choices;
    for (const CaseSet& each : context.options.case_sets)
      choices += "<li><a id=\"set-" + html_escaped(each.name) + "\" href=\"" +
                 html_escaped(std::string(start_path) + "?set=" + records::percent_encoded(each.name)) + "\">" +
                 html_escaped(each.name) + "</a></li>";
    return reply(page(http::status::ok, v,
                      html_page("wardround: choose your cases",
                                "<main class=\"box\"><h1>Choose your cases</h1><p>Sign in with " +
                                    html_escaped(provider.settings().name) +
                                    " for the case set:</p><ul class=\"provider\">" + choices + "</ul></main>")));
  }
  const records::OidcLogin kept{random_token(32), random_token(32), random_token(32), set, seconds_now()};
  const std::string redirect_uri = redirect_uri_of(request, context);
  const bool tls = context.tls;
  const bool queued = provider.with_records<Started>(
      [&provider, kept, redirect_uri](records::RecordStore* store, const std::string& open_error) {
        Started started;
        const auto endpoints = provider.endpoints(started.error);
        if (!endpoints) return started;
        if (!store) {
          started.error = "the records database cannot be opened: " + open_error;
          return started;
        }
        if (!store->keep_oidc_login(kept, kept.created_at - oidc_login_lifetime_seconds, started.error)) {
          if (started.error.empty()) started.error = "the records database failed";
          return started;
        }
        using records::percent_encoded;
        const OidcSettings& settings = provider.settings();
        const char joint = endpoints->authorization.find('?') == std::string::npos ? '?' : '&';
        started.location = endpoints->authorization + joint + "response_type=code&scope=openid%20profile" +
                           "&client_id=" + percent_encoded(settings.client_id) +
                           "&redirect_uri=" + percent_encoded(redirect_uri) + "&state=" + kept.state +
                           "&nonce=" + kept.nonce + "&code_challenge=" + pkce_challenge(kept.verifier) +
                           "&code_challenge_method=S256";
        return started;
      },
      [v, &context, tls, state = kept.state, reply](Started started) {
        if (started.location.empty()) {
          std::fprintf(stderr, "wardround-serve: OIDC sign-in not started: %s\n", loggable(started.error).c_str());
          return reply(page(http::status::service_unavailable, v,
                            message_page("Not signed in", "The sign-in with " + context.oidc->settings().name +
                                                              " cannot start just now. Please try again in a moment; "
                                                              "if this happens again, tell your teacher.")));
        }
        Response res = page(http::status::found, v, "");
        res.set(http::field::location, started.location);
        res.set(http::field::set_cookie, state_cookie(state, tls, false));
        reply(std::move(res));
      });
  if (!queued)
    reply(page(http::status::service_unavailable, v,
               message_page("Busy", "The server is busy: please try again in a moment.")));
}

struct Checked {
  std::optional<OidcIdentity> identity;
  std::string case_set, refusal;
};

// The provider sends the learner back with a code: the sign-in of its
// state taken (once), the code redeemed, the ID token checked, and the
// learner's session started.
void callback(const Request& request, ServerContext& context, const Reply& reply) {
  const unsigned v = request.version();
  OidcProvider& provider = *context.oidc;
  const std::string query = query_of(request);
  const std::string state = form_field(query, "state"), code = form_field(query, "code");
  if (state.empty() || state.size() > longest_state)
    return reply(refused(v, context, "the provider sent the learner back without this server's request (state)"));
  const auto browser_state = cookie_in_header(
      std::string_view(request[http::field::cookie].data(), request[http::field::cookie].size()), state_cookie_name);
  if (!same_secret(browser_state, state))
    return reply(refused(v, context, "the sign-in was not started in this browser, or took too long (state)",
                         http::status::forbidden));
  if (const std::string error = form_field(query, "error"); !error.empty())
    return reply(refused(v, context,
                         "the provider refused the sign-in (" + error.substr(0, 100) + ": " +
                             form_field(query, "error_description").substr(0, 200) + ")"));
  if (code.empty() || code.size() > longest_code) return reply(refused(v, context, "the provider sent no usable code"));
  const std::string redirect_uri = redirect_uri_of(request, context);
  const bool queued = provider.with_records<Checked>(
      [&provider, state, code, redirect_uri](records::RecordStore* store, const std::string& open_error) {
        Checked checked;
        if (!store) {
          checked.refusal = "the records database cannot be opened: " + open_error;
          return checked;
        }
        std::string error;
        const auto login = store->take_oidc_login(state, error);
        const std::int64_t now = seconds_now();
        if (!login) {
          checked.refusal = error.empty() ? "the sign-in answers no request of this server, or was used already (state)"
                                          : "the records database failed: " + error;
          return checked;
        }
        if (login->created_at + oidc_login_lifetime_seconds < now) {
          checked.refusal = "the sign-in took too long to come back (state)";
          return checked;
        }
        const auto endpoints = provider.endpoints(checked.refusal);
        if (!endpoints) return checked;
        const auto id_token = provider.redeem(*endpoints, code, login->verifier, redirect_uri, checked.refusal);
        if (!id_token) return checked;
        checked.identity = provider.verify(*endpoints, *id_token, login->nonce, now, checked.refusal);
        checked.case_set = login->case_set;
        // The teacher's pages show the learner by the provider's name.
        if (checked.identity && !checked.identity->shown_name.empty() &&
            !store->keep_learner_name(checked.identity->learner, checked.identity->shown_name,
                                      records::utc_time_text(now), error)) {
          checked.identity.reset();
          checked.refusal = "the records database failed: " + error;
        }
        return checked;
      },
      [v, &context, reply](Checked checked) {
        if (!checked.identity) return reply(refused(v, context, checked.refusal));
        if (context.status.draining) return reply(refused(v, context, "the server takes no new learners now"));
        const OidcIdentity& who = *checked.identity;
        const CaseSet* set = context.options.case_set(checked.case_set);
        if (!set) set = &context.options.case_sets.front();
        // The provider vouches for the learner: one signing in again while
        // playing (a closed tab, another computer) gets their session back.
        SignInResult result{SignInOutcome::started, context.sessions.token_of(who.learner), ""};
        if (result.token.empty()) result = context.sessions.sign_in(who.learner, *set);
        if (result.outcome != SignInOutcome::started)
          return reply(refused(v, context, result.message, http::status::service_unavailable));
        context.status.metrics.sign_in();
        std::fprintf(stderr, "wardround-serve: OIDC sign-in of %s at %s as %s (\"%s\")\n",
                     loggable(who.subject).c_str(), loggable(context.oidc->settings().issuer).c_str(),
                     who.learner.c_str(), who.shown_name.c_str());
        // A page of this server's that goes on to the start: the session's
        // SameSite=Strict cookie is not sent along a redirect that began at
        // the provider's site.
        const std::string welcome = who.shown_name.empty() ? "You are signed in." : "Welcome, " + who.shown_name + ".";
        Response res = page(http::status::ok, v,
                            html_page("wardround: signed in",
                                      "<meta http-equiv=\"refresh\" content=\"0; url=/\"><main class=\"box\"><h1>"
                                      "Signed in</h1><p id=\"message\">" +
                                          html_escaped(welcome) +
                                          "</p><p><a href=\"/\" id=\"start\">Go on to the cases</a></p></main>"));
        std::string cookie =
            std::string(session_cookie_name) + "=" + result.token + "; Path=/; HttpOnly; SameSite=Strict";
        if (context.tls) cookie += "; Secure";
        res.insert(http::field::set_cookie, cookie);
        res.insert(http::field::set_cookie, state_cookie("", context.tls, true));
        reply(std::move(res));
      });
  if (!queued) reply(refused(v, context, "the server is busy", http::status::service_unavailable));
}

}  // namespace

bool is_oidc_path(const std::string& path) { return path.rfind("/oidc/", 0) == 0; }

std::string oidc_sign_in_part(const std::string& provider_name, const std::string& case_set) {
  const std::string link =
      std::string(start_path) + (case_set.empty() ? "" : "?set=" + records::percent_encoded(case_set));
  return "<p class=\"provider\"><a class=\"button\" id=\"oidc\" href=\"" + html_escaped(link) + "\">Sign in with " +
         html_escaped(provider_name) + "</a></p>";
}

void answer_oidc(const Request& request, ServerContext& context, const std::string& client, const Reply& reply) {
  const unsigned v = request.version();
  const std::string target(request.target());
  const std::string path = target.substr(0, target.find('?'));
  const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
  if (!context.oidc) return reply(refusal(http::status::not_found, "Not found", "There is no such page here.", v));
  if (path == start_path && get) {
    // Each start writes a row of the records: no faster than sign-ins.
    const auto now = Clock::now();
    if (!context.limits.sign_ins.take(client, now)) {
      context.status.metrics.refused(Refusal::too_many_tries);
      Response res = page(http::status::too_many_requests, v,
                          message_page("Too many tries",
                                       "Too many sign-ins from your address. Please wait a "
                                       "moment and try again."));
      res.set(http::field::retry_after, std::to_string(context.limits.sign_ins.wait_seconds(client, now)));
      return reply(std::move(res));
    }
    return start(request, context, reply);
  }
  if (path == callback_path && get) return callback(request, context, reply);
  reply(refusal(http::status::not_found, "Not found", "There is no such page here.", v));
}

}  // namespace serve
