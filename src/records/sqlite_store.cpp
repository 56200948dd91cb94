// The SQLite record store: one file in WAL mode, so many processes (a
// class on one server) write to it at once; each writer waits its turn.
#include <sqlite3.h>

#include <algorithm>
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

// How long a writer waits for another to finish before giving up.
constexpr int busy_timeout_ms = 30000;
// About ten seconds of tries for an open that meets a lock.
constexpr int max_open_attempts = 700;

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

class SqliteStore final : public RecordStore {
 public:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  ~SqliteStore() override { sqlite3_close(db_); }
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  bool prepare_database(std::string& error) {
    sqlite3_busy_timeout(db_, busy_timeout_ms);
    // A class starting at once on a new file: switching it to WAL, or
    // building its tables, can meet a lock that SQLite will not wait for
    // (waiting there could deadlock). Such an open is tried again.
    for (int attempt = 1;; ++attempt) {
      if (try_prepare_database(error)) return true;
      const int code = sqlite3_errcode(db_);
      if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || attempt == max_open_attempts) return false;
      sqlite3_sleep(5 + attempt % 20);
    }
  }

  std::optional<std::int64_t> begin_play(const PlayStart& start, std::string& error) override {
    std::optional<std::int64_t> id;
    if (!in_transaction(error, [&] {
          id = insert_play(start, error);
          return id && refresh_summary(*id, error);
        }))
      return std::nullopt;
    return id;
  }

  std::optional<std::int64_t> insert_play(const PlayStart& start, std::string& error) {
    auto insert = prepare(
        "INSERT INTO plays (learner, case_no, part_no, case_title, part_title, started_at, outcome, course)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7,"
        " COALESCE((SELECT course FROM lti_current_courses WHERE learner = ?1), ''))",
        error);
    if (!insert) return std::nullopt;
    bind_text(insert, 1, start.learner);
    sqlite3_bind_int(insert.get(), 2, start.case_no);
    sqlite3_bind_int(insert.get(), 3, start.part_no);
    bind_text(insert, 4, start.case_title);
    bind_text(insert, 5, start.part_title);
    bind_text(insert, 6, start.started_at);
    bind_text(insert, 7, outcome_name(Outcome::program_ended));
    if (!step_done(insert, error)) return std::nullopt;
    return sqlite3_last_insert_rowid(db_);
  }

  bool end_play(std::int64_t id, const PlayEnd& end, std::string& error) override {
    return in_transaction(error, [&] {
      auto update =
          prepare("UPDATE plays SET ended_at = ?, outcome = ?, score = ?, rating = ?, chart = ? WHERE id = ?", error);
      if (!update) return false;
      bind_text(update, 1, end.ended_at);
      bind_text(update, 2, outcome_name(end.outcome));
      if (end.score) sqlite3_bind_int(update.get(), 3, *end.score);
      bind_text(update, 4, end.rating);
      bind_text(update, 5, end.chart);
      sqlite3_bind_int64(update.get(), 6, id);
      const auto key = key_of(id, error);
      if (!key) return false;
      return rewrite_tallies(*key, error, [&] {
        return step_done(update, error) && write_orders(id, end, error) && refresh_summary(id, error);
      });
    });
  }

  bool save_play(const Play& play, std::string& error) override {
    if (play.attempt.empty()) {
      error = "a record without its attempt's name";
      return false;
    }
    const PartKey key{play.start.learner, play.case_set, play.start.case_no, play.start.part_no};
    return in_transaction(error, [&] { return rewrite_tallies(key, error, [&] { return write_play(play, error); }); });
  }

  bool write_play(const Play& play, std::string& error) {
    {
      auto upsert = prepare(
          "INSERT INTO plays (attempt, learner, case_no, part_no, case_title, part_title, started_at, ended_at,"
          " outcome, score, rating, chart, case_set, course) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11,"
          " ?12, ?13, COALESCE((SELECT course FROM lti_current_courses WHERE learner = ?2), ''))"
          // The course is the one the attempt began in, whatever the
          // learner launched since.
          " ON CONFLICT (attempt) DO UPDATE SET ended_at = excluded.ended_at, outcome = excluded.outcome,"
          " score = excluded.score, rating = excluded.rating, chart = excluded.chart RETURNING id, course",
          error);
      if (!upsert) return false;
      bind_text(upsert, 1, play.attempt);
      bind_text(upsert, 2, play.start.learner);
      sqlite3_bind_int(upsert.get(), 3, play.start.case_no);
      sqlite3_bind_int(upsert.get(), 4, play.start.part_no);
      bind_text(upsert, 5, play.start.case_title);
      bind_text(upsert, 6, play.start.part_title);
      bind_text(upsert, 7, play.start.started_at);
      if (play.ended()) bind_text(upsert, 8, play.end.ended_at);
      bind_text(upsert, 9, outcome_name(play.end.outcome));
      if (play.end.score) sqlite3_bind_int(upsert.get(), 10, *play.end.score);
      bind_text(upsert, 11, play.end.rating);
      bind_text(upsert, 12, play.end.chart);
      bind_text(upsert, 13, play.case_set);
      if (sqlite3_step(upsert.get()) != SQLITE_ROW) return fail(error);
      const std::int64_t id = sqlite3_column_int64(upsert.get(), 0);
      const std::string course = column_text(upsert, 1);
      if (!step_done(upsert, error)) return false;
      return write_orders(id, play.end, error) && write_offered(play, error) && refresh_summary(id, error) &&
             queue_linked_score(play, course, error);
    }
  }

  std::optional<std::vector<SignInRow>> sign_ins(std::int64_t now, std::string& error) override {
    auto select = prepare("SELECT learner, server FROM sign_ins WHERE expires_at >= ? ORDER BY learner", error);
    if (!select) return std::nullopt;
    sqlite3_bind_int64(select.get(), 1, now);
    std::vector<SignInRow> rows;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
      rows.push_back({column_text(select, 0), column_text(select, 1)});
    if (rc != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    return rows;
  }

  std::optional<std::vector<LearnerRecord>> learners(std::string& error) override {
    auto select = prepare("SELECT name, id, secret_hash, created FROM learners ORDER BY created, name", error);
    if (!select) return std::nullopt;
    std::vector<LearnerRecord> rows;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
      rows.push_back({column_text(select, 0), column_text(select, 1), column_text(select, 2),
                      sqlite3_column_int64(select.get(), 3)});
    if (rc != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    return rows;
  }

  std::optional<LearnerRecord> claim_learner(const LearnerRecord& wanted, std::string& error) override {
    auto upsert = prepare(
        "INSERT INTO learners (name, id, secret_hash, created) VALUES (?1, ?2, ?3, ?4) ON CONFLICT (name) DO UPDATE"
        " SET secret_hash = excluded.secret_hash WHERE learners.secret_hash = '' AND excluded.secret_hash <> ''"
        " RETURNING name, id, secret_hash, created",
        error);
    if (!upsert) return std::nullopt;
    bind_text(upsert, 1, wanted.name);
    bind_text(upsert, 2, wanted.id);
    bind_text(upsert, 3, wanted.secret_hash);
    sqlite3_bind_int64(upsert.get(), 4, wanted.created);
    int rc = sqlite3_step(upsert.get());
    if (rc == SQLITE_ROW) {
      LearnerRecord now{column_text(upsert, 0), column_text(upsert, 1), column_text(upsert, 2),
                        sqlite3_column_int64(upsert.get(), 3)};
      if (!step_done(upsert, error)) return std::nullopt;
      return now;
    }
    if (rc != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    // Nothing changed: the learner is there with a code, or with none as wanted.
    auto select = prepare("SELECT name, id, secret_hash, created FROM learners WHERE name = ?", error);
    if (!select) return std::nullopt;
    bind_text(select, 1, wanted.name);
    if ((rc = sqlite3_step(select.get())) != SQLITE_ROW) {
      if (rc == SQLITE_DONE)
        error = "the learner went as they were claimed";
      else
        fail(error);
      return std::nullopt;
    }
    return LearnerRecord{column_text(select, 0), column_text(select, 1), column_text(select, 2),
                         sqlite3_column_int64(select.get(), 3)};
  }

  bool forget_learner_code(const std::string& learner, bool& found, std::string& error) override {
    auto update = prepare("UPDATE learners SET secret_hash = '' WHERE name = ?", error);
    if (!update) return false;
    bind_text(update, 1, learner);
    if (!step_done(update, error)) return false;
    found = sqlite3_changes(db_) == 1;
    return true;
  }

  std::optional<std::int64_t> erase_learner(const std::string& learner, std::string& error) override {
    // What is deleted is overwritten in the file, not only let go of.
    if (!exec("PRAGMA secure_delete=ON", error)) return std::nullopt;
    std::int64_t erased = 0;
    const bool done = in_transaction(error, [&] {
      // The learner's rows in every table that names them or their plays:
      // the plays' orders, a learning platform's links and scores on their way.
      if (!erase_summaries(learner, error)) return false;
      for (const char* sql :
           {"DELETE FROM play_orders WHERE play_id IN (SELECT id FROM plays WHERE learner = ?)",
            "DELETE FROM lti_scores WHERE attempt IN (SELECT attempt FROM plays WHERE learner = ?)",
            "DELETE FROM lrs_statements WHERE attempt IN (SELECT attempt FROM plays WHERE learner = ?)",
            "DELETE FROM learner_groups WHERE learner = ?", "DELETE FROM lti_scores WHERE learner = ?",
            "DELETE FROM lti_links WHERE learner = ?", "DELETE FROM lti_members WHERE learner = ?",
            "DELETE FROM sign_ins WHERE learner = ?", "DELETE FROM lti_current_courses WHERE learner = ?",
            "DELETE FROM learner_names WHERE learner = ?", "DELETE FROM learners WHERE name = ?",
            "DELETE FROM lti_window_tokens WHERE learner = ?"}) {
        auto statement = prepare(sql, error);
        if (!statement) return false;
        bind_text(statement, 1, learner);
        if (!step_done(statement, error)) return false;
      }
      auto plays = prepare("DELETE FROM plays WHERE learner = ?", error);
      if (!plays) return false;
      bind_text(plays, 1, learner);
      if (!step_done(plays, error)) return false;
      erased = sqlite3_changes(db_);
      return true;
    });
    if (!done) return std::nullopt;
    // The log of the file holds the old pages until it is written back.
    std::string ignored;
    exec("PRAGMA wal_checkpoint(TRUNCATE)", ignored);
    return erased;
  }

  std::optional<std::vector<OrderRecord>> offered_orders(const std::string& case_set, int case_no, int part_no,
                                                         std::string& error) override {
    auto select = prepare(
        "SELECT order_key, order_text FROM part_orders WHERE case_set = ? AND case_no = ? AND part_no = ?"
        " ORDER BY order_key",
        error);
    if (!select) return std::nullopt;
    bind_text(select, 1, case_set);
    sqlite3_bind_int(select.get(), 2, case_no);
    sqlite3_bind_int(select.get(), 3, part_no);
    std::vector<OrderRecord> offered;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
      if (auto key = order_key_from_text(column_text(select, 0)))
        offered.push_back({*key, column_text(select, 1), {}, false});
    if (rc != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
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
    // Each bound by itself, which SQLite reads from the end of the table.
    auto select = prepare("SELECT (SELECT min(id) FROM plays), (SELECT max(id) FROM plays)", error);
    if (!select || sqlite3_step(select.get()) != SQLITE_ROW) {
      fail(error);
      return std::nullopt;
    }
    return std::pair{sqlite3_column_int64(select.get(), 0), sqlite3_column_int64(select.get(), 1)};  // NULL: 0
  }

  bool each_class_row(const ClassQuery& query, const std::function<void(ClassRow&&)>& row,
                      std::string& error) override {
    std::string sql =
        "SELECT learner, case_set, case_no, part_no, case_title, part_title, attempts, best, last, last_rating"
        " FROM part_results" +
        class_clause(query) +
        (query.before ? " ORDER BY learner DESC, case_set DESC, case_no DESC, part_no DESC"
                      : " ORDER BY learner, case_set, case_no, part_no") +
        " LIMIT ? OFFSET ?";
    auto select = prepare(sql.c_str(), error);
    if (!select) return false;
    int index = bind_class(select, query);
    sqlite3_bind_int64(select.get(), ++index, query.limit);
    sqlite3_bind_int64(select.get(), ++index, query.offset);
    int rc;
    std::vector<ClassRow> backwards;  // the rows before a key, read from the last
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
      ClassRow found;
      found.learner = column_text(select, 0);
      found.case_set = column_text(select, 1);
      found.case_no = sqlite3_column_int(select.get(), 2);
      found.part_no = sqlite3_column_int(select.get(), 3);
      found.title = play_title({{}, 0, 0, column_text(select, 4), column_text(select, 5), {}});
      found.attempts = sqlite3_column_int(select.get(), 6);
      if (sqlite3_column_type(select.get(), 7) != SQLITE_NULL) found.best = sqlite3_column_int(select.get(), 7);
      if (sqlite3_column_type(select.get(), 8) != SQLITE_NULL) found.last = sqlite3_column_int(select.get(), 8);
      found.last_rating = column_text(select, 9);
      if (query.before)
        backwards.push_back(std::move(found));
      else
        row(std::move(found));
    }
    if (rc != SQLITE_DONE) return fail(error);
    for (auto found = backwards.rbegin(); found != backwards.rend(); ++found) row(std::move(*found));
    return true;
  }

  std::optional<std::int64_t> class_row_count(const ClassQuery& query, std::string& error) override {
    auto select = prepare(("SELECT count(*) FROM part_results" + class_clause(query)).c_str(), error);
    if (!select) return std::nullopt;
    bind_class(select, query);
    if (sqlite3_step(select.get()) != SQLITE_ROW) {
      fail(error);
      return std::nullopt;
    }
    return sqlite3_column_int64(select.get(), 0);
  }

  std::optional<PartTallies> part_tallies(const std::string& case_set, int case_no, int part_no,
                                          std::string& error) override {
    PartTallies tallies;
    auto scores =
        prepare("SELECT score, learners FROM part_scores WHERE case_set = ? AND case_no = ? AND part_no = ?", error);
    auto orders = prepare(
        "SELECT order_key, order_text, learners_gave, score_with FROM part_order_tallies"
        " WHERE case_set = ? AND case_no = ? AND part_no = ?",
        error);
    auto title = prepare(
        "SELECT case_title, part_title FROM part_results WHERE case_set = ? AND case_no = ? AND part_no = ?"
        " AND last_scored IS NOT NULL LIMIT 1",
        error);
    if (!scores || !orders || !title) return std::nullopt;
    for (const Statement* statement : {&scores, &orders, &title}) {
      bind_text(*statement, 1, case_set);
      sqlite3_bind_int(statement->get(), 2, case_no);
      sqlite3_bind_int(statement->get(), 3, part_no);
    }
    int rc;
    while ((rc = sqlite3_step(scores.get())) == SQLITE_ROW)
      tallies.scores[sqlite3_column_int(scores.get(), 0)] = sqlite3_column_int(scores.get(), 1);
    if (rc != SQLITE_DONE) return fail(error), std::nullopt;
    while ((rc = sqlite3_step(orders.get())) == SQLITE_ROW)
      tallies.orders.push_back({order_key_from_text(column_text(orders, 0)).value_or(std::vector<std::string>{}),
                                column_text(orders, 1), sqlite3_column_int(orders.get(), 2),
                                sqlite3_column_int64(orders.get(), 3)});
    if (rc != SQLITE_DONE) return fail(error), std::nullopt;
    if ((rc = sqlite3_step(title.get())) == SQLITE_ROW)
      tallies.title = play_title({{}, 0, 0, column_text(title, 0), column_text(title, 1), {}});
    else if (rc != SQLITE_DONE)
      return fail(error), std::nullopt;
    return tallies;
  }

  std::optional<std::vector<PartTitle>> part_titles(std::string& error) override {
    auto select = prepare(part_titles_sql, error);
    if (!select) return std::nullopt;
    std::vector<PartTitle> parts;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
      parts.push_back({column_text(select, 0), sqlite3_column_int(select.get(), 1), sqlite3_column_int(select.get(), 2),
                       play_title({{}, 0, 0, column_text(select, 3), column_text(select, 4), {}})});
    if (rc != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    return parts;
  }

  bool keep_lti_login(const LtiLogin& login, std::int64_t expired_before, std::string& error) override {
    return in_transaction(error, [&] {
      auto expire = prepare("DELETE FROM lti_logins WHERE created_at < ?", error);
      if (!expire) return false;
      sqlite3_bind_int64(expire.get(), 1, expired_before);
      if (!step_done(expire, error)) return false;
      auto insert =
          prepare("INSERT INTO lti_logins (state, nonce, issuer, client_id, created_at) VALUES (?, ?, ?, ?, ?)", error);
      if (!insert) return false;
      bind_text(insert, 1, login.state);
      bind_text(insert, 2, login.nonce);
      bind_text(insert, 3, login.issuer);
      bind_text(insert, 4, login.client_id);
      sqlite3_bind_int64(insert.get(), 5, login.created_at);
      return step_done(insert, error);
    });
  }

  bool keep_lti_window_token(const LtiWindowToken& token, std::int64_t expired_before, std::string& error) override {
    return in_transaction(error, [&] {
      auto expire = prepare("DELETE FROM lti_window_tokens WHERE created_at < ?", error);
      if (!expire) return false;
      sqlite3_bind_int64(expire.get(), 1, expired_before);
      if (!step_done(expire, error)) return false;
      auto insert = prepare(
          "INSERT INTO lti_window_tokens (token_hash, learner, case_set, case_no, part_no, created_at)"
          " VALUES (?, ?, ?, ?, ?, ?)",
          error);
      if (!insert) return false;
      bind_text(insert, 1, token.token_hash);
      bind_text(insert, 2, token.learner);
      bind_text(insert, 3, token.case_set);
      sqlite3_bind_int(insert.get(), 4, token.case_no);
      sqlite3_bind_int(insert.get(), 5, token.part_no);
      sqlite3_bind_int64(insert.get(), 6, token.created_at);
      return step_done(insert, error);
    });
  }

  std::optional<LtiWindowToken> take_lti_window_token(const std::string& token_hash, std::string& error) override {
    error.clear();
    auto take = prepare(
        "DELETE FROM lti_window_tokens WHERE token_hash = ?"
        " RETURNING token_hash, learner, case_set, case_no, part_no, created_at",
        error);
    if (!take) return std::nullopt;
    bind_text(take, 1, token_hash);
    const int rc = sqlite3_step(take.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
      fail(error);
      return std::nullopt;
    }
    LtiWindowToken token{column_text(take, 0),
                         column_text(take, 1),
                         column_text(take, 2),
                         sqlite3_column_int(take.get(), 3),
                         sqlite3_column_int(take.get(), 4),
                         sqlite3_column_int64(take.get(), 5)};
    if (!step_done(take, error)) return std::nullopt;
    return token;
  }

  std::optional<LtiLogin> take_lti_login(const std::string& state, std::string& error) override {
    error.clear();
    auto take =
        prepare("DELETE FROM lti_logins WHERE state = ? RETURNING state, nonce, issuer, client_id, created_at", error);
    if (!take) return std::nullopt;
    bind_text(take, 1, state);
    const int rc = sqlite3_step(take.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
      fail(error);
      return std::nullopt;
    }
    LtiLogin login{column_text(take, 0), column_text(take, 1), column_text(take, 2), column_text(take, 3),
                   sqlite3_column_int64(take.get(), 4)};
    if (!step_done(take, error)) return std::nullopt;
    return login;
  }

  bool keep_oidc_login(const OidcLogin& login, std::int64_t expired_before, std::string& error) override {
    return in_transaction(error, [&] {
      auto expire = prepare("DELETE FROM oidc_logins WHERE created_at < ?", error);
      if (!expire) return false;
      sqlite3_bind_int64(expire.get(), 1, expired_before);
      if (!step_done(expire, error)) return false;
      auto insert = prepare(
          "INSERT INTO oidc_logins (state, nonce, verifier, case_set, created_at) VALUES (?, ?, ?, ?, ?)", error);
      if (!insert) return false;
      bind_text(insert, 1, login.state);
      bind_text(insert, 2, login.nonce);
      bind_text(insert, 3, login.verifier);
      bind_text(insert, 4, login.case_set);
      sqlite3_bind_int64(insert.get(), 5, login.created_at);
      return step_done(insert, error);
    });
  }

  std::optional<OidcLogin> take_oidc_login(const std::string& state, std::string& error) override {
    error.clear();
    auto take = prepare(
        "DELETE FROM oidc_logins WHERE state = ? RETURNING state, nonce, verifier, case_set, created_at", error);
    if (!take) return std::nullopt;
    bind_text(take, 1, state);
    const int rc = sqlite3_step(take.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
      fail(error);
      return std::nullopt;
    }
    OidcLogin login{column_text(take, 0), column_text(take, 1), column_text(take, 2), column_text(take, 3),
                    sqlite3_column_int64(take.get(), 4)};
    if (!step_done(take, error)) return std::nullopt;
    return login;
  }

  bool keep_lti_link(const LtiGradeLink& link, std::string& error) override {
    auto upsert = prepare(
        "INSERT INTO lti_links (learner, case_set, case_no, part_no, issuer, client_id, user_id, lineitem, since,"
        " course) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (learner, case_set, case_no, part_no) DO UPDATE SET"
        " issuer = excluded.issuer, client_id = excluded.client_id, user_id = excluded.user_id,"
        " lineitem = excluded.lineitem, since = excluded.since, course = excluded.course",
        error);
    if (!upsert) return false;
    bind_text(upsert, 1, link.learner);
    bind_text(upsert, 2, link.case_set);
    sqlite3_bind_int(upsert.get(), 3, link.case_no);
    sqlite3_bind_int(upsert.get(), 4, link.part_no);
    bind_text(upsert, 5, link.issuer);
    bind_text(upsert, 6, link.client_id);
    bind_text(upsert, 7, link.user_id);
    bind_text(upsert, 8, link.lineitem);
    bind_text(upsert, 9, link.since);
    bind_text(upsert, 10, link.course);
    return step_done(upsert, error);
  }

  std::optional<std::vector<LtiGradeLink>> lti_links(std::string& error) override {
    auto select = prepare(
        "SELECT learner, case_no, part_no, issuer, client_id, user_id, lineitem, since, case_set, course FROM "
        "lti_links",
        error);
    if (!select) return std::nullopt;
    std::vector<LtiGradeLink> links;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
      links.push_back({column_text(select, 0), sqlite3_column_int(select.get(), 1), sqlite3_column_int(select.get(), 2),
                       column_text(select, 3), column_text(select, 4), column_text(select, 5), column_text(select, 6),
                       column_text(select, 7), column_text(select, 8), column_text(select, 9)});
    if (rc != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    return links;
  }

  bool queue_lti_score(const LtiScore& score, std::string& error) override {
    auto insert = prepare(
        "INSERT INTO lti_scores (attempt, issuer, client_id, lineitem, body, tries, next_try, sent, learner, course)"
        " VALUES (?, ?, ?, ?, ?, 0, ?, 0, ?, ?) ON CONFLICT (attempt) DO NOTHING",
        error);
    if (!insert) return false;
    bind_text(insert, 1, score.attempt);
    bind_text(insert, 2, score.issuer);
    bind_text(insert, 3, score.client_id);
    bind_text(insert, 4, score.lineitem);
    bind_text(insert, 5, score.body);
    sqlite3_bind_int64(insert.get(), 6, score.next_try);
    bind_text(insert, 7, score.learner);
    bind_text(insert, 8, score.course);
    return step_done(insert, error);
  }

  std::optional<std::vector<LtiScore>> due_lti_scores(std::int64_t now, std::string& error) override {
    return read_scores(
        "SELECT attempt, issuer, client_id, lineitem, body, tries, next_try, learner, course, failure FROM lti_scores"
        " WHERE sent = 0 AND failure = '' AND next_try <= ? ORDER BY next_try",
        [&](const Statement& select) { sqlite3_bind_int64(select.get(), 1, now); }, error);
  }

  std::optional<bool> claim_lti_score(const std::string& attempt, std::int64_t seen_next_try, std::int64_t hold_until,
                                      std::string& error) override {
    auto update = prepare(
        "UPDATE lti_scores SET next_try = ? WHERE attempt = ? AND sent = 0 AND failure = '' AND next_try = ?", error);
    if (!update) return std::nullopt;
    sqlite3_bind_int64(update.get(), 1, hold_until);
    bind_text(update, 2, attempt);
    sqlite3_bind_int64(update.get(), 3, seen_next_try);
    if (!step_done(update, error)) return std::nullopt;
    return sqlite3_changes(db_) == 1;
  }

  bool lti_score_tried(const std::string& attempt, bool sent, std::int64_t next_try, std::string& error) override {
    auto update = prepare("UPDATE lti_scores SET sent = ?, tries = tries + 1, next_try = ? WHERE attempt = ?", error);
    if (!update) return false;
    sqlite3_bind_int(update.get(), 1, sent ? 1 : 0);
    sqlite3_bind_int64(update.get(), 2, next_try);
    bind_text(update, 3, attempt);
    return step_done(update, error);
  }

  std::optional<bool> claim_sign_in(const std::string& learner, const std::string& server, std::int64_t now,
                                    std::int64_t until, std::string& error) override {
    auto upsert = prepare(
        "INSERT INTO sign_ins (learner, server, expires_at) VALUES (?1, ?2, ?4) ON CONFLICT (learner) DO UPDATE"
        " SET server = excluded.server, expires_at = excluded.expires_at"
        " WHERE sign_ins.server = excluded.server OR sign_ins.expires_at < ?3",
        error);
    if (!upsert) return std::nullopt;
    bind_text(upsert, 1, learner);
    bind_text(upsert, 2, server);
    sqlite3_bind_int64(upsert.get(), 3, now);
    sqlite3_bind_int64(upsert.get(), 4, until);
    if (!step_done(upsert, error)) return std::nullopt;
    return sqlite3_changes(db_) == 1;
  }

  bool release_sign_in(const std::string& learner, const std::string& server, std::string& error) override {
    auto remove = prepare("DELETE FROM sign_ins WHERE learner = ? AND server = ?", error);
    if (!remove) return false;
    bind_text(remove, 1, learner);
    bind_text(remove, 2, server);
    return step_done(remove, error);
  }

  std::optional<std::int64_t> renew_sign_ins(const std::string& server, std::int64_t until,
                                             std::string& error) override {
    auto update = prepare("UPDATE sign_ins SET expires_at = ? WHERE server = ?", error);
    if (!update) return std::nullopt;
    sqlite3_bind_int64(update.get(), 1, until);
    bind_text(update, 2, server);
    if (!step_done(update, error)) return std::nullopt;
    return sqlite3_changes(db_);
  }

  bool queue_lrs_statements(const std::vector<LrsStatement>& statements, std::string& error) override {
    return in_transaction(error, [&] {
      auto insert = prepare(
          "INSERT INTO lrs_statements (statement, attempt, body, tries, next_try, state) VALUES (?, ?, ?, 0, ?, 0)"
          " ON CONFLICT (statement) DO NOTHING",
          error);
      if (!insert) return false;
      for (const LrsStatement& statement : statements) {
        sqlite3_reset(insert.get());
        bind_text(insert, 1, statement.id);
        bind_text(insert, 2, statement.attempt);
        bind_text(insert, 3, statement.body);
        sqlite3_bind_int64(insert.get(), 4, statement.next_try);
        if (!step_done(insert, error)) return false;
      }
      return true;
    });
  }

  std::optional<std::vector<std::string>> lrs_statement_ids(const std::string& attempt, std::string& error) override {
    auto select = prepare("SELECT statement FROM lrs_statements WHERE attempt = ? ORDER BY id", error);
    if (!select) return std::nullopt;
    bind_text(select, 1, attempt);
    return texts(select, error);
  }

  std::optional<std::vector<std::string>> due_lrs_attempts(std::int64_t now, std::int64_t most,
                                                           std::string& error) override {
    auto select = prepare(
        "SELECT attempt FROM lrs_statements WHERE state = 0 GROUP BY attempt HAVING max(next_try) <= ?"
        " ORDER BY min(id) LIMIT ?",
        error);
    if (!select) return std::nullopt;
    sqlite3_bind_int64(select.get(), 1, now);
    sqlite3_bind_int64(select.get(), 2, most);
    return texts(select, error);
  }

  std::optional<std::vector<LrsStatement>> claim_lrs_statements(const std::string& attempt, std::int64_t now,
                                                                std::int64_t hold_until, std::int64_t most,
                                                                std::string& error) override {
    auto update = prepare(
        "UPDATE lrs_statements SET next_try = ? WHERE id IN (SELECT id FROM lrs_statements WHERE attempt = ?"
        " AND state = 0 ORDER BY id LIMIT ?) AND NOT EXISTS (SELECT 1 FROM lrs_statements WHERE attempt = ?"
        " AND state = 0 AND next_try > ?) RETURNING id, statement, attempt, body, tries, next_try",
        error);
    if (!update) return std::nullopt;
    sqlite3_bind_int64(update.get(), 1, hold_until);
    bind_text(update, 2, attempt);
    sqlite3_bind_int64(update.get(), 3, most);
    bind_text(update, 4, attempt);
    sqlite3_bind_int64(update.get(), 5, now);
    return statement_rows(update, error);
  }

  bool lrs_statements_tried(const std::vector<std::string>& ids, LrsState state, std::int64_t next_try,
                            std::string& error) override {
    return in_transaction(error, [&] {
      auto update =
          prepare("UPDATE lrs_statements SET state = ?, tries = tries + 1, next_try = ? WHERE statement = ?", error);
      if (!update) return false;
      for (const std::string& id : ids) {
        sqlite3_reset(update.get());
        sqlite3_bind_int(update.get(), 1, static_cast<int>(state));
        sqlite3_bind_int64(update.get(), 2, next_try);
        bind_text(update, 3, id);
        if (!step_done(update, error)) return false;
      }
      return true;
    });
  }

  std::optional<std::vector<LrsStatement>> lrs_statements(LrsState state, std::string& error) override {
    auto select = prepare(
        "SELECT id, statement, attempt, body, tries, next_try FROM lrs_statements WHERE state = ? ORDER BY id", error);
    if (!select) return std::nullopt;
    sqlite3_bind_int(select.get(), 1, static_cast<int>(state));
    return statement_rows(select, error);
  }

  std::optional<std::int64_t> lrs_waiting(std::string& error) override {
    auto select = prepare("SELECT count(*) FROM lrs_statements WHERE state = 0", error);
    if (!select) return std::nullopt;
    if (sqlite3_step(select.get()) != SQLITE_ROW) {
      fail(error);
      return std::nullopt;
    }
    return sqlite3_column_int64(select.get(), 0);
  }

  bool keep_learner_group(const LearnerGroup& group, std::string& error) override {
    auto upsert = prepare(
        "INSERT INTO learner_groups (group_name, learner, last_launch) VALUES (?, ?, ?)"
        " ON CONFLICT (group_name, learner) DO UPDATE SET last_launch = excluded.last_launch",
        error);
    if (!upsert) return false;
    bind_text(upsert, 1, group.group);
    bind_text(upsert, 2, group.learner);
    bind_text(upsert, 3, group.last_launch);
    return step_done(upsert, error);
  }

  std::optional<std::vector<LearnerGroup>> learner_groups(std::string& error) override {
    auto select =
        prepare("SELECT group_name, learner, last_launch FROM learner_groups ORDER BY group_name, learner", error);
    if (!select) return std::nullopt;
    std::vector<LearnerGroup> groups;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
      groups.push_back({column_text(select, 0), column_text(select, 1), column_text(select, 2)});
    if (rc != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    return groups;
  }

  bool lti_score_failed(const std::string& attempt, const std::string& why, std::string& error) override {
    auto update = prepare("UPDATE lti_scores SET failure = ?, tries = tries + 1 WHERE attempt = ?", error);
    if (!update) return false;
    bind_text(update, 1, why.empty() ? std::string("refused") : why);
    bind_text(update, 2, attempt);
    return step_done(update, error);
  }

  std::optional<std::vector<LtiScore>> failed_lti_scores(const std::string& course, std::string& error) override {
    return read_scores(
        "SELECT attempt, issuer, client_id, lineitem, body, tries, next_try, learner, course, failure FROM lti_scores"
        " WHERE course = ? AND sent = 0 AND failure <> '' ORDER BY learner, attempt",
        [&](const Statement& select) { bind_text(select, 1, course); }, error);
  }

  bool keep_lti_member(const LtiMember& member, std::string& error) override {
    return in_transaction(error, [&] { return write_member(member, error); });
  }

  // The learner's place in the course, the course their next plays are
  // of, and the platform's name for them (a launch that names none keeps
  // the last).
  bool write_member(const LtiMember& member, std::string& error) {
    auto course = prepare(
        "INSERT INTO lti_current_courses (learner, course) VALUES (?, ?)"
        " ON CONFLICT (learner) DO UPDATE SET course = excluded.course",
        error);
    if (!course) return false;
    bind_text(course, 1, member.learner);
    bind_text(course, 2, member.course);
    if (!step_done(course, error)) return false;
    if (!member.name.empty() && !write_name(member.learner, member.name, member.last_launch, error)) return false;
    auto upsert = prepare(
        "INSERT INTO lti_members (course, learner, user_id, name, last_launch) VALUES (?, ?, ?, ?, ?)"
        " ON CONFLICT (course, learner) DO UPDATE SET user_id = excluded.user_id, name = excluded.name,"
        " last_launch = excluded.last_launch",
        error);
    if (!upsert) return false;
    bind_text(upsert, 1, member.course);
    bind_text(upsert, 2, member.learner);
    bind_text(upsert, 3, member.user_id);
    bind_text(upsert, 4, member.name);
    bind_text(upsert, 5, member.last_launch);
    return step_done(upsert, error);
  }

  bool write_name(const std::string& learner, const std::string& name, const std::string& at, std::string& error) {
    auto upsert = prepare(
        "INSERT INTO learner_names (learner, name, updated_at) VALUES (?, ?, ?)"
        " ON CONFLICT (learner) DO UPDATE SET name = excluded.name, updated_at = excluded.updated_at",
        error);
    if (!upsert) return false;
    bind_text(upsert, 1, learner);
    bind_text(upsert, 2, name);
    bind_text(upsert, 3, at);
    return step_done(upsert, error);
  }

  bool keep_learner_name(const std::string& learner, const std::string& name, const std::string& at,
                         std::string& error) override {
    return write_name(learner, name, at, error);
  }

  std::optional<std::map<std::string, std::string>> learner_names(const std::vector<std::string>& learners,
                                                                  std::string& error) override {
    auto select = prepare("SELECT name FROM learner_names WHERE learner = ?", error);
    if (!select) return std::nullopt;
    std::map<std::string, std::string> names;
    for (const std::string& learner : learners) {
      sqlite3_reset(select.get());
      bind_text(select, 1, learner);
      const int rc = sqlite3_step(select.get());
      if (rc == SQLITE_ROW)
        names[learner] = column_text(select, 0);
      else if (rc != SQLITE_DONE) {
        fail(error);
        return std::nullopt;
      }
    }
    return names;
  }

  bool keep_course_session(const CourseSession& session, std::int64_t now, std::string& error) override {
    return in_transaction(error, [&] {
      auto drop = prepare("DELETE FROM course_sessions WHERE expires_at <= ?", error);
      if (!drop) return false;
      sqlite3_bind_int64(drop.get(), 1, now);
      if (!step_done(drop, error)) return false;
      auto insert = prepare(
          "INSERT INTO course_sessions (token_hash, issuer, client_id, course, title, memberships_url, teacher,"
          " expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          error);
      if (!insert) return false;
      bind_text(insert, 1, session.token_hash);
      bind_text(insert, 2, session.issuer);
      bind_text(insert, 3, session.client_id);
      bind_text(insert, 4, session.course);
      bind_text(insert, 5, session.title);
      bind_text(insert, 6, session.memberships_url);
      bind_text(insert, 7, session.teacher);
      sqlite3_bind_int64(insert.get(), 8, session.expires_at);
      return step_done(insert, error);
    });
  }

  std::optional<CourseSession> course_session(const std::string& token_hash, std::int64_t now,
                                              std::string& error) override {
    auto select = prepare(
        "SELECT token_hash, issuer, client_id, course, title, memberships_url, teacher, expires_at"
        " FROM course_sessions WHERE token_hash = ? AND expires_at > ?",
        error);
    if (!select) return std::nullopt;
    bind_text(select, 1, token_hash);
    sqlite3_bind_int64(select.get(), 2, now);
    const int rc = sqlite3_step(select.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
      fail(error);
      return std::nullopt;
    }
    return CourseSession{
        column_text(select, 0), column_text(select, 1), column_text(select, 2), column_text(select, 3),
        column_text(select, 4), column_text(select, 5), column_text(select, 6), sqlite3_column_int64(select.get(), 7)};
  }

  bool end_course_session(const std::string& token_hash, std::string& error) override {
    auto drop = prepare("DELETE FROM course_sessions WHERE token_hash = ?", error);
    if (!drop) return false;
    bind_text(drop, 1, token_hash);
    return step_done(drop, error);
  }

  std::optional<bool> retry_lti_score(const std::string& attempt, const std::string& course, std::int64_t now,
                                      std::string& error) override {
    auto update = prepare(
        "UPDATE lti_scores SET failure = '', tries = 0, next_try = ? WHERE attempt = ? AND course = ? AND sent = 0"
        " AND failure <> ''",
        error);
    if (!update) return std::nullopt;
    sqlite3_bind_int64(update.get(), 1, now);
    bind_text(update, 2, attempt);
    bind_text(update, 3, course);
    if (!step_done(update, error)) return std::nullopt;
    return sqlite3_changes(db_) > 0;
  }

  std::optional<std::vector<LtiMember>> lti_members(const std::string& course, std::string& error) override {
    return read_members(
        "SELECT course, learner, user_id, name, last_launch FROM lti_members WHERE course = ? ORDER BY name, learner",
        course, error);
  }

  std::optional<std::vector<LtiMember>> lti_courses_of(const std::string& learner, std::string& error) override {
    return read_members(
        "SELECT course, learner, user_id, name, last_launch FROM lti_members WHERE learner = ? ORDER BY course",
        learner, error);
  }

 private:
  // Rows of (id, statement, attempt, body, tries, next_try), in queue order.
  std::optional<std::vector<LrsStatement>> statement_rows(const Statement& select, std::string& error) {
    std::vector<std::pair<std::int64_t, LrsStatement>> rows;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
      rows.push_back({sqlite3_column_int64(select.get(), 0),
                      {column_text(select, 1), column_text(select, 2), column_text(select, 3),
                       sqlite3_column_int(select.get(), 4), sqlite3_column_int64(select.get(), 5)}});
    if (rc != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LrsStatement> statements;
    for (auto& row : rows) statements.push_back(std::move(row.second));
    return statements;
  }

  std::optional<std::vector<std::string>> texts(const Statement& select, std::string& error) {
    std::vector<std::string> read;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) read.push_back(column_text(select, 0));
    if (rc != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    return read;
  }

  std::optional<std::vector<LtiMember>> read_members(const char* sql, const std::string& value, std::string& error) {
    auto select = prepare(sql, error);
    if (!select) return std::nullopt;
    bind_text(select, 1, value);
    std::vector<LtiMember> members;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
      members.push_back({column_text(select, 0), column_text(select, 1), column_text(select, 2), column_text(select, 3),
                         column_text(select, 4)});
    if (rc != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    return members;
  }

  template <typename Bind>
  std::optional<std::vector<LtiScore>> read_scores(const char* sql, Bind bind, std::string& error) {
    auto select = prepare(sql, error);
    if (!select) return std::nullopt;
    bind(select);
    std::vector<LtiScore> scores;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
      scores.push_back({column_text(select, 0), column_text(select, 1), column_text(select, 2), column_text(select, 3),
                        column_text(select, 4), sqlite3_column_int(select.get(), 5),
                        sqlite3_column_int64(select.get(), 6), column_text(select, 7), column_text(select, 8),
                        column_text(select, 9)});
    if (rc != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    return scores;
  }

  // A scored attempt at a part a platform linked (from before the
  // attempt began) goes into the score outbox with the attempt itself.
  // A play of one course never goes to another course's line item.
  bool queue_linked_score(const Play& play, const std::string& course, std::string& error) {
    if (!play.end.score) return true;
    auto select = prepare(
        "SELECT issuer, client_id, user_id, lineitem, course FROM lti_links WHERE learner = ? AND case_no = ?"
        " AND part_no = ? AND (case_set = ? OR case_set = '') AND since <= ?"
        " AND (?6 = '' OR course = '' OR course = ?6) ORDER BY case_set DESC LIMIT 1",
        error);
    if (!select) return false;
    bind_text(select, 1, play.start.learner);
    sqlite3_bind_int(select.get(), 2, play.start.case_no);
    sqlite3_bind_int(select.get(), 3, play.start.part_no);
    bind_text(select, 4, play.case_set);
    bind_text(select, 5, play.start.started_at);
    bind_text(select, 6, course);
    const int rc = sqlite3_step(select.get());
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) return fail(error);
    LtiScore score{play.attempt,
                   column_text(select, 0),
                   column_text(select, 1),
                   column_text(select, 3),
                   lti_score_body(play, column_text(select, 2), lti_score_time(play)),
                   0,
                   0,
                   play.start.learner,
                   column_text(select, 4),
                   ""};
    select.reset();
    return queue_lti_score(score, error);
  }

  bool try_prepare_database(std::string& error) {
    if (!exec("PRAGMA journal_mode=WAL", error) || !exec("PRAGMA foreign_keys=ON", error)) return false;
    // Most opens find the schema current and need no write lock at all.
    if (const auto version = read_version(); version && *version == schema_version) return true;
    return in_transaction(error, [&] { return migrate(error); });
  }

  bool write_orders(std::int64_t id, const PlayEnd& end, std::string& error) {
    auto clear = prepare("DELETE FROM play_orders WHERE play_id = ?", error);
    if (!clear) return false;
    sqlite3_bind_int64(clear.get(), 1, id);
    if (!step_done(clear, error)) return false;
    auto insert = prepare(
        "INSERT INTO play_orders (play_id, seq, order_key, order_text, given_at, implied)"
        " VALUES (?, ?, ?, ?, ?, ?)",
        error);
    if (!insert) return false;
    int seq = 0;
    for (const auto& row : order_rows(end)) {
      sqlite3_reset(insert.get());
      sqlite3_bind_int64(insert.get(), 1, id);
      sqlite3_bind_int(insert.get(), 2, ++seq);
      bind_text(insert, 3, order_key_to_text(row.key));
      bind_text(insert, 4, row.text);
      bind_text(insert, 5, row.at);
      sqlite3_bind_int(insert.get(), 6, row.kind);
      if (!step_done(insert, error)) return false;
    }
    return true;
  }

  bool write_offered(const Play& play, std::string& error) {
    if (play.offered.empty()) return true;
    auto upsert = prepare(
        "INSERT INTO part_orders (case_set, case_no, part_no, order_key, order_text) VALUES (?, ?, ?, ?, ?)"
        " ON CONFLICT (case_set, case_no, part_no, order_key) DO UPDATE SET order_text = excluded.order_text",
        error);
    if (!upsert) return false;
    for (const auto& order : sorted_offered(play)) {
      sqlite3_reset(upsert.get());
      bind_text(upsert, 1, play.case_set);
      sqlite3_bind_int(upsert.get(), 2, play.start.case_no);
      sqlite3_bind_int(upsert.get(), 3, play.start.part_no);
      bind_text(upsert, 4, order.first);
      bind_text(upsert, 5, order.second);
      if (!step_done(upsert, error)) return false;
    }
    return true;
  }

  template <typename Row>
  bool read_in_one_snapshot(const PlayFilter& filter, Play& play, const Row& row, std::string& error) {
    // One read transaction: the plays and their orders from one snapshot.
    if (!exec("BEGIN", error)) return false;
    const bool read = read_plays(filter, play, row, error);
    std::string ignored;
    exec(read ? "COMMIT" : "ROLLBACK", ignored);
    return read;
  }

  // Steps through the plays and, beside them, through their orders (both
  // in play order), reading each play with its orders into `play` and
  // handing it to `row`.
  template <typename Row>
  bool read_plays(const PlayFilter& filter, Play& play, const Row& row, std::string& error) {
    const std::string sql =
        std::string(
            "SELECT id, learner, case_no, part_no, case_title, part_title, started_at, ended_at, outcome,"
            " score, rating, ") +
        (filter.charts ? "chart" : "''") + ", attempt, case_set, course FROM plays" + where_clause(filter, "") +
        " ORDER BY id";
    auto select = prepare(sql.c_str(), error);
    if (!select) return false;
    bind_filter(select, filter);
    Statement orders;
    int order_rc = SQLITE_DONE;
    if (filter.orders) {
      // The orders alone when only ids are asked for: no look-up of each
      // order's play.
      const std::string order_sql =
          only_ids(filter) ? "SELECT play_id, order_key, order_text, given_at, implied FROM play_orders" +
                                 id_clause(filter, "play_id") + " ORDER BY play_id, seq"
                           : "SELECT o.play_id, o.order_key, o.order_text, o.given_at, o.implied FROM play_orders o"
                             " JOIN plays p ON p.id = o.play_id" +
                                 where_clause(filter, "p.") + " ORDER BY o.play_id, o.seq";
      orders = prepare(order_sql.c_str(), error);
      if (!orders) return false;
      if (only_ids(filter))
        bind_ids(orders, filter, 0);
      else
        bind_filter(orders, filter);
      order_rc = sqlite3_step(orders.get());
    }
    EndRows rows(play.end);
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
      play.id = sqlite3_column_int64(select.get(), 0);
      play.start.learner.assign(column_view(select, 1));
      play.start.case_no = sqlite3_column_int(select.get(), 2);
      play.start.part_no = sqlite3_column_int(select.get(), 3);
      play.start.case_title.assign(column_view(select, 4));
      play.start.part_title.assign(column_view(select, 5));
      play.start.started_at.assign(column_view(select, 6));
      play.end.ended_at.assign(column_view(select, 7));
      play.end.outcome = outcome_from_name(column_text(select, 8)).value_or(Outcome::program_ended);
      play.end.score.reset();
      if (sqlite3_column_type(select.get(), 9) != SQLITE_NULL) play.end.score = sqlite3_column_int(select.get(), 9);
      play.end.rating.assign(column_view(select, 10));
      play.end.chart.assign(column_view(select, 11));
      play.attempt.assign(column_view(select, 12));
      play.case_set.assign(column_view(select, 13));
      play.course.assign(column_view(select, 14));
      // Orders of a play before this one (none, in one snapshot) are passed over.
      rows.begin();
      while (order_rc == SQLITE_ROW && sqlite3_column_int64(orders.get(), 0) <= play.id) {
        if (sqlite3_column_int64(orders.get(), 0) == play.id)
          rows.add(column_view(orders, 1), column_view(orders, 2), column_view(orders, 3),
                   sqlite3_column_int(orders.get(), 4));
        order_rc = sqlite3_step(orders.get());
      }
      rows.end();
      row(play);
    }
    if (rc != SQLITE_DONE || (order_rc != SQLITE_DONE && order_rc != SQLITE_ROW)) return fail(error);
    return true;
  }

  // The conditions of a query of the summaries; their values are bound by
  // bind_class, in order.
  static std::string class_clause(const ClassQuery& query) {
    std::string where;
    auto add = [&](const std::string& condition) { where += (where.empty() ? " WHERE " : " AND ") + condition; };
    if (query.learners) {
      std::string marks;
      for (std::size_t i = 0; i < query.learners->size(); ++i) marks += i ? ", ?" : "?";
      add(marks.empty() ? "0" : "learner IN (" + marks + ")");
    }
    if (query.case_set) add("case_set = ?");
    if (query.after) add("(learner, case_set, case_no, part_no) > (?, ?, ?, ?)");
    if (query.before) add("(learner, case_set, case_no, part_no) < (?, ?, ?, ?)");
    return where;
  }

  // The number of parameters bound.
  static int bind_class(const Statement& statement, const ClassQuery& query) {
    int index = 0;
    if (query.learners)
      for (const auto& learner : *query.learners) bind_text(statement, ++index, learner);
    if (query.case_set) bind_text(statement, ++index, *query.case_set);
    for (const auto& key : {query.after, query.before}) {
      if (!key) continue;
      bind_text(statement, ++index, key->learner);
      bind_text(statement, ++index, key->case_set);
      sqlite3_bind_int(statement.get(), ++index, key->case_no);
      sqlite3_bind_int(statement.get(), ++index, key->part_no);
    }
    return index;
  }

  struct PartKey {
    std::string learner, case_set;
    int case_no = 0, part_no = 0;
  };

  std::optional<PartKey> key_of(std::int64_t play_id, std::string& error) {
    auto select = prepare("SELECT learner, case_set, case_no, part_no FROM plays WHERE id = ?", error);
    if (!select) return std::nullopt;
    sqlite3_bind_int64(select.get(), 1, play_id);
    if (sqlite3_step(select.get()) != SQLITE_ROW) {
      error = "no record " + std::to_string(play_id);
      return std::nullopt;
    }
    return PartKey{column_text(select, 0), column_text(select, 1), sqlite3_column_int(select.get(), 2),
                   sqlite3_column_int(select.get(), 3)};
  }

  // The learner's latest scored attempt at the part; 0 for none.
  std::optional<std::int64_t> latest_scored(const PartKey& key, std::string& error) {
    auto select = prepare(
        "SELECT last_scored FROM part_results WHERE learner = ? AND case_set = ? AND case_no = ? AND part_no = ?",
        error);
    if (!select) return std::nullopt;
    bind_text(select, 1, key.learner);
    bind_text(select, 2, key.case_set);
    sqlite3_bind_int(select.get(), 3, key.case_no);
    sqlite3_bind_int(select.get(), 4, key.part_no);
    const int rc = sqlite3_step(select.get());
    if (rc == SQLITE_ROW) return sqlite3_column_int64(select.get(), 0);  // NULL reads as 0
    if (rc == SQLITE_DONE) return 0;
    fail(error);
    return std::nullopt;
  }

  bool change_tallies(bool add, std::int64_t play_id, std::string& error) {
    if (play_id == 0) return true;
    for (const auto& sql : tally_change(add, "?1")) {
      auto statement = prepare(sql.c_str(), error);
      if (!statement) return false;
      sqlite3_bind_int64(statement.get(), 1, play_id);
      if (!step_done(statement, error)) return false;
    }
    return true;
  }

  // Runs `write` (which changes the plays of `key`) between taking the
  // learner's latest scored attempt there out of its part's tallies and
  // putting the one after the write in.
  template <typename Write>
  bool rewrite_tallies(const PartKey& key, std::string& error, Write write) {
    const auto before = latest_scored(key, error);
    if (!before || !change_tallies(false, *before, error) || !write()) return false;
    const auto after = latest_scored(key, error);
    return after && change_tallies(true, *after, error);
  }

  // Takes the learner's latest scored attempts out of their parts' tallies
  // and drops their summaries: what erasing them leaves must count them no
  // more.
  bool erase_summaries(const std::string& learner, std::string& error) {
    auto select = prepare("SELECT last_scored FROM part_results WHERE learner = ? AND last_scored IS NOT NULL", error);
    if (!select) return false;
    bind_text(select, 1, learner);
    std::vector<std::int64_t> scored;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) scored.push_back(sqlite3_column_int64(select.get(), 0));
    if (rc != SQLITE_DONE) return fail(error);
    for (const auto id : scored)
      if (!change_tallies(false, id, error)) return false;
    auto drop = prepare("DELETE FROM part_results WHERE learner = ?", error);
    if (!drop) return false;
    bind_text(drop, 1, learner);
    return step_done(drop, error);
  }

  bool refresh_summary(std::int64_t play_id, std::string& error) {
    auto refresh = prepare(summary_refresh("?1").c_str(), error);
    if (!refresh) return false;
    sqlite3_bind_int64(refresh.get(), 1, play_id);
    return step_done(refresh, error);
  }

  // The filter's conditions; their values are bound by bind_filter, in order.
  static std::string where_clause(const PlayFilter& filter, const std::string& table) {
    std::string where;
    auto add = [&](const std::string& condition) { where += (where.empty() ? " WHERE " : " AND ") + condition; };
    if (filter.learner) add(table + "learner = ?");
    if (filter.case_set) add(table + "case_set = ?");
    if (filter.part) add(table + "case_no = ? AND " + table + "part_no = ?");
    if (filter.course) add("(" + table + "course = ? OR " + table + "course = '')");
    if (!filter.started_from.empty()) add(table + "started_at >= ?");
    if (!filter.started_before.empty()) add(table + "started_at < ?");
    if (filter.latest_scored)
      add(table + "id IN (SELECT last_scored FROM part_results WHERE 1 = 1" +
          (filter.case_set ? " AND case_set = ?" : "") + (filter.part ? " AND case_no = ? AND part_no = ?" : "") + ")");
    const std::string ids = id_clause(filter, table + "id");
    return where.empty() ? ids : ids.empty() ? where : where + " AND" + ids.substr(sizeof " WHERE" - 1);
  }

  // Whether the filter asks for nothing but a range of ids.
  static bool only_ids(const PlayFilter& filter) {
    return !filter.learner && !filter.case_set && !filter.part && filter.started_from.empty() &&
           filter.started_before.empty() && !filter.latest_scored;
  }

  // " WHERE column >= ? AND column < ?", as far as the filter bounds the ids.
  static std::string id_clause(const PlayFilter& filter, const std::string& column) {
    std::string where;
    if (filter.ids_from) where += " WHERE " + column + " >= ?";
    if (filter.ids_before) where += (where.empty() ? " WHERE " : " AND ") + column + " < ?";
    return where;
  }

  static void bind_ids(const Statement& statement, const PlayFilter& filter, int index) {
    if (filter.ids_from) sqlite3_bind_int64(statement.get(), ++index, *filter.ids_from);
    if (filter.ids_before) sqlite3_bind_int64(statement.get(), ++index, *filter.ids_before);
  }

  static void bind_filter(const Statement& statement, const PlayFilter& filter) {
    int index = 0;
    if (filter.learner) bind_text(statement, ++index, *filter.learner);
    if (filter.case_set) bind_text(statement, ++index, *filter.case_set);
    if (filter.part) {
      sqlite3_bind_int(statement.get(), ++index, filter.part->first);
      sqlite3_bind_int(statement.get(), ++index, filter.part->second);
    }
    if (filter.course) bind_text(statement, ++index, *filter.course);
    if (!filter.started_from.empty()) bind_text(statement, ++index, filter.started_from);
    if (!filter.started_before.empty()) bind_text(statement, ++index, filter.started_before);
    if (filter.latest_scored && filter.case_set) bind_text(statement, ++index, *filter.case_set);
    if (filter.latest_scored && filter.part) {
      sqlite3_bind_int(statement.get(), ++index, filter.part->first);
      sqlite3_bind_int(statement.get(), ++index, filter.part->second);
    }
    bind_ids(statement, filter, index);
  }

  // The schema version, 0 for a new database; nothing when it cannot be read.
  std::optional<int> read_version() {
    std::string ignored;
    auto select = prepare("SELECT version FROM schema_version", ignored);
    if (!select) return std::nullopt;
    return sqlite3_step(select.get()) == SQLITE_ROW ? sqlite3_column_int(select.get(), 0) : 0;
  }

  bool migrate(std::string& error) {
    if (!exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", error)) return false;
    const auto read = read_version();
    if (!read) return fail(error);
    const int version = *read;
    if (error = schema_version_problem(version); !error.empty()) return false;
    const auto steps = migration_steps(Dialect::sqlite);
    for (int step = version; step < schema_version; ++step)
      for (const auto& statement : steps[static_cast<std::size_t>(step)])
        if (!exec(statement, error)) return false;
    if (version == schema_version) return true;
    return exec("DELETE FROM schema_version", error) &&
           exec("INSERT INTO schema_version VALUES (" + std::to_string(schema_version) + ")", error);
  }

  // Runs `body` between BEGIN IMMEDIATE and COMMIT: the write lock is taken
  // at the start, so two writers never deadlock half-way.
  template <typename Body>
  bool in_transaction(std::string& error, Body body) {
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    if (!body()) {
      std::string ignored;
      exec("ROLLBACK", ignored);
      return false;
    }
    return exec("COMMIT", error);
  }

  bool exec(const std::string& sql, std::string& error) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK || fail(error);
  }

  Statement prepare(const char* sql, std::string& error) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) fail(error);
    return Statement(statement);
  }

  bool step_done(const Statement& statement, std::string& error) {
    return sqlite3_step(statement.get()) == SQLITE_DONE || fail(error);
  }

  static void bind_text(const Statement& statement, int index, const std::string& text) {
    sqlite3_bind_text(statement.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

  // The text of a column, valid until the statement steps on.
  static std::string_view column_view(const Statement& statement, int index) {
    const auto* text = sqlite3_column_text(statement.get(), index);
    if (!text) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), index))};
  }

  static std::string column_text(const Statement& statement, int index) {
    const auto* text = sqlite3_column_text(statement.get(), index);
    if (!text) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), index))};
  }

  bool fail(std::string& error) const {
    error = sqlite3_errmsg(db_);
    return false;
  }

  sqlite3* db_;
};

}  // namespace

std::unique_ptr<RecordStore> open_sqlite_store(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  // A store is used by one thread at a time: SQLite need not lock the
  // connection around each call (a third of the time of reading millions
  // of rows).
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  auto store = std::make_unique<SqliteStore>(db);
  if (!store->prepare_database(error)) return nullptr;
  return store;
}

}  // namespace records
