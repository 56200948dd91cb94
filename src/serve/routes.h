// What the server answers to each request; the connections only carry
// the bytes.
#pragma once

#include <boost/beast/http.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "serve/address_limits.h"
#include "serve/database_probe.h"
#include "serve/metrics.h"
#include "serve/options.h"
#include "serve/registry.h"
#include "serve/teacher_desk.h"

namespace serve {

class OpenClass;

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// How often one client address may sign in and type a wrong class code.
struct AddressLimits {
  AddressLimit sign_ins;
  AddressLimit wrong_codes;
  explicit AddressLimits(const Options& options);
};

// The server's state as a monitoring system or a proxy sees it.
struct ServerStatus {
  Metrics metrics;
  bool draining = false;  // no new sign-ins
  const DatabaseProbe* database = nullptr;
};

class LtiTool;
class ClassFeed;
class OidcProvider;
class ClassLearners;
class LrsOutbox;

// The name of the learner's session cookie.
inline constexpr char session_cookie_name[] = "wardround_session";

struct ServerContext {
  const Options& options;
  Registry& sessions;
  TeacherDesk& teacher;
  AddressLimits& limits;
  ServerStatus& status;
  bool tls = false;
  OpenClass* open_class = nullptr;  // learners type their names (--open-class); nullptr: they do not
  LtiTool* lti = nullptr;           // the learning platforms' tool; null without --lti-config
  ClassFeed* feed = nullptr;        // what the teacher's open pages are told; null: no live updates
  OidcProvider* oidc = nullptr;     // the school's OpenID provider; null without --oidc-issuer
  LrsOutbox* lrs = nullptr;         // the learning record store's outbox; null without --lrs
  // The open class's learners in the records database; set with open_class.
  ClassLearners* class_learners = nullptr;
};

// Who sent a request: the key its address is counted under.
struct Client {
  std::string key;
};

// The client of a request from `peer`: the peer itself, or, when the peer
// is one of --trusted-proxy, the address that proxy put last in
// X-Forwarded-For.
Client client_of(const Request& request, const boost::asio::ip::address& peer, const Options& options);

Response answer(const Request& request, ServerContext& context, const Client& client);

// The teacher's pages and sign-in, whose slow part (the records, the
// password) runs on the work pool: `reply` gets the answer later, on the
// I/O thread. False for any other request, which answer() answers.
using Reply = std::function<void(Response)>;
bool answer_later(const Request& request, ServerContext& context, const std::string& client, Reply reply);

// A response to a request the parser refused (too large, malformed).
Response refusal(http::status status, const std::string& title, const std::string& message, unsigned version);

// A WebSocket request: the session to attach, or the refusal to send
// instead of upgrading.
struct Upgrade {
  std::shared_ptr<Session> session;
  std::string ended;  // the page is told this and the socket closed
  std::optional<Response> refused;
  bool watching = false;  // the teacher's live view: read-only
};
Upgrade check_upgrade(const Request& request, ServerContext& context);

// The teacher's pages' event stream: the class as it plays.
inline constexpr char event_stream_path[] = "/teacher/events";
// The refusal to send instead of opening the event stream; nothing when the
// teacher is signed in and a stream may be opened.
std::optional<Response> check_event_stream(const Request& request, ServerContext& context);
// The teacher's cookie's value in a request, empty when none.
std::string teacher_cookie(const Request& request);

// The session cookie's value in a request, empty when none.
std::string session_cookie(const Request& request);
// The value of the cookie `name` in a request, empty when none.
std::string cookie_value(const Request& request, const char* name);

}  // namespace serve
