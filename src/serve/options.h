// The command line of wardround-serve.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace serve {

// A case set the learners may play: its name (as learners, links and the
// records know it) and its directory.
struct CaseSet {
  std::string name, dir;
  bool operator==(const CaseSet&) const = default;
};

// The longest name of a case set.
constexpr std::size_t longest_case_set_name = 32;
// A name of letters, digits, '-' and '_', starting with a letter or digit.
bool case_set_name_valid(const std::string& name);

struct Options {
  std::vector<CaseSet> case_sets;  // the shared case sets, at least one, each name once
  std::string data;                // one directory per learner below it
  std::string listen = "127.0.0.1:8080";
  std::string program;     // the wardround to run; empty: beside this program
  std::string checker;     // the wardround-check of the case set; empty: beside the program
  std::string class_code;  // empty: no code asked
  int max_sessions = 100;
  int grace_seconds = 180;                   // a lost connection keeps its session this long
  int idle_seconds = 1200;                   // a session without a key ends after this long; 0: never
  std::string tls_cert, tls_key;             // both or neither
  std::vector<std::string> allowed_origins;  // besides the server's own address
  std::string db;                            // the learner records; empty: records.db under data
  std::string teacher_password_file;         // the teacher's password hash; empty: no teacher's view
  std::string groups_file;                   // "learner<TAB>group" lines; empty: no groups
  std::vector<std::string> allowed_hosts;    // names besides address literals and localhost
  int sign_ins_per_minute = 30;              // from one client address
  int open_seconds = 30;                     // a session whose terminal is never opened ends after this
  std::vector<std::string> trusted_proxies;  // peers whose X-Forwarded-For names the client
  bool titles_always = false;                // --titles always: not only the day's first session
  std::string lti_config;                    // the learning platforms (LTI 1.3); empty: no LTI
  int drain_seconds = 0;                     // SIGTERM: sessions may go on this long; 0 ends them at once
  bool open_class = false;                   // learners sign in with a name they type
  std::string class_list;                    // the names an open class may use; empty: any
  int keep_replays_days = 30;                // replays older than this are deleted
  std::string lrs;                           // the learning record store's xAPI endpoint; empty: none
  std::string lrs_credentials;               // the file of its USER:PASSWORD
  std::string oidc_issuer;                   // the school's OpenID provider; empty: no sign-in with it
  std::string oidc_client_id;                // this server's client at the provider
  std::string oidc_secret_file;              // the file holding the client's secret (never the secret itself)
  std::string oidc_redirect_uri;             // where the provider sends learners back; empty: from the request
  std::string oidc_name;                     // the provider's name on the sign-in button; empty: its host

  // The case set of this name; null when there is none.
  const CaseSet* case_set(const std::string& name) const;
};

// What the command line asks for: run with options, or print and exit.
struct Parsed {
  std::optional<Options> options;
  std::string message;  // usage, version or the error
  int exit_status = 0;
};

Parsed parse_options(const std::vector<std::string>& args);

// Where the class's records are kept: --db, or records.db in --data. A
// SQLite path is made absolute, since each learner plays in a directory of
// their own.
std::string records_location(const Options& options);

// Whether --db names a PostgreSQL database rather than a SQLite file.
bool is_postgres_location(const std::string& db);

}  // namespace serve
