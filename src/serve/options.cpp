#include "serve/options.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <filesystem>
#include <functional>

namespace serve {

namespace {

using Setter = std::function<bool(Options&, const std::string&)>;

bool set_number(int& target, const std::string& value, int lowest, int highest) {
  int n = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (error != std::errc() || end != value.data() + value.size() || n < lowest || n > highest) return false;
  target = n;
  return true;
}

// A setter that keeps a non-empty text in a field of the options.
Setter text_option(std::string Options::*field) {
  return [field](Options& o, const std::string& v) {
    o.*field = v;
    return !v.empty();
  };
}

// NAME=DIR, or DIR named by its last component.
std::optional<CaseSet> case_set_of(const std::string& value) {
  if (const auto eq = value.find('='); eq != std::string::npos && case_set_name_valid(value.substr(0, eq))) {
    if (eq + 1 == value.size()) return std::nullopt;
    return CaseSet{value.substr(0, eq), value.substr(eq + 1)};
  }
  if (value.empty()) return std::nullopt;
  auto dir = std::filesystem::absolute(value).lexically_normal();
  if (dir.filename().empty()) dir = dir.parent_path();
  const std::string name = dir.filename().string();
  if (!case_set_name_valid(name)) return std::nullopt;
  return CaseSet{name, value};
}

struct Row {
  const char* name;
  const char* argument;
  const char* help;
  Setter set;
};

// One row per option with a value.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"--cases", "[NAME=]DIR",
       "a case set the learners play (required; again for more sets; NAME: the directory's name)",
       [](Options& o, const std::string& v) {
         const auto set = case_set_of(v);
         if (set) o.case_sets.push_back(*set);
         return set.has_value();
       }},
      {"--data", "DIR", "where each learner's directory is kept (required)", text_option(&Options::data)},
      {"--listen", "ADDR:PORT", "address to listen on (default 127.0.0.1:8080; port 0 picks a free one)",
       text_option(&Options::listen)},
      {"--class-code", "CODE", "learners must type this code to sign in", text_option(&Options::class_code)},
      {"--max-sessions", "N", "most learners playing at once (default 100)",
       [](Options& o, const std::string& v) { return set_number(o.max_sessions, v, 1, 10000); }},
      {"--grace", "SECONDS", "how long a lost connection keeps its session (default 180)",
       [](Options& o, const std::string& v) { return set_number(o.grace_seconds, v, 1, 86400); }},
      {"--idle-limit", "SECONDS",
       "a session without a key for this long ends, after a warning on the page (default 1200; 0: no limit)",
       [](Options& o, const std::string& v) { return set_number(o.idle_seconds, v, 0, 86400); }},
      {"--titles", "once|always", "the title screens once a day for each learner (default), or in every session",
       [](Options& o, const std::string& v) {
         o.titles_always = v == "always";
         return v == "once" || v == "always";
       }},
      {"--tls-cert", "FILE", "serve HTTPS with this certificate chain (PEM), with --tls-key",
       text_option(&Options::tls_cert)},
      {"--tls-key", "FILE", "the private key of --tls-cert (PEM)", text_option(&Options::tls_key)},
      {"--allow-origin", "ORIGIN", "a further page origin allowed to connect, e.g. https://class.example.org",
       [](Options& o, const std::string& v) {
         o.allowed_origins.push_back(v);
         return !v.empty();
       }},
      {"--allow-host", "NAME", "a host name learners reach the server by, e.g. class.example.org",
       [](Options& o, const std::string& v) {
         o.allowed_hosts.push_back(v);
         return !v.empty();
       }},
      {"--sign-ins-per-minute", "N", "most sign-ins from one client address a minute (default 30)",
       [](Options& o, const std::string& v) { return set_number(o.sign_ins_per_minute, v, 1, 100000); }},
      {"--open-limit", "SECONDS", "a session whose terminal is not opened for this long ends (default 30)",
       [](Options& o, const std::string& v) { return set_number(o.open_seconds, v, 1, 86400); }},
      {"--trusted-proxy", "ADDR", "a proxy in front (e.g. 127.0.0.1) whose X-Forwarded-For names the client",
       [](Options& o, const std::string& v) {
         boost::system::error_code error;
         boost::asio::ip::make_address(v, error);
         o.trusted_proxies.push_back(v);
         return !error;
       }},
      {"--drain-limit", "SECONDS",
       "on SIGTERM, take no new learners and end the sessions after this long (default 0: at once)",
       [](Options& o, const std::string& v) { return set_number(o.drain_seconds, v, 0, 86400); }},
      {"--db", "DB", "the learner records: a SQLite file or a postgresql:// URI (default DATA/records.db)",
       text_option(&Options::db)},
      {"--teacher-password-file", "FILE", "the teacher's password hash (from --hash-password): opens /teacher",
       text_option(&Options::teacher_password_file)},
      {"--groups", "FILE", "the class's groups, a line \"learner<TAB>group\" each, for the teacher's filters",
       text_option(&Options::groups_file)},
      {"--class-list", "FILE", "with --open-class: the only names learners may use, one a line",
       text_option(&Options::class_list)},
      {"--lti-config", "FILE", "the learning platforms (LTI 1.3) that may launch the cases: a JSON file",
       text_option(&Options::lti_config)},
      {"--oidc-issuer", "URL", "the school's OpenID Connect provider learners sign in with (its issuer URL)",
       text_option(&Options::oidc_issuer)},
      {"--oidc-client-id", "ID", "this server's client ID at --oidc-issuer", text_option(&Options::oidc_client_id)},
      {"--oidc-client-secret-file", "FILE", "the file holding that client's secret (mode 0600 or 0400)",
       text_option(&Options::oidc_secret_file)},
      {"--oidc-redirect-uri", "URL",
       "the address the provider sends learners back to, as registered there (default: this server's "
       "/oidc/callback at the address the learner used)",
       text_option(&Options::oidc_redirect_uri)},
      {"--oidc-name", "TEXT", "the provider's name on the sign-in button (default: its host name)",
       [](Options& o, const std::string& v) {
         o.oidc_name = v;
         return !v.empty() && v.size() <= 60 && std::none_of(v.begin(), v.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
         });
       }},
      {"--program", "FILE", "the wardround program to run (default: the one beside wardround-serve)",
       text_option(&Options::program)},
      {"--keep-replays", "DAYS", "delete the learners' replays after this many days (default 30)",
       [](Options& o, const std::string& v) { return set_number(o.keep_replays_days, v, 1, 3650); }},
      {"--checker", "FILE", "the wardround-check that checks --cases at start (default: beside the program)",
       text_option(&Options::checker)},
      {"--lrs", "URL", "send each part's xAPI statements to this learning record store (its xAPI endpoint)",
       text_option(&Options::lrs)},
      {"--lrs-credentials", "FILE", "the store's user and password as USER:PASSWORD, in a file only its owner reads",
       text_option(&Options::lrs_credentials)},
  };
  return table;
}

std::string usage() {
  std::string text =
      "usage: wardround-serve --cases [NAME=]DIR... --data DIR [OPTION...]\n"
      "Serves the clinical cases to learners in their browsers: each signed-in learner plays\n"
      "wardround in a terminal on the page, in a directory of their own under --data.\n";
  for (const Row& row : rows()) {
    std::string left = std::string("  ") + row.name + " " + row.argument;
    if (left.size() < 26) left.resize(26, ' ');
    text += left + " " + row.help + "\n";
  }
  text +=
      "  --open-class              learners sign in with a name they type; each is given a resume\n"
      "                            code to go on as themselves (a way to sign in is required)\n"
      "  -h, --help                show this text\n  -V, --version             show the version\n"
      "  --hash-password           ask for a password (twice at a terminal; at least 12 characters)\n"
      "                            and print its hash, for --teacher-password-file:\n"
      "                            (umask 077; wardround-serve --hash-password > FILE)\n"
      "Each case set is checked with wardround-check at start; an error stops the server.\n"
      "A case set's NAME is 1 to 32 letters, digits, '-' and '_'; learners choose a set after signing in\n"
      "when there are several, or follow a link that names it: /?set=NAME.\n";
  return text;
}

Parsed failure(const std::string& why) { return Parsed{std::nullopt, "wardround-serve: " + why + "\n" + usage(), 2}; }

}  // namespace

bool is_postgres_location(const std::string& db) {
  return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

bool case_set_name_valid(const std::string& name) {
  const auto plain = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  return !name.empty() && name.size() <= longest_case_set_name && plain(name.front()) &&
         std::all_of(name.begin(), name.end(), [&](char c) { return plain(c) || c == '-' || c == '_'; });
}

const CaseSet* Options::case_set(const std::string& name) const {
  for (const CaseSet& set : case_sets)
    if (set.name == name) return &set;
  return nullptr;
}

std::string records_location(const Options& options) {
  if (is_postgres_location(options.db)) return options.db;
  const std::filesystem::path file =
      options.db.empty() ? std::filesystem::path(options.data) / "records.db" : std::filesystem::path(options.db);
  return std::filesystem::absolute(file).string();
}

Parsed parse_options(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") return Parsed{std::nullopt, usage(), 0};
    if (arg == "-V" || arg == "--version") return Parsed{std::nullopt, "wardround-serve " WARDROUND_VERSION "\n", 0};
    if (arg == "--open-class") {
      options.open_class = true;
      continue;
    }
    std::string name = arg, value;
    bool has_value = false;
    if (const auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    const Row* row = nullptr;
    for (const Row& r : rows())
      if (name == r.name) row = &r;
    if (!row) return failure("unknown option " + arg);
    if (!has_value) {
      if (i + 1 >= args.size()) return failure(name + " needs " + row->argument);
      value = args[++i];
    }
    if (!row->set(options, value)) return failure("bad value for " + name + ": " + value);
  }
  if (options.case_sets.empty() || options.data.empty()) return failure("--cases and --data are required");
  for (std::size_t i = 0; i < options.case_sets.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (options.case_sets[i].name == options.case_sets[j].name)
        return failure("two case sets are named " + options.case_sets[i].name + ": give one NAME=DIR");
  if (options.tls_cert.empty() != options.tls_key.empty()) return failure("--tls-cert and --tls-key go together");
  if (!options.class_list.empty() && !options.open_class) return failure("--class-list needs --open-class");
  if (options.lrs.empty() != options.lrs_credentials.empty()) return failure("--lrs and --lrs-credentials go together");
  const bool oidc = !options.oidc_issuer.empty();
  if (oidc != !options.oidc_client_id.empty() || oidc != !options.oidc_secret_file.empty())
    return failure("--oidc-issuer, --oidc-client-id and --oidc-client-secret-file go together");
  if ((!options.oidc_name.empty() || !options.oidc_redirect_uri.empty()) && !oidc)
    return failure("--oidc-name and --oidc-redirect-uri need --oidc-issuer");
  if (!options.open_class && options.lti_config.empty() && !oidc)
    return failure(
        "say how learners sign in: --open-class (they type their names), --lti-config FILE or --oidc-issuer URL");
  return Parsed{options, "", 0};
}

}  // namespace serve
