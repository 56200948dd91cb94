// The PostgreSQL record store, for several servers that share one database.
// Every value goes as a parameter of a prepared statement, never into SQL.
// Every wait on the server is bounded: the connection has a connect
// timeout, and each statement an answer time after which the connection is
// dropped, so a server that stops answering costs a bounded wait.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "records/lti_score.h"
#include "records/order_key_text.h"
#include "records/play_list.h"
#include "records/record_store.h"
#include "records/schema.h"

namespace records {

namespace {

// Taken for the length of a migration, so two servers starting at once do
// not both build the tables. Any number, the same in every wardround.
constexpr const char* migration_lock = "SELECT pg_advisory_xact_lock(7741001)";

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A number column; 0 for anything that is not one (never an exception).
template <typename Number>
Number number_of(const char* text) {
  Number value = 0;
  const std::string_view view(text);
  std::from_chars(view.data(), view.data() + view.size(), value);
  return value;
}

LearnerRecord learner_at(const PGresult* rows, int i) {
  return {PQgetvalue(rows, i, 0), PQgetvalue(rows, i, 1), PQgetvalue(rows, i, 2),
          number_of<std::int64_t>(PQgetvalue(rows, i, 3))};
}

class PostgresStore final : public RecordStore {
 public:
  PostgresStore(PGconn* connection, TimeLimits limits) : connection_(connection), limits_(limits) {}
  ~PostgresStore() override { PQfinish(connection_); }
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

  bool prepare_database(std::string& error) {
    return in_transaction(error, [&] {
      if (!run(migration_lock, {}, error) ||
          !run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", {}, error))
        return false;
      auto version_row = query("SELECT version FROM schema_version", {}, error);
      if (!version_row) return false;
      const int version = PQntuples(version_row.get()) ? number_of<int>(PQgetvalue(version_row.get(), 0, 0)) : 0;
      if (error = schema_version_problem(version); !error.empty()) return false;
      const auto steps = migration_steps(Dialect::postgres);
      for (int step = version; step < schema_version; ++step)
        for (const auto& statement : steps[static_cast<std::size_t>(step)])
          if (!run(statement, {}, error)) return false;
      if (version == schema_version) return true;
      return run("DELETE FROM schema_version", {}, error) &&
             run("INSERT INTO schema_version VALUES ($1)", {std::to_string(schema_version)}, error);
    });
  }

  std::optional<std::int64_t> begin_play(const PlayStart& start, std::string& error) override {
    std::optional<std::int64_t> id;
    if (!in_transaction(error, [&] {
          id = insert_play(start, error);
          return id && refresh_summary(std::to_string(*id), error);
        }))
      return std::nullopt;
    return id;
  }

  std::optional<std::int64_t> insert_play(const PlayStart& start, std::string& error) {
    auto row = query(
        "INSERT INTO plays (learner, case_no, part_no, case_title, part_title, started_at, outcome, course)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7,"
        " COALESCE((SELECT course FROM lti_current_courses WHERE learner = $1), '')) RETURNING id",
        {start.learner, std::to_string(start.case_no), std::to_string(start.part_no), start.case_title,
         start.part_title, start.started_at, outcome_name(Outcome::program_ended)},
        error);
    if (!row || PQntuples(row.get()) != 1) return std::nullopt;
    return number_of<std::int64_t>(PQgetvalue(row.get(), 0, 0));
  }

  bool end_play(std::int64_t id, const PlayEnd& end, std::string& error) override {
    const std::string play_id = std::to_string(id);
    return in_transaction(error, [&] {
      auto key = query("SELECT learner, case_set, case_no, part_no FROM plays WHERE id = $1", {play_id}, error);
      if (!key || PQntuples(key.get()) != 1) return false;
      return rewrite_tallies(
          {PQgetvalue(key.get(), 0, 0), PQgetvalue(key.get(), 0, 1), PQgetvalue(key.get(), 0, 2),
           PQgetvalue(key.get(), 0, 3)},
          error, [&] {
            return run("UPDATE plays SET ended_at = $1, outcome = $2, score = $3, rating = $4,"
                       " chart = $5 WHERE id = $6",
                       {end.ended_at, outcome_name(end.outcome), score_text(end), end.rating, end.chart, play_id},
                       error) &&
                   write_orders(play_id, end, error) && refresh_summary(play_id, error);
          });
    });
  }

  bool save_play(const Play& play, std::string& error) override {
    if (play.attempt.empty()) {
      error = "a record without its attempt's name";
      return false;
    }
    const Parameters key = {play.start.learner, play.case_set, std::to_string(play.start.case_no),
                            std::to_string(play.start.part_no)};
    return in_transaction(error, [&] { return rewrite_tallies(key, error, [&] { return write_play(play, error); }); });
  }

  bool write_play(const Play& play, std::string& error) {
    {
      auto row = query(
          "INSERT INTO plays (attempt, learner, case_no, part_no, case_title, part_title, started_at, ended_at,"
          " outcome, score, rating, chart, case_set, course)"
          " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13,"
          " COALESCE((SELECT course FROM lti_current_courses WHERE learner = $2), ''))"
          // The course is the one the attempt began in, whatever the
          // learner launched since.
          " ON CONFLICT (attempt) DO UPDATE SET ended_at = excluded.ended_at, outcome = excluded.outcome,"
          " score = excluded.score, rating = excluded.rating, chart = excluded.chart RETURNING id, course",
          {play.attempt, play.start.learner, std::to_string(play.start.case_no), std::to_string(play.start.part_no),
           play.start.case_title, play.start.part_title, play.start.started_at,
           play.ended() ? std::optional<std::string>(play.end.ended_at) : std::nullopt, outcome_name(play.end.outcome),
           score_text(play.end), play.end.rating, play.end.chart, play.case_set},
          error);
      if (!row || PQntuples(row.get()) != 1) return false;
      const std::string play_id = PQgetvalue(row.get(), 0, 0);
      const std::string course = PQgetvalue(row.get(), 0, 1);
      if (!write_orders(play_id, play.end, error) || !refresh_summary(play_id, error)) return false;
      for (const auto& [key, text] : sorted_offered(play))
        if (!run("INSERT INTO part_orders (case_set, case_no, part_no, order_key, order_text)"
                 " VALUES ($1, $2, $3, $4, $5)"
                 " ON CONFLICT (case_set, case_no, part_no, order_key) DO UPDATE SET order_text = excluded.order_text",
                 {play.case_set, std::to_string(play.start.case_no), std::to_string(play.start.part_no), key, text},
                 error))
          return false;
      return queue_linked_score(play, course, error);
    }
  }

  std::optional<std::vector<SignInRow>> sign_ins(std::int64_t now, std::string& error) override {
    auto rows = query("SELECT learner, server FROM sign_ins WHERE expires_at >= $1 ORDER BY learner",
                      {std::to_string(now)}, error);
    if (!rows) return std::nullopt;
    std::vector<SignInRow> found;
    for (int i = 0; i < PQntuples(rows.get()); ++i)
      found.push_back({PQgetvalue(rows.get(), i, 0), PQgetvalue(rows.get(), i, 1)});
    return found;
  }

  std::optional<std::vector<LearnerRecord>> learners(std::string& error) override {
    auto rows = query("SELECT name, id, secret_hash, created FROM learners ORDER BY created, name", {}, error);
    if (!rows) return std::nullopt;
    std::vector<LearnerRecord> found;
    for (int i = 0; i < PQntuples(rows.get()); ++i) found.push_back(learner_at(rows.get(), i));
    return found;
  }

  std::optional<LearnerRecord> claim_learner(const LearnerRecord& wanted, std::string& error) override {
    // The WITH form answers the row as it stands whether or not it changed.
    auto rows = query(
        "WITH claimed AS (INSERT INTO learners (name, id, secret_hash, created) VALUES ($1, $2, $3, $4)"
        " ON CONFLICT (name) DO UPDATE SET secret_hash = excluded.secret_hash"
        " WHERE learners.secret_hash = '' AND excluded.secret_hash <> ''"
        " RETURNING name, id, secret_hash, created)"
        " SELECT name, id, secret_hash, created FROM claimed"
        " UNION ALL SELECT name, id, secret_hash, created FROM learners"
        " WHERE name = $1 AND NOT EXISTS (SELECT 1 FROM claimed)",
        {wanted.name, wanted.id, wanted.secret_hash, std::to_string(wanted.created)}, error);
    if (!rows) return std::nullopt;
    // A claim that waited on another server's claim of the same new name
    // does not see that row in its own snapshot: it is read afresh.
    if (PQntuples(rows.get()) != 1)
      rows = query("SELECT name, id, secret_hash, created FROM learners WHERE name = $1", {wanted.name}, error);
    if (!rows) return std::nullopt;
    if (PQntuples(rows.get()) != 1) {
      error = "the learner went as they were claimed";
      return std::nullopt;
    }
    return learner_at(rows.get(), 0);
  }

  bool forget_learner_code(const std::string& learner, bool& found, std::string& error) override {
    auto result = query("UPDATE learners SET secret_hash = '' WHERE name = $1", {learner}, error);
    if (!result) return false;
    found = std::string(PQcmdTuples(result.get())) == "1";
    return true;
  }

  std::optional<std::int64_t> erase_learner(const std::string& learner, std::string& error) override {
    std::int64_t erased = 0;
    const bool done = in_transaction(error, [&] {
      // The learner's rows in every table that names them or their plays:
      // the plays' orders, a learning platform's links and scores on their way.
      if (!erase_summaries(learner, error)) return false;
      for (const char* sql :
           {"DELETE FROM play_orders WHERE play_id IN (SELECT id FROM plays WHERE learner = $1)",
            "DELETE FROM lti_scores WHERE attempt IN (SELECT attempt FROM plays WHERE learner = $1)",
            "DELETE FROM lrs_statements WHERE attempt IN (SELECT attempt FROM plays WHERE learner = $1)",
            "DELETE FROM learner_groups WHERE learner = $1", "DELETE FROM lti_scores WHERE learner = $1",
            "DELETE FROM lti_links WHERE learner = $1", "DELETE FROM lti_members WHERE learner = $1",
            "DELETE FROM sign_ins WHERE learner = $1", "DELETE FROM lti_current_courses WHERE learner = $1",
            "DELETE FROM learner_names WHERE learner = $1", "DELETE FROM learners WHERE name = $1",
            "DELETE FROM lti_window_tokens WHERE learner = $1"})
        if (!run(sql, {learner}, error)) return false;
      auto rows = query("DELETE FROM plays WHERE learner = $1 RETURNING id", {learner}, error);
      if (!rows) return false;
      erased = PQntuples(rows.get());
      return true;
    });
    if (!done) return std::nullopt;
    return erased;
  }

  std::optional<std::vector<OrderRecord>> offered_orders(const std::string& case_set, int case_no, int part_no,
                                                         std::string& error) override {
    auto rows = query(
        "SELECT order_key, order_text FROM part_orders WHERE case_set = $1 AND case_no = $2 AND part_no = $3"
        " ORDER BY order_key",
        {case_set, std::to_string(case_no), std::to_string(part_no)}, error);
    if (!rows) return std::nullopt;
    std::vector<OrderRecord> offered;
    for (int i = 0; i < PQntuples(rows.get()); ++i)
      if (auto key = order_key_from_text(PQgetvalue(rows.get(), i, 0)))
        offered.push_back({*key, PQgetvalue(rows.get(), i, 1), {}, false});
    return offered;
  }

  bool each_play(const PlayFilter& filter, const std::function<void(Play&&)>& row, std::string& error) override {
    Play play;
    return read_in_one_snapshot(
        filter, play, [&](Play& read) { row(std::move(read)); }, error);
  }

  bool each_play_in_place(const PlayFilter& filter, const std::function<void(const Play&)>& row,
                          std::string& error) override {
    Play play;
    return read_in_one_snapshot(
        filter, play, [&](Play& read) { row(read); }, error);
  }

  std::optional<std::pair<std::int64_t, std::int64_t>> play_id_span(std::string& error) override {
    auto span = query("SELECT min(id), max(id) FROM plays", {}, error);
    if (!span) return std::nullopt;
    return std::pair{number_of<std::int64_t>(PQgetvalue(span.get(), 0, 0)),
                     number_of<std::int64_t>(PQgetvalue(span.get(), 0, 1))};  // NULL reads as 0
  }

  template <typename Row>
  bool read_in_one_snapshot(const PlayFilter& filter, Play& play, const Row& row, std::string& error) {
    // Both cursors read one snapshot; a batch at a time, so memory stays
    // that of a batch whatever the number of plays.
    if (!run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, error)) return false;
    // Cursors are planned for their whole answer, not its first rows: a
    // plan for the first rows walks every play in id order to find one
    // learner's.
    const bool read = run("SET LOCAL cursor_tuple_fraction = 1", {}, error) && read_plays(filter, play, row, error);
    std::string ignored;
    if (connection_) run(read ? "COMMIT" : "ROLLBACK", {}, ignored);
    return read;
  }

  bool each_class_row(const ClassQuery& query, const std::function<void(ClassRow&&)>& row,
                      std::string& error) override {
    Parameters parameters;
    std::string sql =
        "SELECT learner, case_set, case_no, part_no, case_title, part_title, attempts, best, last, last_rating"
        " FROM part_results" +
        class_clause(query, parameters) +
        (query.before ? " ORDER BY learner DESC, case_set DESC, case_no DESC, part_no DESC"
                      : " ORDER BY learner, case_set, case_no, part_no");
    if (query.limit >= 0) {
      parameters.emplace_back(std::to_string(query.limit));
      sql += " LIMIT $" + std::to_string(parameters.size());
    }
    parameters.emplace_back(std::to_string(query.offset));
    sql += " OFFSET $" + std::to_string(parameters.size());
    auto rows = this->query(sql.c_str(), parameters, error);
    if (!rows) return false;
    const PGresult* r = rows.get();
    // The rows before a key come from the last; they are handed on in order.
    const int count = PQntuples(r);
    for (int n = 0; n < count; ++n) {
      const int i = query.before ? count - 1 - n : n;
      ClassRow found;
      found.learner = PQgetvalue(r, i, 0);
      found.case_set = PQgetvalue(r, i, 1);
      found.case_no = number_of<int>(PQgetvalue(r, i, 2));
      found.part_no = number_of<int>(PQgetvalue(r, i, 3));
      found.title = play_title({{}, 0, 0, PQgetvalue(r, i, 4), PQgetvalue(r, i, 5), {}});
      found.attempts = number_of<int>(PQgetvalue(r, i, 6));
      if (!PQgetisnull(r, i, 7)) found.best = number_of<int>(PQgetvalue(r, i, 7));
      if (!PQgetisnull(r, i, 8)) found.last = number_of<int>(PQgetvalue(r, i, 8));
      found.last_rating = PQgetvalue(r, i, 9);
      row(std::move(found));
    }
    return true;
  }

  std::optional<std::int64_t> class_row_count(const ClassQuery& query, std::string& error) override {
    Parameters parameters;
    const std::string sql = "SELECT count(*) FROM part_results" + class_clause(query, parameters);
    auto rows = this->query(sql.c_str(), parameters, error);
    if (!rows || PQntuples(rows.get()) != 1) return std::nullopt;
    return number_of<std::int64_t>(PQgetvalue(rows.get(), 0, 0));
  }

  std::optional<PartTallies> part_tallies(const std::string& case_set, int case_no, int part_no,
                                          std::string& error) override {
    const Parameters part = {case_set, std::to_string(case_no), std::to_string(part_no)};
    auto scores = query("SELECT score, learners FROM part_scores WHERE case_set = $1 AND case_no = $2 AND part_no = $3",
                        part, error);
    if (!scores) return std::nullopt;
    auto orders = query(
        "SELECT order_key, order_text, learners_gave, score_with FROM part_order_tallies"
        " WHERE case_set = $1 AND case_no = $2 AND part_no = $3",
        part, error);
    if (!orders) return std::nullopt;
    auto title = query(
        "SELECT case_title, part_title FROM part_results WHERE case_set = $1 AND case_no = $2 AND part_no = $3"
        " AND last_scored IS NOT NULL LIMIT 1",
        part, error);
    if (!title) return std::nullopt;
    PartTallies tallies;
    for (int i = 0; i < PQntuples(scores.get()); ++i)
      tallies.scores[number_of<int>(PQgetvalue(scores.get(), i, 0))] = number_of<int>(PQgetvalue(scores.get(), i, 1));
    const PGresult* o = orders.get();
    for (int i = 0; i < PQntuples(o); ++i)
      tallies.orders.push_back({order_key_from_text(PQgetvalue(o, i, 0)).value_or(std::vector<std::string>{}),
                                PQgetvalue(o, i, 1), number_of<int>(PQgetvalue(o, i, 2)),
                                number_of<std::int64_t>(PQgetvalue(o, i, 3))});
    if (PQntuples(title.get()) == 1)
      tallies.title = play_title({{}, 0, 0, PQgetvalue(title.get(), 0, 0), PQgetvalue(title.get(), 0, 1), {}});
    return tallies;
  }

  std::optional<std::vector<PartTitle>> part_titles(std::string& error) override {
    auto rows = query(part_titles_sql, {}, error);
    if (!rows) return std::nullopt;
    std::vector<PartTitle> parts;
    const PGresult* r = rows.get();
    for (int i = 0; i < PQntuples(r); ++i)
      parts.push_back({PQgetvalue(r, i, 0), number_of<int>(PQgetvalue(r, i, 1)), number_of<int>(PQgetvalue(r, i, 2)),
                       play_title({{}, 0, 0, PQgetvalue(r, i, 3), PQgetvalue(r, i, 4), {}})});
    return parts;
  }

  bool keep_lti_login(const LtiLogin& login, std::int64_t expired_before, std::string& error) override {
    return in_transaction(error, [&] {
      return run("DELETE FROM lti_logins WHERE created_at < $1", {std::to_string(expired_before)}, error) &&
             run("INSERT INTO lti_logins (state, nonce, issuer, client_id, created_at) VALUES ($1, $2, $3, $4, $5)",
                 {login.state, login.nonce, login.issuer, login.client_id, std::to_string(login.created_at)}, error);
    });
  }

  bool keep_lti_window_token(const LtiWindowToken& token, std::int64_t expired_before, std::string& error) override {
    return in_transaction(error, [&] {
      return run("DELETE FROM lti_window_tokens WHERE created_at < $1", {std::to_string(expired_before)}, error) &&
             run("INSERT INTO lti_window_tokens (token_hash, learner, case_set, case_no, part_no, created_at)"
                 " VALUES ($1, $2, $3, $4, $5, $6)",
                 {token.token_hash, token.learner, token.case_set, std::to_string(token.case_no),
                  std::to_string(token.part_no), std::to_string(token.created_at)},
                 error);
    });
  }

  std::optional<LtiWindowToken> take_lti_window_token(const std::string& token_hash, std::string& error) override {
    error.clear();
    auto row = query(
        "DELETE FROM lti_window_tokens WHERE token_hash = $1"
        " RETURNING token_hash, learner, case_set, case_no, part_no, created_at",
        {token_hash}, error);
    if (!row || PQntuples(row.get()) != 1) return std::nullopt;
    const PGresult* r = row.get();
    return LtiWindowToken{PQgetvalue(r, 0, 0),
                          PQgetvalue(r, 0, 1),
                          PQgetvalue(r, 0, 2),
                          number_of<int>(PQgetvalue(r, 0, 3)),
                          number_of<int>(PQgetvalue(r, 0, 4)),
                          number_of<std::int64_t>(PQgetvalue(r, 0, 5))};
  }

  std::optional<LtiLogin> take_lti_login(const std::string& state, std::string& error) override {
    error.clear();
    auto row = query("DELETE FROM lti_logins WHERE state = $1 RETURNING state, nonce, issuer, client_id, created_at",
                     {state}, error);
    if (!row || PQntuples(row.get()) != 1) return std::nullopt;
    const PGresult* r = row.get();
    return LtiLogin{PQgetvalue(r, 0, 0), PQgetvalue(r, 0, 1), PQgetvalue(r, 0, 2), PQgetvalue(r, 0, 3),
                    number_of<std::int64_t>(PQgetvalue(r, 0, 4))};
  }

  bool keep_oidc_login(const OidcLogin& login, std::int64_t expired_before, std::string& error) override {
    return in_transaction(error, [&] {
      return run("DELETE FROM oidc_logins WHERE created_at < $1", {std::to_string(expired_before)}, error) &&
             run("INSERT INTO oidc_logins (state, nonce, verifier, case_set, created_at) VALUES ($1, $2, $3, $4, $5)",
                 {login.state, login.nonce, login.verifier, login.case_set, std::to_string(login.created_at)}, error);
    });
  }

  std::optional<OidcLogin> take_oidc_login(const std::string& state, std::string& error) override {
    error.clear();
    auto row = query("DELETE FROM oidc_logins WHERE state = $1 RETURNING state, nonce, verifier, case_set, created_at",
                     {state}, error);
    if (!row || PQntuples(row.get()) != 1) return std::nullopt;
    const PGresult* r = row.get();
    return OidcLogin{PQgetvalue(r, 0, 0), PQgetvalue(r, 0, 1), PQgetvalue(r, 0, 2), PQgetvalue(r, 0, 3),
                     number_of<std::int64_t>(PQgetvalue(r, 0, 4))};
  }

  bool keep_lti_link(const LtiGradeLink& link, std::string& error) override {
    return run(
        "INSERT INTO lti_links (learner, case_set, case_no, part_no, issuer, client_id, user_id, lineitem, since,"
        " course) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) ON CONFLICT (learner, case_set, case_no, part_no)"
        " DO UPDATE SET issuer = excluded.issuer, client_id = excluded.client_id, user_id = excluded.user_id,"
        " lineitem = excluded.lineitem, since = excluded.since, course = excluded.course",
        {link.learner, link.case_set, std::to_string(link.case_no), std::to_string(link.part_no), link.issuer,
         link.client_id, link.user_id, link.lineitem, link.since, link.course},
        error);
  }

  std::optional<std::vector<LtiGradeLink>> lti_links(std::string& error) override {
    auto rows = query(
        "SELECT learner, case_no, part_no, issuer, client_id, user_id, lineitem, since, case_set, course FROM "
        "lti_links",
        {}, error);
    if (!rows) return std::nullopt;
    std::vector<LtiGradeLink> links;
    const PGresult* r = rows.get();
    for (int i = 0; i < PQntuples(r); ++i)
      links.push_back({PQgetvalue(r, i, 0), number_of<int>(PQgetvalue(r, i, 1)), number_of<int>(PQgetvalue(r, i, 2)),
                       PQgetvalue(r, i, 3), PQgetvalue(r, i, 4), PQgetvalue(r, i, 5), PQgetvalue(r, i, 6),
                       PQgetvalue(r, i, 7), PQgetvalue(r, i, 8), PQgetvalue(r, i, 9)});
    return links;
  }

  bool queue_lti_score(const LtiScore& score, std::string& error) override {
    return run(
        "INSERT INTO lti_scores (attempt, issuer, client_id, lineitem, body, tries, next_try, sent, learner, course)"
        " VALUES ($1, $2, $3, $4, $5, 0, $6, 0, $7, $8) ON CONFLICT (attempt) DO NOTHING",
        {score.attempt, score.issuer, score.client_id, score.lineitem, score.body, std::to_string(score.next_try),
         score.learner, score.course},
        error);
  }

  std::optional<std::vector<LtiScore>> due_lti_scores(std::int64_t now, std::string& error) override {
    return read_scores(
        "SELECT attempt, issuer, client_id, lineitem, body, tries, next_try, learner, course, failure FROM lti_scores"
        " WHERE sent = 0 AND failure = '' AND next_try <= $1 ORDER BY next_try",
        {std::to_string(now)}, error);
  }

  std::optional<bool> claim_lti_score(const std::string& attempt, std::int64_t seen_next_try, std::int64_t hold_until,
                                      std::string& error) override {
    auto result =
        query("UPDATE lti_scores SET next_try = $1 WHERE attempt = $2 AND sent = 0 AND failure = '' AND next_try = $3",
              {std::to_string(hold_until), attempt, std::to_string(seen_next_try)}, error);
    if (!result) return std::nullopt;
    return std::string(PQcmdTuples(result.get())) == "1";
  }

  bool lti_score_tried(const std::string& attempt, bool sent, std::int64_t next_try, std::string& error) override {
    return run("UPDATE lti_scores SET sent = $1, tries = tries + 1, next_try = $2 WHERE attempt = $3",
               {sent ? "1" : "0", std::to_string(next_try), attempt}, error);
  }

  std::optional<bool> claim_sign_in(const std::string& learner, const std::string& server, std::int64_t now,
                                    std::int64_t until, std::string& error) override {
    auto result = query(
        "INSERT INTO sign_ins (learner, server, expires_at) VALUES ($1, $2, $4) ON CONFLICT (learner) DO UPDATE"
        " SET server = excluded.server, expires_at = excluded.expires_at"
        " WHERE sign_ins.server = excluded.server OR sign_ins.expires_at < $3",
        {learner, server, std::to_string(now), std::to_string(until)}, error);
    if (!result) return std::nullopt;
    return std::string(PQcmdTuples(result.get())) == "1";
  }

  bool release_sign_in(const std::string& learner, const std::string& server, std::string& error) override {
    return run("DELETE FROM sign_ins WHERE learner = $1 AND server = $2", {learner, server}, error);
  }

  std::optional<std::int64_t> renew_sign_ins(const std::string& server, std::int64_t until,
                                             std::string& error) override {
    auto result =
        query("UPDATE sign_ins SET expires_at = $1 WHERE server = $2", {std::to_string(until), server}, error);
    if (!result) return std::nullopt;
    return number_of<std::int64_t>(PQcmdTuples(result.get()));
  }

  bool queue_lrs_statements(const std::vector<LrsStatement>& statements, std::string& error) override {
    return in_transaction(error, [&] {
      for (const LrsStatement& statement : statements)
        if (!run("INSERT INTO lrs_statements (statement, attempt, body, tries, next_try, state)"
                 " VALUES ($1, $2, $3, 0, $4, 0) ON CONFLICT (statement) DO NOTHING",
                 {statement.id, statement.attempt, statement.body, std::to_string(statement.next_try)}, error))
          return false;
      return true;
    });
  }

  std::optional<std::vector<std::string>> lrs_statement_ids(const std::string& attempt, std::string& error) override {
    return texts("SELECT statement FROM lrs_statements WHERE attempt = $1 ORDER BY id", {attempt}, error);
  }

  std::optional<std::vector<std::string>> due_lrs_attempts(std::int64_t now, std::int64_t most,
                                                           std::string& error) override {
    return texts(
        "SELECT attempt FROM lrs_statements WHERE state = 0 GROUP BY attempt HAVING max(next_try) <= $1"
        " ORDER BY min(id) LIMIT $2",
        {std::to_string(now), std::to_string(most)}, error);
  }

  std::optional<std::vector<LrsStatement>> claim_lrs_statements(const std::string& attempt, std::int64_t now,
                                                                std::int64_t hold_until, std::int64_t most,
                                                                std::string& error) override {
    // Each row is checked again once another server's claim of it is
    // committed: a row it holds is no longer due, and is left.
    return statement_rows(
        "UPDATE lrs_statements SET next_try = $1 WHERE id IN (SELECT id FROM lrs_statements WHERE attempt = $2"
        " AND state = 0 ORDER BY id LIMIT $3) AND state = 0 AND next_try <= $4 AND NOT EXISTS (SELECT 1 FROM"
        " lrs_statements WHERE attempt = $2 AND state = 0 AND next_try > $4)"
        " RETURNING id, statement, attempt, body, tries, next_try",
        {std::to_string(hold_until), attempt, std::to_string(most), std::to_string(now)}, error);
  }

  bool lrs_statements_tried(const std::vector<std::string>& ids, LrsState state, std::int64_t next_try,
                            std::string& error) override {
    return in_transaction(error, [&] {
      for (const std::string& id : ids)
        if (!run("UPDATE lrs_statements SET state = $1, tries = tries + 1, next_try = $2 WHERE statement = $3",
                 {std::to_string(static_cast<int>(state)), std::to_string(next_try), id}, error))
          return false;
      return true;
    });
  }

  std::optional<std::vector<LrsStatement>> lrs_statements(LrsState state, std::string& error) override {
    return statement_rows(
        "SELECT id, statement, attempt, body, tries, next_try FROM lrs_statements WHERE state = $1 ORDER BY id",
        {std::to_string(static_cast<int>(state))}, error);
  }

  std::optional<std::int64_t> lrs_waiting(std::string& error) override {
    auto result = query("SELECT count(*) FROM lrs_statements WHERE state = 0", {}, error);
    if (!result || PQntuples(result.get()) != 1) return std::nullopt;
    return number_of<std::int64_t>(PQgetvalue(result.get(), 0, 0));
  }

  bool keep_learner_group(const LearnerGroup& group, std::string& error) override {
    return run(
        "INSERT INTO learner_groups (group_name, learner, last_launch) VALUES ($1, $2, $3)"
        " ON CONFLICT (group_name, learner) DO UPDATE SET last_launch = excluded.last_launch",
        {group.group, group.learner, group.last_launch}, error);
  }

  std::optional<std::vector<LearnerGroup>> learner_groups(std::string& error) override {
    auto rows =
        query("SELECT group_name, learner, last_launch FROM learner_groups ORDER BY group_name, learner", {}, error);
    if (!rows) return std::nullopt;
    std::vector<LearnerGroup> groups;
    for (int i = 0; i < PQntuples(rows.get()); ++i)
      groups.push_back({PQgetvalue(rows.get(), i, 0), PQgetvalue(rows.get(), i, 1), PQgetvalue(rows.get(), i, 2)});
    return groups;
  }

  bool lti_score_failed(const std::string& attempt, const std::string& why, std::string& error) override {
    return run("UPDATE lti_scores SET failure = $1, tries = tries + 1 WHERE attempt = $2",
               {why.empty() ? std::string("refused") : why, attempt}, error);
  }

  std::optional<std::vector<LtiScore>> failed_lti_scores(const std::string& course, std::string& error) override {
    return read_scores(
        "SELECT attempt, issuer, client_id, lineitem, body, tries, next_try, learner, course, failure FROM lti_scores"
        " WHERE course = $1 AND sent = 0 AND failure <> '' ORDER BY learner, attempt",
        {course}, error);
  }

  // The learner's place in the course, the course their next plays are
  // of, and the platform's name for them (a launch that names none keeps
  // the last).
  bool keep_lti_member(const LtiMember& member, std::string& error) override {
    return in_transaction(error, [&] {
      return run("INSERT INTO lti_current_courses (learner, course) VALUES ($1, $2)"
                 " ON CONFLICT (learner) DO UPDATE SET course = excluded.course",
                 {member.learner, member.course}, error) &&
             (member.name.empty() || keep_learner_name(member.learner, member.name, member.last_launch, error)) &&
             run("INSERT INTO lti_members (course, learner, user_id, name, last_launch) VALUES ($1, $2, $3, $4, $5)"
                 " ON CONFLICT (course, learner) DO UPDATE SET user_id = excluded.user_id, name = excluded.name,"
                 " last_launch = excluded.last_launch",
                 {member.course, member.learner, member.user_id, member.name, member.last_launch}, error);
    });
  }

  bool keep_learner_name(const std::string& learner, const std::string& name, const std::string& at,
                         std::string& error) override {
    return run(
        "INSERT INTO learner_names (learner, name, updated_at) VALUES ($1, $2, $3)"
        " ON CONFLICT (learner) DO UPDATE SET name = excluded.name, updated_at = excluded.updated_at",
        {learner, name, at}, error);
  }

  std::optional<std::map<std::string, std::string>> learner_names(const std::vector<std::string>& learners,
                                                                  std::string& error) override {
    std::map<std::string, std::string> names;
    // A page's learners in one statement, in groups so no statement grows
    // without bound.
    constexpr std::size_t group = 200;
    for (std::size_t from = 0; from < learners.size(); from += group) {
      Parameters parameters;
      std::string list;
      for (std::size_t i = from; i < learners.size() && i < from + group; ++i) {
        parameters.emplace_back(learners[i]);
        list += (list.empty() ? "$" : ", $") + std::to_string(parameters.size());
      }
      auto rows =
          query(("SELECT learner, name FROM learner_names WHERE learner IN (" + list + ")").c_str(), parameters, error);
      if (!rows) return std::nullopt;
      for (int i = 0; i < PQntuples(rows.get()); ++i)
        names[PQgetvalue(rows.get(), i, 0)] = PQgetvalue(rows.get(), i, 1);
    }
    return names;
  }

  bool keep_course_session(const CourseSession& session, std::int64_t now, std::string& error) override {
    return in_transaction(error, [&] {
      return run("DELETE FROM course_sessions WHERE expires_at <= $1", {std::to_string(now)}, error) &&
             run("INSERT INTO course_sessions (token_hash, issuer, client_id, course, title, memberships_url, teacher,"
                 " expires_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                 {session.token_hash, session.issuer, session.client_id, session.course, session.title,
                  session.memberships_url, session.teacher, std::to_string(session.expires_at)},
                 error);
    });
  }

  std::optional<CourseSession> course_session(const std::string& token_hash, std::int64_t now,
                                              std::string& error) override {
    auto rows = query(
        "SELECT token_hash, issuer, client_id, course, title, memberships_url, teacher, expires_at"
        " FROM course_sessions WHERE token_hash = $1 AND expires_at > $2",
        {token_hash, std::to_string(now)}, error);
    if (!rows || PQntuples(rows.get()) == 0) return std::nullopt;
    const PGresult* r = rows.get();
    return CourseSession{
        PQgetvalue(r, 0, 0), PQgetvalue(r, 0, 1), PQgetvalue(r, 0, 2), PQgetvalue(r, 0, 3),
        PQgetvalue(r, 0, 4), PQgetvalue(r, 0, 5), PQgetvalue(r, 0, 6), number_of<std::int64_t>(PQgetvalue(r, 0, 7))};
  }

  bool end_course_session(const std::string& token_hash, std::string& error) override {
    return run("DELETE FROM course_sessions WHERE token_hash = $1", {token_hash}, error);
  }

  std::optional<bool> retry_lti_score(const std::string& attempt, const std::string& course, std::int64_t now,
                                      std::string& error) override {
    auto rows = query(
        "UPDATE lti_scores SET failure = '', tries = 0, next_try = $1 WHERE attempt = $2 AND course = $3 AND sent = 0"
        " AND failure <> '' RETURNING attempt",
        {std::to_string(now), attempt, course}, error);
    if (!rows) return std::nullopt;
    return PQntuples(rows.get()) > 0;
  }

  std::optional<std::vector<LtiMember>> lti_members(const std::string& course, std::string& error) override {
    return read_members(
        "SELECT course, learner, user_id, name, last_launch FROM lti_members WHERE course = $1 ORDER BY name, learner",
        course, error);
  }

  std::optional<std::vector<LtiMember>> lti_courses_of(const std::string& learner, std::string& error) override {
    return read_members(
        "SELECT course, learner, user_id, name, last_launch FROM lti_members WHERE learner = $1 ORDER BY course",
        learner, error);
  }

 private:
  using Parameters = std::vector<std::optional<std::string>>;

  // Rows of (id, statement, attempt, body, tries, next_try), in queue order.
  std::optional<std::vector<LrsStatement>> statement_rows(const char* sql, const Parameters& parameters,
                                                          std::string& error) {
    auto rows = query(sql, parameters, error);
    if (!rows) return std::nullopt;
    const PGresult* r = rows.get();
    std::vector<std::pair<std::int64_t, LrsStatement>> read;
    for (int i = 0; i < PQntuples(r); ++i)
      read.push_back({number_of<std::int64_t>(PQgetvalue(r, i, 0)),
                      {PQgetvalue(r, i, 1), PQgetvalue(r, i, 2), PQgetvalue(r, i, 3),
                       number_of<int>(PQgetvalue(r, i, 4)), number_of<std::int64_t>(PQgetvalue(r, i, 5))}});
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LrsStatement> statements;
    for (auto& row : read) statements.push_back(std::move(row.second));
    return statements;
  }

  std::optional<std::vector<std::string>> texts(const char* sql, const Parameters& parameters, std::string& error) {
    auto rows = query(sql, parameters, error);
    if (!rows) return std::nullopt;
    std::vector<std::string> read;
    for (int i = 0; i < PQntuples(rows.get()); ++i) read.push_back(PQgetvalue(rows.get(), i, 0));
    return read;
  }

  std::optional<std::vector<LtiMember>> read_members(const char* sql, const std::string& value, std::string& error) {
    auto rows = query(sql, {value}, error);
    if (!rows) return std::nullopt;
    std::vector<LtiMember> members;
    const PGresult* r = rows.get();
    for (int i = 0; i < PQntuples(r); ++i)
      members.push_back(
          {PQgetvalue(r, i, 0), PQgetvalue(r, i, 1), PQgetvalue(r, i, 2), PQgetvalue(r, i, 3), PQgetvalue(r, i, 4)});
    return members;
  }

  std::optional<std::vector<LtiScore>> read_scores(const char* sql, const Parameters& parameters, std::string& error) {
    auto rows = query(sql, parameters, error);
    if (!rows) return std::nullopt;
    std::vector<LtiScore> scores;
    const PGresult* r = rows.get();
    for (int i = 0; i < PQntuples(r); ++i)
      scores.push_back({PQgetvalue(r, i, 0), PQgetvalue(r, i, 1), PQgetvalue(r, i, 2), PQgetvalue(r, i, 3),
                        PQgetvalue(r, i, 4), number_of<int>(PQgetvalue(r, i, 5)),
                        number_of<std::int64_t>(PQgetvalue(r, i, 6)), PQgetvalue(r, i, 7), PQgetvalue(r, i, 8),
                        PQgetvalue(r, i, 9)});
    return scores;
  }

  // A scored attempt at a part a platform linked (from before the
  // attempt began) goes into the score outbox with the attempt itself.
  // A play of one course never goes to another course's line item.
  bool queue_linked_score(const Play& play, const std::string& course, std::string& error) {
    if (!play.end.score) return true;
    auto rows = query(
        "SELECT issuer, client_id, user_id, lineitem, course FROM lti_links WHERE learner = $1 AND case_no = $2"
        " AND part_no = $3 AND (case_set = $4 OR case_set = '') AND since <= $5"
        " AND ($6::text = '' OR course = '' OR course = $6::text) ORDER BY case_set DESC LIMIT 1",
        {play.start.learner, std::to_string(play.start.case_no), std::to_string(play.start.part_no), play.case_set,
         play.start.started_at, course},
        error);
    if (!rows) return false;
    if (PQntuples(rows.get()) == 0) return true;
    const PGresult* r = rows.get();
    return queue_lti_score({play.attempt, PQgetvalue(r, 0, 0), PQgetvalue(r, 0, 1), PQgetvalue(r, 0, 3),
                            lti_score_body(play, PQgetvalue(r, 0, 2), lti_score_time(play)), 0, 0, play.start.learner,
                            PQgetvalue(r, 0, 4), ""},
                           error);
  }

  static std::optional<std::string> score_text(const PlayEnd& end) {
    return end.score ? std::optional<std::string>(std::to_string(*end.score)) : std::nullopt;
  }

  // Rows a cursor hands over at a time.
  static constexpr const char* fetch_plays = "FETCH 1000 FROM play_rows";
  static constexpr int order_batch = 5000;
  static constexpr const char* fetch_orders = "FETCH 5000 FROM order_rows";

  // Reads each play with its orders into `play` and hands it to `row`.
  template <typename Row>
  bool read_plays(const PlayFilter& filter, Play& play, const Row& row, std::string& error) {
    Parameters parameters;
    const std::string sql =
        std::string(
            "DECLARE play_rows NO SCROLL CURSOR FOR SELECT id, learner, case_no, part_no, case_title, part_title,"
            " started_at, ended_at, outcome, score, rating, ") +
        (filter.charts ? "chart" : "''") + ", attempt, case_set, course FROM plays" +
        where_clause(filter, "", parameters) + " ORDER BY id";
    if (!run(sql, parameters, error)) return false;
    if (filter.orders) {
      // The orders alone when only ids are asked for: no look-up of each
      // order's play.
      Parameters order_parameters;
      const std::string order_sql =
          only_ids(filter)
              ? "DECLARE order_rows NO SCROLL CURSOR FOR SELECT play_id, order_key, order_text, given_at, implied"
                " FROM play_orders" +
                    id_clause(filter, "play_id", order_parameters) + " ORDER BY play_id, seq"
              : "DECLARE order_rows NO SCROLL CURSOR FOR SELECT o.play_id, o.order_key, o.order_text, o.given_at,"
                " o.implied FROM play_orders o JOIN plays p ON p.id = o.play_id" +
                    where_clause(filter, "p.", order_parameters) + " ORDER BY o.play_id, o.seq";
      if (!run(order_sql, order_parameters, error)) return false;
    }
    Result orders, next_orders;
    int order_row = 0;
    bool orders_done = !filter.orders, orders_failed = false, orders_asked = false;
    // The next batch of orders is asked for as soon as a full one comes,
    // so the server reads it while this thread writes the one at hand.
    auto collect_orders = [&] {
      if (!orders_asked) return;
      orders_asked = false;
      next_orders = answer(error);
      if (!next_orders) orders_failed = true;
    };
    // Whether an order row is at hand, fetching the next batch when needed.
    auto order_at_hand = [&] {
      if (orders && order_row < PQntuples(orders.get())) return true;
      if (orders_done || orders_failed) return false;
      if (!next_orders && !orders_asked) orders_asked = send(fetch_orders, {}, error);
      if (!next_orders && !orders_asked) orders_failed = true;
      collect_orders();
      orders = std::move(next_orders);
      order_row = 0;
      if (!orders || PQntuples(orders.get()) == 0) {
        orders_done = true;
        return false;
      }
      if (PQntuples(orders.get()) == order_batch) {
        orders_asked = send(fetch_orders, {}, error);
        if (!orders_asked) orders_failed = true;
      }
      return true;
    };
    EndRows rows(play.end);
    for (;;) {
      collect_orders();  // one statement at a time on the connection
      if (orders_failed) return false;
      auto batch = query(fetch_plays, {}, error);
      if (!batch) return false;
      const PGresult* r = batch.get();
      if (PQntuples(r) == 0) return true;
      for (int i = 0; i < PQntuples(r); ++i) {
        play.id = number_of<std::int64_t>(PQgetvalue(r, i, 0));
        play.start.learner.assign(value_of(r, i, 1));
        play.start.case_no = number_of<int>(PQgetvalue(r, i, 2));
        play.start.part_no = number_of<int>(PQgetvalue(r, i, 3));
        play.start.case_title.assign(value_of(r, i, 4));
        play.start.part_title.assign(value_of(r, i, 5));
        play.start.started_at.assign(value_of(r, i, 6));
        play.end.ended_at.assign(value_of(r, i, 7));
        play.end.outcome = outcome_from_name(PQgetvalue(r, i, 8)).value_or(Outcome::program_ended);
        play.end.score.reset();
        if (!PQgetisnull(r, i, 9)) play.end.score = number_of<int>(PQgetvalue(r, i, 9));
        play.end.rating.assign(value_of(r, i, 10));
        play.end.chart.assign(value_of(r, i, 11));
        play.attempt.assign(value_of(r, i, 12));
        play.case_set.assign(value_of(r, i, 13));
        play.course.assign(value_of(r, i, 14));
        rows.begin();
        while (order_at_hand()) {
          const PGresult* o = orders.get();
          const auto play_id = number_of<std::int64_t>(PQgetvalue(o, order_row, 0));
          if (play_id > play.id) break;
          if (play_id == play.id)
            rows.add(value_of(o, order_row, 1), value_of(o, order_row, 2), value_of(o, order_row, 3),
                     number_of<int>(PQgetvalue(o, order_row, 4)));
          ++order_row;
        }
        rows.end();
        if (orders_failed) return false;
        row(play);
      }
    }
  }

  // A text column of a row, as long as its result is kept.
  static std::string_view value_of(const PGresult* result, int row, int column) {
    return {PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column))};
  }

  // Whether the filter asks for nothing but a range of ids.
  static bool only_ids(const PlayFilter& filter) {
    return !filter.learner && !filter.case_set && !filter.part && filter.started_from.empty() &&
           filter.started_before.empty() && !filter.latest_scored;
  }

  // " WHERE column >= $n AND column < $m", as far as the filter bounds the ids.
  static std::string id_clause(const PlayFilter& filter, const std::string& column, Parameters& parameters) {
    std::string where;
    if (filter.ids_from) {
      parameters.emplace_back(std::to_string(*filter.ids_from));
      where += " WHERE " + column + " >= $" + std::to_string(parameters.size());
    }
    if (filter.ids_before) {
      parameters.emplace_back(std::to_string(*filter.ids_before));
      where += (where.empty() ? " WHERE " : " AND ") + column + " < $" + std::to_string(parameters.size());
    }
    return where;
  }

  static std::string class_clause(const ClassQuery& query, Parameters& parameters) {
    std::string where;
    auto add = [&](const std::string& condition) { where += (where.empty() ? " WHERE " : " AND ") + condition; };
    if (query.learners) {
      std::string marks;
      for (const auto& learner : *query.learners) {
        parameters.emplace_back(learner);
        marks += (marks.empty() ? "$" : ", $") + std::to_string(parameters.size());
      }
      add(marks.empty() ? "false" : "learner IN (" + marks + ")");
    }
    if (query.case_set) {
      parameters.emplace_back(*query.case_set);
      add("case_set = $" + std::to_string(parameters.size()));
    }
    for (const auto& [key, comparison] : {std::pair{query.after, " > "}, std::pair{query.before, " < "}}) {
      if (!key) continue;
      const std::size_t first = parameters.size() + 1;
      parameters.emplace_back(key->learner);
      parameters.emplace_back(key->case_set);
      parameters.emplace_back(std::to_string(key->case_no));
      parameters.emplace_back(std::to_string(key->part_no));
      auto mark = [&](std::size_t i) { return "$" + std::to_string(first + i); };
      add(std::string("(learner, case_set, case_no, part_no)") + comparison + "(" + mark(0) + ", " + mark(1) + ", " +
          mark(2) + "::integer, " + mark(3) + "::integer)");
    }
    return where;
  }

  // The learner's latest scored attempt at the part of `key` (learner,
  // set, case, part); "" for none.
  std::optional<std::string> latest_scored(const Parameters& key, std::string& error) {
    auto row = query(
        "SELECT last_scored FROM part_results WHERE learner = $1 AND case_set = $2 AND case_no = $3 AND part_no = $4",
        key, error);
    if (!row) return std::nullopt;
    if (PQntuples(row.get()) == 0 || PQgetisnull(row.get(), 0, 0)) return std::string();
    return std::string(PQgetvalue(row.get(), 0, 0));
  }

  bool change_tallies(bool add, const std::string& play_id, std::string& error) {
    if (play_id.empty()) return true;
    for (const auto& sql : tally_change(add, "$1"))
      if (!run(sql, sql.find("$1") == std::string::npos ? Parameters{} : Parameters{play_id}, error)) return false;
    return true;
  }

  // Runs `write` (which changes the plays of `key`) between taking the
  // learner's latest scored attempt there out of its part's tallies and
  // putting the one after the write in.
  template <typename Write>
  bool rewrite_tallies(const Parameters& key, std::string& error, Write write) {
    // Writers of one part take turns at its tallies (until their commit):
    // taking rows of the same tallies in different orders, two at once
    // could deadlock.
    // (A lock per case and part number: parts of two sets with the same
    // numbers share one, which costs only a wait.)
    const std::int64_t part_lock = (std::int64_t{7741002} << 32) ^ (number_of<std::int64_t>(key[2]->c_str()) << 16) ^
                                   number_of<std::int64_t>(key[3]->c_str());
    if (!run("SELECT pg_advisory_xact_lock($1)", {std::to_string(part_lock)}, error)) return false;
    const auto before = latest_scored(key, error);
    if (!before || !change_tallies(false, *before, error) || !write()) return false;
    const auto after = latest_scored(key, error);
    return after && change_tallies(true, *after, error);
  }

  // Takes the learner's latest scored attempts out of their parts' tallies
  // and drops their summaries: what erasing them leaves must count them no
  // more.
  bool erase_summaries(const std::string& learner, std::string& error) {
    auto scored = query(
        "SELECT last_scored FROM part_results WHERE learner = $1 AND last_scored IS NOT NULL"
        " ORDER BY case_set, case_no, part_no",
        {learner}, error);
    if (!scored) return false;
    for (int i = 0; i < PQntuples(scored.get()); ++i)
      if (!change_tallies(false, PQgetvalue(scored.get(), i, 0), error)) return false;
    return run("DELETE FROM part_results WHERE learner = $1", {learner}, error);
  }

  bool refresh_summary(const std::string& play_id, std::string& error) {
    return run(summary_refresh("$1"), {play_id}, error);
  }

  static std::string where_clause(const PlayFilter& filter, const std::string& table, Parameters& parameters) {
    std::string where;
    auto add = [&](const std::string& column, std::string value, const char* op = " = ") {
      parameters.emplace_back(std::move(value));
      where += (where.empty() ? " WHERE " : " AND ") + table + column + op + "$" + std::to_string(parameters.size());
    };
    if (filter.learner) add("learner", *filter.learner);
    if (filter.case_set) add("case_set", *filter.case_set);
    if (filter.part) {
      add("case_no", std::to_string(filter.part->first));
      add("part_no", std::to_string(filter.part->second));
    }
    if (filter.course) {
      parameters.emplace_back(*filter.course);
      where += (where.empty() ? " WHERE (" : " AND (") + table + "course = $" + std::to_string(parameters.size()) +
               " OR " + table + "course = '')";
    }
    if (!filter.started_from.empty()) add("started_at", filter.started_from, " >= ");
    if (!filter.started_before.empty()) add("started_at", filter.started_before, " < ");
    if (filter.latest_scored) {
      std::string of_part = " WHERE true";
      if (filter.case_set) {
        parameters.emplace_back(*filter.case_set);
        of_part += " AND case_set = $" + std::to_string(parameters.size());
      }
      if (filter.part) {
        parameters.emplace_back(std::to_string(filter.part->first));
        of_part += " AND case_no = $" + std::to_string(parameters.size());
        parameters.emplace_back(std::to_string(filter.part->second));
        of_part += " AND part_no = $" + std::to_string(parameters.size());
      }
      where +=
          (where.empty() ? " WHERE " : " AND ") + table + "id IN (SELECT last_scored FROM part_results" + of_part + ")";
    }
    const std::string ids = id_clause(filter, table + "id", parameters);
    return where.empty() ? ids : ids.empty() ? where : where + " AND" + ids.substr(sizeof " WHERE" - 1);
  }

  bool write_orders(const std::string& play_id, const PlayEnd& end, std::string& error) {
    if (!run("DELETE FROM play_orders WHERE play_id = $1", {play_id}, error)) return false;
    int seq = 0;
    for (const auto& row : order_rows(end))
      if (!run("INSERT INTO play_orders (play_id, seq, order_key, order_text, given_at, implied)"
               " VALUES ($1, $2, $3, $4, $5, $6)",
               {play_id, std::to_string(++seq), order_key_to_text(row.key), row.text, row.at, std::to_string(row.kind)},
               error))
        return false;
    return true;
  }

  // Sends one statement and waits for its answer, at most the answer time.
  Result query(const char* sql, const Parameters& parameters, std::string& error) {
    if (!send(sql, parameters, error)) return nullptr;
    return answer(error);
  }

  // The first half of query: the statement sent, its answer not yet read.
  bool send(const char* sql, const Parameters& parameters, std::string& error) {
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK) {
      error = "the connection to the record database was lost";
      return false;
    }
    std::vector<const char*> values;
    for (const auto& parameter : parameters) values.push_back(parameter ? parameter->c_str() : nullptr);
    if (!PQsendQueryParams(connection_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr,
                           0)) {
      failed(error);
      return false;
    }
    return true;
  }

  // The second half: the answer of the statement sent, within the answer time.
  Result answer(std::string& error) {
    if (!await_answer()) {
      error = "the record database did not answer within " + std::to_string(limits_.answer_seconds) + " s";
      drop_connection();
      return nullptr;
    }
    Result result, next;
    while ((next = Result(PQgetResult(connection_)))) result = std::move(next);  // the last one says how it went
    const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    return failed(error);
  }

  // Whether the whole answer came within the time limit.
  bool await_answer() {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(limits_.answer_seconds);
    while (PQisBusy(connection_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      if (left <= 0) return false;
      pollfd socket{PQsocket(connection_), POLLIN, 0};
      const int ready = ::poll(&socket, 1, static_cast<int>(left));
      if (ready < 0 && errno != EINTR) return false;
      if (ready > 0 && !PQconsumeInput(connection_)) return true;  // broken: PQgetResult says so
    }
    return true;
  }

  Result failed(std::string& error) {
    error = PQerrorMessage(connection_);
    while (!error.empty() && error.back() == '\n') error.pop_back();
    if (error.empty()) error = "the record database failed";
    return nullptr;
  }

  // A connection whose server did not answer: closed without waiting, so
  // every later statement fails at once.
  void drop_connection() {
    PQfinish(connection_);
    connection_ = nullptr;
  }

  bool run(const std::string& sql, const Parameters& parameters, std::string& error) {
    return query(sql.c_str(), parameters, error) != nullptr;
  }

  template <typename Body>
  bool in_transaction(std::string& error, Body body) {
    if (!run("BEGIN", {}, error)) return false;
    if (!body()) {
      std::string ignored;
      if (connection_) run("ROLLBACK", {}, ignored);
      return false;
    }
    return run("COMMIT", {}, error);
  }

  PGconn* connection_;
  TimeLimits limits_;
};

}  // namespace

std::unique_ptr<RecordStore> open_postgres_store(const std::string& uri, std::string& error, TimeLimits limits) {
  // The URI's own settings come after the time limit, so one it names wins.
  const std::string timeout = std::to_string(limits.connect_seconds);
  const char* keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {timeout.c_str(), uri.c_str(), nullptr};
  PGconn* connection = PQconnectdbParams(keywords, values, 1);
  if (!connection || PQstatus(connection) != CONNECTION_OK) {
    error = connection ? PQerrorMessage(connection) : "out of memory";
    while (!error.empty() && error.back() == '\n') error.pop_back();
    PQfinish(connection);
    return nullptr;
  }
  // Notices ("relation already exists, skipping") are not errors: keep
  // them off the learner's terminal.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  auto store = std::make_unique<PostgresStore>(connection, limits);
  if (!store->prepare_database(error)) return nullptr;
  return store;
}

std::unique_ptr<RecordStore> open_record_store(const std::string& location, std::string& error, TimeLimits limits) {
  if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0)
    return open_postgres_store(location, error, limits);
  return open_sqlite_store(location, error);
}

}  // namespace records
