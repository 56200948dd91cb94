// Makes a records database of a school's years: every reference path of
// the bundled case guides played through the program with its recorder
// (real plays, with their orders and charts), then cloned for LEARNERS
// learners (each plays every part once along its best, its poor and its
// shotgun path: 11 parts x 3 attempts), their starts spread over about
// three years.
//   bench_records_db LOCATION [LEARNERS]     (SQLite file or postgresql:// URI)
// Prints the number of plays.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/play_recorder.h"
#include "console/scripted_platform.h"
#include "records/record_store.h"
#include "records/schema.h"
#include "support/case_driver.h"
#include "support/case_files.h"
#include "support/reference_paths.h"

namespace {

// The clones' rows, made by the database itself from the seed's.
std::string clone_plays(bool postgres, int learners) {
  const std::string seconds = "1700000000 + n.i * 9000 + s.id * 120";
  const std::string started =
      postgres ? "to_char(to_timestamp(" + seconds + ") AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')"
               : "strftime('%Y-%m-%dT%H:%M:%SZ', " + seconds + ", 'unixepoch')";
  const std::string ended =
      postgres ? "to_char(to_timestamp(" + seconds + " + 600) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')"
               : "strftime('%Y-%m-%dT%H:%M:%SZ', " + seconds + " + 600, 'unixepoch')";
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(learners) +
         ") INSERT INTO plays (learner, case_no, part_no, case_title, part_title, started_at, ended_at, outcome,"
         " score, rating, chart, attempt, case_set) SELECT 'learner' || n.i, s.case_no, s.part_no, s.case_title,"
         " s.part_title, " +
         started + ", " + ended +
         ", s.outcome, s.score, s.rating, s.chart, 'clone-' || n.i || '-' || s.id, s.case_set"
         " FROM n CROSS JOIN plays s WHERE s.learner = 'seed' ORDER BY n.i, s.id";
}

const char* clone_orders =
    "INSERT INTO play_orders (play_id, seq, order_key, order_text, given_at, implied)"
    " SELECT c.id, o.seq, o.order_key, o.order_text, o.given_at, o.implied FROM plays c"
    " JOIN plays s ON c.attempt LIKE 'clone-%' AND s.learner = 'seed'"
    " AND c.attempt = 'clone-' || substr(c.learner, 8) || '-' || s.id"
    " JOIN play_orders o ON o.play_id = s.id ORDER BY c.id, o.seq";

bool run_all(const std::string& location, const std::vector<std::string>& statements) {
  if (location.rfind("postgres", 0) == 0) {
    PGconn* db = PQconnectdb(location.c_str());
    bool ok = PQstatus(db) == CONNECTION_OK;
    for (const auto& sql : statements) {
      if (!ok) break;
      PGresult* result = PQexec(db, sql.c_str());
      ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
      if (!ok) std::fprintf(stderr, "bench_records_db: %s\n", PQerrorMessage(db));
      PQclear(result);
    }
    PQfinish(db);
    return ok;
  }
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(location.c_str(), &db) == SQLITE_OK;
  for (const auto& sql : statements) {
    if (!ok) break;
    ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "bench_records_db: %s\n", sqlite3_errmsg(db));
  }
  sqlite3_close(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_records_db LOCATION [LEARNERS]\n");
    return 2;
  }
  const std::string location = argv[1];
  const int learners = argc > 2 ? std::atoi(argv[2]) : 10000;
  const bool postgres = location.rfind("postgres", 0) == 0;
  std::string error;
  if (!records::open_record_store(location, error)) {
    std::fprintf(stderr, "bench_records_db: %s\n", error.c_str());
    return 1;
  }
  // The seed: each path played as a learner named "seed" would.
  for (const auto& path : reference_paths(WARDROUND_DOCS_DIR "/cases")) {
    // The first bundled set's parts (the second set's paths play its own cases).
    if (path.set != "cases") continue;
    if (path.name != "best" && path.name != "poor" && path.name != "shotgun") continue;
    console::ScriptedPlatform platform;
    load_bundled_cases(platform);
    platform.files["INSTALL.DBA"] = "video(\"cga\",\"color\",\"off\")\r\nsound_effects(\"off\")\r\n";
    app::PlayRecorder recorder([&](std::string& why) { return records::open_record_store(location, why); }, "seed");
    play_part(platform, path.case_no, path.part, path.orders, &recorder);
  }
  std::vector<std::string> statements;
  if (!postgres) statements.push_back("PRAGMA synchronous=OFF");
  // In PostgreSQL the summaries are made after ANALYZE: without the new
  // rows' statistics it plans their lookups as scans. (SQLite, given them,
  // plans the copy of the orders worse.)
  statements.push_back("BEGIN");
  statements.push_back(clone_plays(postgres, learners));
  statements.push_back("COMMIT");
  if (postgres) statements.push_back("ANALYZE");
  statements.push_back("BEGIN");
  statements.push_back(clone_orders);
  for (auto& statement : records::summary_backfill()) statements.push_back(std::move(statement));
  statements.push_back("COMMIT");
  statements.push_back("ANALYZE");
  if (!run_all(location, statements)) return 1;
  auto store = records::open_record_store(location, error);
  std::int64_t plays = 0;
  if (!store) {
    std::fprintf(stderr, "bench_records_db: %s\n", error.c_str());
    return 1;
  }
  if (!store->each_class_row(
          {}, [&](records::ClassRow&& row) { plays += row.attempts; }, error))
    return 1;
  std::printf("%lld\n", static_cast<long long>(plays));
  return 0;
}
