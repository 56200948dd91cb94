#include "serve/server.h"

#include <signal.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "serve/case_check.h"
#include "serve/class_feed.h"
#include "serve/class_groups.h"
#include "serve/class_learners.h"
#include "serve/connection.h"
#include "serve/descriptor_limit.h"
#include "serve/lrs_outbox.h"
#include "serve/lti_tool.h"
#include "serve/oidc_provider.h"
#include "serve/open_class.h"
#include "serve/programs_beside.h"
#include "serve/registry.h"
#include "serve/replay_sweep.h"
#include "serve/score_outbox.h"

namespace serve {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

bool split_address(const std::string& text, std::string& host, std::string& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  port = text.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return true;
}

std::string drain_text(int seconds) {
  if (seconds % 60 == 0) return std::to_string(seconds / 60) + (seconds == 60 ? " minute" : " minutes");
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::io_context& io, tcp::acceptor& acceptor, ServerContext& context, asio::ssl::context* tls)
      : io_(io), acceptor_(acceptor), context_(context), tls_(tls), pause_(io) {}

  void accept() {
    if (!acceptor_.is_open()) return;
    acceptor_.async_accept(io_, [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        self->pause(ec);
        return;
      }
      if (self->paused_) {
        std::fprintf(stderr, "wardround-serve: accepting connections again\n");
        self->paused_ = false;
      }
      self->start(std::move(socket));
      self->accept();
    });
  }

 private:
  // Out of descriptors (EMFILE, ENFILE) or another failure: trying again
  // at once would fail at once and spin. Accepting waits a moment, while
  // the connections and sessions already open go on (and free some).
  void pause(const beast::error_code& ec) {
    if (!paused_) context_.status.metrics.accept_paused();
    if (!paused_)
      std::fprintf(stderr, "wardround-serve: cannot accept connections (%s); trying again every second\n",
                   ec.message().c_str());
    paused_ = true;
    pause_.expires_after(std::chrono::seconds(1));
    pause_.async_wait([self = shared_from_this()](const beast::error_code& error) {
      if (!error) self->accept();
    });
  }

  void start(tcp::socket socket) {
    // Each key's answer is a small write: sent at once, not held back
    // to be joined with the next.
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (!tls_) {
      std::make_shared<HttpConnection<PlainStream>>(PlainStream(std::move(socket)), context_)->run();
      return;
    }
    auto connection = std::make_shared<HttpConnection<TlsStream>>(TlsStream(std::move(socket), *tls_), context_);
    beast::get_lowest_layer(connection->stream()).expires_after(std::chrono::seconds(30));
    connection->stream().async_handshake(asio::ssl::stream_base::server, [connection](beast::error_code ec) {
      if (!ec) connection->run();
    });
  }

  asio::io_context& io_;
  tcp::acceptor& acceptor_;
  ServerContext& context_;
  asio::ssl::context* tls_;
  asio::steady_timer pause_;
  bool paused_ = false;
};

// The case set as wardround-check reads it: errors (which a learner would
// meet as a fatal error) stop the server before it listens, each printed as
// the checker prints it; warnings are logged.
// `parts` gets the set's catalogue as the checker read it.
bool case_set_is_sound(const Options& options, const CaseSet& set, std::vector<CataloguePart>& parts) {
  const std::string checker =
      !options.checker.empty()
          ? options.checker
          : (options.program.empty() ? beside_this_program("wardround-check") : checker_beside(options.program));
  const CaseCheck check = check_case_set(checker, set.dir);
  parts = check.parts;
  if (!check.ran) {
    std::fprintf(stderr, "wardround-serve: %s (--checker names it)\n", check.failure.c_str());
    return false;
  }
  for (const std::string& line : check.warnings) std::fprintf(stderr, "%s\n", line.c_str());
  if (check.errors.empty()) return true;
  for (const std::string& line : check.errors) std::fprintf(stderr, "%s\n", line.c_str());
  std::fprintf(stderr, "wardround-serve: the case set %s (%s) has %zu error%s (run wardround-check %s): not started\n",
               set.name.c_str(), set.dir.c_str(), check.errors.size(), check.errors.size() == 1 ? "" : "s",
               set.dir.c_str());
  return false;
}

}  // namespace

int run_server(const Options& options) {
  for (const CaseSet& set : options.case_sets) {
    if (!std::filesystem::is_directory(set.dir)) {
      std::fprintf(stderr, "wardround-serve: %s is not a case directory\n", set.dir.c_str());
      return 2;
    }
  }
  // Every set is checked, so one start names every broken file.
  bool sound = true;
  std::map<std::string, std::vector<CataloguePart>> catalogue;
  for (const CaseSet& set : options.case_sets) sound = case_set_is_sound(options, set, catalogue[set.name]) && sound;
  if (!sound) return 1;
  const ReplaySweeper sweeper(options.data, options.keep_replays_days);
  std::vector<std::string> class_list;
  if (!options.class_list.empty()) {
    std::string error;
    auto names = read_class_list(options.class_list, error);
    if (!names) {
      std::fprintf(stderr, "wardround-serve: %s\n", error.c_str());
      return 2;
    }
    class_list = std::move(*names);
  }
  std::string host, port;
  if (!split_address(options.listen, host, port)) {
    std::fprintf(stderr, "wardround-serve: --listen wants ADDR:PORT, not %s\n", options.listen.c_str());
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  std::fprintf(stderr, "wardround-serve: %s\n", descriptor_limit_text(raise_descriptor_limit()).c_str());
  asio::io_context io(1);

  std::unique_ptr<asio::ssl::context> tls;
  if (!options.tls_cert.empty()) {
    tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    beast::error_code ec;
    tls->use_certificate_chain_file(options.tls_cert, ec);
    if (!ec) tls->use_private_key_file(options.tls_key, asio::ssl::context::pem, ec);
    if (ec) {
      std::fprintf(stderr, "wardround-serve: cannot use the TLS certificate or key: %s\n", ec.message().c_str());
      return 2;
    }
  }

  tcp::acceptor acceptor(io);
  beast::error_code ec;
  tcp::resolver resolver(io);
  const auto endpoints = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
  if (ec || endpoints.empty()) {
    std::fprintf(stderr, "wardround-serve: cannot listen on %s: %s\n", options.listen.c_str(), ec.message().c_str());
    return 2;
  }
  const tcp::endpoint endpoint = endpoints.begin()->endpoint();
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr, "wardround-serve: cannot listen on %s: %s\n", options.listen.c_str(), ec.message().c_str());
    return 2;
  }

  std::string password_hash;
  if (!options.groups_file.empty()) {
    std::string error;
    if (!read_class_groups(options.groups_file, error)) {
      std::fprintf(stderr, "wardround-serve: %s\n", error.c_str());
      return 2;
    }
  }
  if (!options.teacher_password_file.empty()) {
    std::string error;
    const auto hash = read_password_hash(options.teacher_password_file, error);
    if (!hash) {
      std::fprintf(stderr, "wardround-serve: %s\n", error.c_str());
      return 2;
    }
    password_hash = *hash;
  }
  TeacherDesk teacher(io, password_hash, records_location(options));
  std::unique_ptr<LtiTool> lti;
  if (!options.lti_config.empty()) {
    std::string error;
    auto config = read_lti_config(options.lti_config, options.data, error);
    auto keys = config ? ToolKeys::open(config->key_file, error) : std::nullopt;
    if (!keys) {
      std::fprintf(stderr, "wardround-serve: %s\n", error.c_str());
      return 2;
    }
    std::fprintf(stderr, "wardround-serve: LTI tool for %zu platform%s, registration page %s/lti/register\n",
                 config->platforms.size(), config->platforms.size() == 1 ? "" : "s", config->tool_url.c_str());
    lti = std::make_unique<LtiTool>(io, std::move(*config), std::move(*keys), records_location(options));
    lti->set_catalogue(std::move(catalogue));
  }
  std::unique_ptr<OidcProvider> oidc;
  if (!options.oidc_issuer.empty()) {
    std::string error;
    auto settings = oidc_settings(options, error);
    if (!settings) {
      std::fprintf(stderr, "wardround-serve: %s\n", error.c_str());
      return 2;
    }
    std::fprintf(stderr, "wardround-serve: learners may sign in with %s (%s)\n", settings->name.c_str(),
                 settings->issuer.c_str());
    oidc = std::make_unique<OidcProvider>(io, std::move(*settings), records_location(options));
  }
  const auto outbox = lti ? std::make_unique<ScoreOutbox>(*lti, records_location(options)) : nullptr;
  std::unique_ptr<LrsOutbox> lrs;
  if (!options.lrs.empty()) {
    std::string error;
    auto config = read_lrs_config(options, error);
    if (!config) {
      std::fprintf(stderr, "wardround-serve: %s\n", error.c_str());
      return 2;
    }
    std::fprintf(stderr, "wardround-serve: sending each part's xAPI statements to the LRS at %s\n",
                 config->statements.origin().c_str());
    lrs = std::make_unique<LrsOutbox>(std::move(*config), records_location(options));
  }

  ServerStatus status;
  const DatabaseProbe database(records_location(options));
  status.database = &database;
  Registry sessions(io, options, &status.metrics);
  ClassFeed feed(io);
  if (lrs) feed.on_part_news([&lrs](const PartNews& part) { lrs->part_news(part); });
  sessions.set_feed(&feed);
  AddressLimits limits(options);
  ServerContext context{options, sessions, teacher, limits, status, tls != nullptr, nullptr, lti.get()};
  context.oidc = oidc.get();
  context.feed = &feed;
  context.lrs = lrs.get();
  std::optional<OpenClass> open_class;
  std::optional<ClassLearners> class_learners;
  if (options.open_class) {
    context.open_class = &open_class.emplace(class_list);
    context.class_learners = &class_learners.emplace(io, records_location(options), sessions.learners().entries());
  }
  std::make_shared<Listener>(io, acceptor, context, tls.get())->accept();

  const tcp::endpoint bound = acceptor.local_endpoint();
  std::string shown = bound.address().to_string();
  if (bound.address().is_v6()) shown = "[" + shown + "]";
  const std::string address = std::string(tls ? "https" : "http") + "://" + shown + ":" + std::to_string(bound.port());
  std::printf("wardround-serve: open %s/ in a browser; %s\n", address.c_str(),
              password_hash.empty() ? "no teacher's view (start with --teacher-password-file to have one)"
                                    : ("the teacher's view is " + address + "/teacher").c_str());
  std::fflush(stdout);

  asio::signal_set children(io, SIGCHLD);
  std::function<void()> wait_children = [&] {
    children.async_wait([&](const beast::error_code& error, int) {
      if (error) return;
      sessions.reap();
      wait_children();
    });
  };
  wait_children();

  asio::steady_timer drain_limit(io);
  const auto stop_now = [&] {
    std::fprintf(stderr, "wardround-serve: stopping, ending every session\n");
    acceptor.close();
    drain_limit.cancel();
    sessions.end_all([&] { io.stop(); });
  };
  // SIGTERM with --drain-limit drains: /readyz turns false, no new
  // sign-ins, every learner is told, each session ends when its part does,
  // and the server ends when the last session has or at the limit. Any other stop, or a second, ends all now.
  asio::signal_set stops(io, SIGTERM, SIGINT, SIGHUP);
  std::function<void()> wait_stops = [&] {
    stops.async_wait([&](const beast::error_code& error, int signal) {
      if (error) return;
      if (signal != SIGTERM || options.drain_seconds == 0 || status.draining) {
        stop_now();
        return;
      }
      status.draining = true;
      const std::string limit = drain_text(options.drain_seconds);
      std::fprintf(stderr, "wardround-serve: draining: no new sign-ins, every session ends within %s\n", limit.c_str());
      sessions.notify_all(
          "The server is stopping. Please finish the part you are playing: your session ends when "
          "it is done, or in " +
          limit + " at the latest.");
      sessions.end_all_after_parts("The server is stopping. Your part has been saved: thank you for playing.");
      sessions.when_all_ended([&] {
        std::fprintf(stderr, "wardround-serve: drained, every session has ended\n");
        acceptor.close();
        drain_limit.cancel();
        io.stop();
      });
      drain_limit.expires_after(std::chrono::seconds(options.drain_seconds));
      drain_limit.async_wait([&](const beast::error_code& cancelled) {
        if (!cancelled) stop_now();
      });
      wait_stops();
    });
  };
  wait_stops();
  // A handler that throws (a fault of the server's own) has already ended
  // its request or session where it could be caught; anything left is
  // logged and the server serves on.
  for (;;) {
    try {
      io.run();
      break;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "wardround-serve: an error escaped its handler, serving on: %s\n", error.what());
    }
  }
  return 0;
}

}  // namespace serve
