// The command line of wardround-serve.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace serve {

struct Options {
  std::string cases;  // the shared case set
  std::string data;   // one directory per learner below it
  std::string listen = "127.0.0.1:8080";
  std::string program;     // the wardround to run; empty: beside this program
  std::string checker;     // the wardround-check of the case set; empty: beside the program
  std::string class_code;  // empty: no code asked
  int max_sessions = 100;
  int grace_seconds = 180;                   // a lost connection keeps its session this long
  int idle_seconds = 1200;                   // a session without a key ends after this long
  std::string tls_cert, tls_key;             // both or neither
  std::vector<std::string> allowed_origins;  // besides the server's own address
  std::string db;                            // the learner records; empty: records.db under data
  std::string teacher_password_file;         // the teacher's password hash; empty: no teacher's view
  std::string groups_file;                   // "learner<TAB>group" lines; empty: no groups
  std::vector<std::string> allowed_hosts;    // names besides address literals and localhost
  int sign_ins_per_minute = 30;              // from one client address
  int open_seconds = 30;                     // a session whose terminal is never opened ends after this
  std::vector<std::string> trusted_proxies;  // peers whose X-Forwarded-For names the client
  int drain_seconds = 0;                     // SIGTERM: sessions may go on this long; 0 ends them at once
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

}  // namespace serve
