#include "serve/database_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

struct Case {
  const char* what;
  std::map<std::string, std::string> environment;
  std::set<std::string> files;
  std::vector<std::string> expected;
};

TEST(DatabaseEnvironment, PassesTheServersPostgresSettingsAndNothingElse) {
  const Case cases[] = {
      {"nothing set, no files", {{"HOME", "/srv/w"}}, {}, {}},
      {"the password and the host pass; the rest of the environment does not",
       {{"HOME", "/srv/w"}, {"PGPASSWORD", "s3cret"}, {"PGHOST", "db"}, {"LD_PRELOAD", "x.so"}, {"SECRET", "y"}},
       {},
       {"PGHOST=db", "PGPASSWORD=s3cret"}},
      {"the server's ~/.pgpass named, since the program's HOME is elsewhere",
       {{"HOME", "/srv/w"}},
       {"/srv/w/.pgpass", "/srv/w/.postgresql/root.crt"},
       {"PGPASSFILE=/srv/w/.pgpass", "PGSSLROOTCERT=/srv/w/.postgresql/root.crt"}},
      {"a file named in the environment wins over the one at home",
       {{"HOME", "/srv/w"}, {"PGPASSFILE", "/etc/wardround/pgpass"}},
       {"/srv/w/.pgpass"},
       {"PGPASSFILE=/etc/wardround/pgpass"}},
      {"no HOME: only the variables", {{"PGUSER", "class"}}, {"/.pgpass"}, {"PGUSER=class"}},
  };
  for (const Case& c : cases) {
    const auto lookup = [&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    const auto exists = [&](const std::string& path) { return c.files.count(path) > 0; };
    EXPECT_EQ(serve::database_environment(lookup, exists), c.expected) << c.what;
  }
}

}  // namespace
