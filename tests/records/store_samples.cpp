#include "records/store_samples.h"

#include <sqlite3.h>

#include <libpq-fe.h>

namespace records::testing_support {

PlayStart a_start(const std::string& learner) {
  return {learner, 1, 2, "Acute asthma in a child", "In the emergency department", "2026-12-23T09:00:00Z"};
}

PlayEnd an_end() {
  PlayEnd end;
  end.ended_at = "2026-12-23T09:12:30Z";
  end.outcome = Outcome::finished;
  end.score = 85;
  end.rating = "excellent";
  end.orders = {{{"Rx", "Oxygen", "Target", "O2_9498"}, "Oxygen: SpO2 94-98%", "2026-12-23T09:02:00Z", false},
                {{"Missed", "PEF"}, "", "", true}};
  end.advice = {{{"Rx", "Oxygen", "Target", "O2_9498"}, "Oxygen: SpO2 94-98%", "2026-12-23T09:01:40Z"},
                {{"chart"}, "the chart", "2026-12-23T09:11:00Z"}};
  end.chart = "PRESENTATION\nYOUR SCORE IS: 85 out of 100\n";
  return end;
}

bool run_sql(Backend backend, const std::string& location, const std::vector<std::string>& statements,
             std::string& error) {
  if (backend == Backend::sqlite) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(location.c_str(), &db) == SQLITE_OK;
    for (const auto& sql : statements)
      if (ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        ok = false, error = sqlite3_errmsg(db) + std::string(": ") + sql;
    sqlite3_close(db);
    return ok;
  }
  PGconn* db = PQconnectdb(location.c_str());
  bool ok = PQstatus(db) == CONNECTION_OK;
  if (!ok) error = PQerrorMessage(db);
  for (const auto& sql : statements) {
    if (!ok) break;
    PGresult* result = PQexec(db, sql.c_str());
    ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok) error = PQerrorMessage(db) + std::string(": ") + sql;
    PQclear(result);
  }
  PQfinish(db);
  return ok;
}

}  // namespace records::testing_support
