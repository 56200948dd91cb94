#include "records/schema.h"

#include "records/record_store.h"

namespace records {

std::vector<std::vector<std::string>> migration_steps(Dialect dialect) {
  // The only difference between the two: how a row gets its own number.
  const std::string id_column =
      dialect == Dialect::sqlite ? "id INTEGER PRIMARY KEY AUTOINCREMENT" : "id BIGSERIAL PRIMARY KEY";
  // play_orders also keeps the advice a learner read, as rows of its own
  // kind in the `implied` column (records/play_list.h).
  std::vector<std::vector<std::string>> steps = {{
      "CREATE TABLE plays (" + id_column +
          ", learner TEXT NOT NULL, case_no INTEGER NOT NULL, part_no INTEGER NOT NULL,"
          " case_title TEXT NOT NULL, part_title TEXT NOT NULL, started_at TEXT NOT NULL, ended_at TEXT,"
          " outcome TEXT NOT NULL, score INTEGER, rating TEXT NOT NULL DEFAULT '', chart TEXT NOT NULL DEFAULT '')",
      "CREATE TABLE play_orders (play_id BIGINT NOT NULL REFERENCES plays(id), seq INTEGER NOT NULL,"
      " order_key TEXT NOT NULL, order_text TEXT NOT NULL, given_at TEXT NOT NULL, implied INTEGER NOT NULL,"
      " PRIMARY KEY (play_id, seq))",
      "CREATE INDEX plays_by_learner ON plays (learner)",
  }};
  // Version 2: each attempt named by its program, so a write can be
  // retried without making a second record; the part pages read by part.
  steps.push_back({
      "ALTER TABLE plays ADD COLUMN attempt TEXT",
      "CREATE UNIQUE INDEX plays_by_attempt ON plays (attempt)",
      "CREATE INDEX plays_by_part ON plays (case_no, part_no)",
  });
  // Version 3: every order each part offers, so the orders nobody gave
  // show too.
  steps.push_back({
      "CREATE TABLE part_orders (case_no INTEGER NOT NULL, part_no INTEGER NOT NULL, order_key TEXT NOT NULL,"
      " order_text TEXT NOT NULL, PRIMARY KEY (case_no, part_no, order_key))",
  });
  // Version 4: the case set of each record, for a server of several sets;
  // a part's orders are those of its set. Older records name no set.
  steps.push_back({
      "ALTER TABLE plays ADD COLUMN case_set TEXT NOT NULL DEFAULT ''",
      "CREATE INDEX plays_by_set ON plays (case_set, case_no, part_no)",
      "ALTER TABLE part_orders RENAME TO part_orders_3",
      "CREATE TABLE part_orders (case_set TEXT NOT NULL DEFAULT '', case_no INTEGER NOT NULL, part_no INTEGER NOT NULL,"
      " order_key TEXT NOT NULL, order_text TEXT NOT NULL, PRIMARY KEY (case_set, case_no, part_no, order_key))",
      "INSERT INTO part_orders (case_no, part_no, order_key, order_text)"
      " SELECT case_no, part_no, order_key, order_text FROM part_orders_3",
      "DROP TABLE part_orders_3",
  });
  // Version 5: the sign-ins of learning platforms (LTI 1.3) between their
  // login and their launch, the line items their links send scores to, and
  // the scores on their way.
  steps.push_back({
      "CREATE TABLE lti_links (learner TEXT NOT NULL, case_no INTEGER NOT NULL, part_no INTEGER NOT NULL,"
      " issuer TEXT NOT NULL, client_id TEXT NOT NULL, user_id TEXT NOT NULL, lineitem TEXT NOT NULL,"
      " since TEXT NOT NULL, PRIMARY KEY (learner, case_no, part_no))",
      "CREATE TABLE lti_scores (attempt TEXT PRIMARY KEY, issuer TEXT NOT NULL, client_id TEXT NOT NULL,"
      " lineitem TEXT NOT NULL, body TEXT NOT NULL, tries INTEGER NOT NULL, next_try BIGINT NOT NULL,"
      " sent INTEGER NOT NULL)",
      "CREATE TABLE lti_logins (state TEXT PRIMARY KEY, nonce TEXT NOT NULL, issuer TEXT NOT NULL,"
      " client_id TEXT NOT NULL, created_at BIGINT NOT NULL)",
      "CREATE INDEX lti_logins_by_age ON lti_logins (created_at)",
  });
  // Version 6: each learner's summary on each part of each set, kept as
  // plays are written, so the class page reads one row per learner and part
  // instead of every play; the plays found by their learner's part and by
  // date. Made from the plays already kept.
  // Sorted by their bytes in both databases, as the reports sort them.
  const std::string collate = dialect == Dialect::postgres ? " COLLATE \"C\"" : "";
  steps.push_back({
      "CREATE INDEX plays_by_learner_part ON plays (learner, case_set, case_no, part_no)",
      "CREATE INDEX plays_by_start ON plays (started_at)",
      "CREATE TABLE part_results (learner TEXT" + collate + " NOT NULL, case_set TEXT" + collate +
          " NOT NULL, case_no INTEGER NOT NULL, part_no INTEGER NOT NULL,"
          " case_title TEXT NOT NULL, part_title TEXT NOT NULL, attempts INTEGER NOT NULL, best INTEGER,"
          " last INTEGER, last_rating TEXT NOT NULL, last_scored BIGINT,"
          " PRIMARY KEY (learner, case_set, case_no, part_no))",
      "CREATE INDEX part_results_by_part ON part_results (case_set, case_no, part_no)",
      // Each part's scores and orders over its learners' latest scored
      // attempts, so a part's page reads one row per score and per order.
      "CREATE TABLE part_scores (case_set TEXT NOT NULL, case_no INTEGER NOT NULL, part_no INTEGER NOT NULL,"
      " score INTEGER NOT NULL, learners INTEGER NOT NULL, PRIMARY KEY (case_set, case_no, part_no, score))",
      "CREATE TABLE part_order_tallies (case_set TEXT NOT NULL, case_no INTEGER NOT NULL, part_no INTEGER NOT NULL,"
      " order_key TEXT NOT NULL, order_text TEXT NOT NULL, learners_gave INTEGER NOT NULL, score_with BIGINT NOT NULL,"
      " PRIMARY KEY (case_set, case_no, part_no, order_key))",
  });
  for (auto& statement : summary_backfill()) steps.back().push_back(std::move(statement));
  // Version 7: the sign-ins with the school's accounts (OpenID Connect)
  // between the learner leaving for the provider and coming back.
  steps.push_back({
      "CREATE TABLE oidc_logins (state TEXT PRIMARY KEY, nonce TEXT NOT NULL, verifier TEXT NOT NULL,"
      " case_set TEXT NOT NULL, created_at BIGINT NOT NULL)",
      "CREATE INDEX oidc_logins_by_age ON oidc_logins (created_at)",
  });
  // Version 8: the xAPI statements of each attempt on their way to a
  // learning record store (--lrs), kept until the store has them.
  steps.push_back({
      "CREATE TABLE lrs_outbox (attempt TEXT PRIMARY KEY, body TEXT NOT NULL, tries INTEGER NOT NULL,"
      " next_try BIGINT NOT NULL, state INTEGER NOT NULL)",
      "CREATE INDEX lrs_outbox_due ON lrs_outbox (state, next_try)",
  });
  // Version 9: a platform's links keyed with the case set and naming the
  // course they are in; the learners of each course with their names; the
  // scores a platform refused for good, kept with why. Links kept before
  // name no set and match any.
  steps.push_back({
      "ALTER TABLE lti_links RENAME TO lti_links_5",
      "CREATE TABLE lti_links (learner TEXT NOT NULL, case_set TEXT NOT NULL, case_no INTEGER NOT NULL,"
      " part_no INTEGER NOT NULL, issuer TEXT NOT NULL, client_id TEXT NOT NULL, user_id TEXT NOT NULL,"
      " lineitem TEXT NOT NULL, since TEXT NOT NULL, course TEXT NOT NULL,"
      " PRIMARY KEY (learner, case_set, case_no, part_no))",
      "INSERT INTO lti_links (learner, case_set, case_no, part_no, issuer, client_id, user_id, lineitem, since, course)"
      " SELECT learner, '', case_no, part_no, issuer, client_id, user_id, lineitem, since, '' FROM lti_links_5",
      "DROP TABLE lti_links_5",
      "ALTER TABLE lti_scores ADD COLUMN learner TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE lti_scores ADD COLUMN course TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE lti_scores ADD COLUMN failure TEXT NOT NULL DEFAULT ''",
      "CREATE INDEX lti_scores_due ON lti_scores (sent, next_try)",
      "CREATE TABLE lti_members (course TEXT NOT NULL, learner TEXT NOT NULL, user_id TEXT NOT NULL,"
      " name TEXT NOT NULL, last_launch TEXT NOT NULL, PRIMARY KEY (course, learner))",
      "CREATE INDEX lti_members_by_learner ON lti_members (learner)",
  });
  // Version 10: who plays on which server of the class, for a lease.
  steps.push_back({
      "CREATE TABLE sign_ins (learner TEXT PRIMARY KEY, server TEXT NOT NULL, expires_at BIGINT NOT NULL)",
      "CREATE INDEX sign_ins_by_server ON sign_ins (server)",
  });
  // Version 11: each play names the course of the platform it was launched
  // in (empty: no course, or played before); the course each learner was
  // last launched into, which their next plays are of; the name each
  // learner's platform or school's accounts gave them; the teachers' ways
  // into a course, by their cookie's hash. The names and courses are made
  // from the latest launch of each learner already kept.
  const std::string latest_launch =
      " FROM lti_members m WHERE NOT EXISTS (SELECT 1 FROM lti_members n WHERE n.learner = m.learner AND"
      " (n.last_launch > m.last_launch OR (n.last_launch = m.last_launch AND n.course > m.course)))";
  steps.push_back({
      "ALTER TABLE plays ADD COLUMN course TEXT NOT NULL DEFAULT ''",
      "CREATE TABLE lti_current_courses (learner TEXT PRIMARY KEY, course TEXT NOT NULL)",
      "CREATE TABLE learner_names (learner TEXT PRIMARY KEY, name TEXT NOT NULL, updated_at TEXT NOT NULL)",
      "CREATE TABLE course_sessions (token_hash TEXT PRIMARY KEY, issuer TEXT NOT NULL, client_id TEXT NOT NULL,"
      " course TEXT NOT NULL, title TEXT NOT NULL, memberships_url TEXT NOT NULL, teacher TEXT NOT NULL,"
      " expires_at BIGINT NOT NULL)",
      "CREATE INDEX course_sessions_by_expiry ON course_sessions (expires_at)",
      "INSERT INTO lti_current_courses (learner, course) SELECT m.learner, m.course" + latest_launch,
      "INSERT INTO learner_names (learner, name, updated_at) SELECT m.learner, m.name, m.last_launch" + latest_launch +
          " AND m.name <> ''",
  });
  // Version 12: each statement on its way to a learning record store on a
  // row of its own, queued as the part goes (the batches of version 8 moved
  // there, a statement a row); the groups a platform's launch put learners
  // in.
  std::vector<std::string> twelfth = {
      "CREATE TABLE lrs_statements (" + id_column +
          ", statement TEXT NOT NULL UNIQUE, attempt TEXT NOT NULL, body TEXT NOT NULL, tries INTEGER NOT NULL,"
          " next_try BIGINT NOT NULL, state INTEGER NOT NULL)",
      "CREATE INDEX lrs_statements_by_attempt ON lrs_statements (attempt, state)",
      "CREATE INDEX lrs_statements_due ON lrs_statements (state, next_try)",
      dialect == Dialect::sqlite
          ? "INSERT INTO lrs_statements (statement, attempt, body, tries, next_try, state)"
            " SELECT json_extract(j.value, '$.id'), o.attempt, j.value, o.tries, o.next_try, o.state"
            " FROM lrs_outbox o, json_each(o.body) j WHERE json_valid(o.body) AND j.type = 'object'"
            " AND json_extract(j.value, '$.id') IS NOT NULL ORDER BY o.next_try, o.attempt, j.key"
            " ON CONFLICT (statement) DO NOTHING"
          : "INSERT INTO lrs_statements (statement, attempt, body, tries, next_try, state)"
            " SELECT e.value->>'id', o.attempt, e.value::text, o.tries, o.next_try, o.state"
            " FROM lrs_outbox o CROSS JOIN LATERAL json_array_elements(o.body::json) WITH ORDINALITY AS e(value, n)"
            " WHERE e.value->>'id' IS NOT NULL ORDER BY o.next_try, o.attempt, e.n ON CONFLICT (statement) DO NOTHING",
      "DROP TABLE lrs_outbox",
      "CREATE TABLE learner_groups (group_name TEXT" + collate + " NOT NULL, learner TEXT" + collate +
          " NOT NULL, last_launch TEXT NOT NULL, PRIMARY KEY (group_name, learner))",
      "CREATE INDEX learner_groups_by_learner ON learner_groups (learner)",
  };
  steps.push_back(std::move(twelfth));
  // Version 13: the learners of an open class, with the hash of each one's
  // resume code, so every server of the class knows every name: the first
  // to claim a name has it (its primary key), and going on as that learner
  // needs their code on any server. `id` names their directory.
  steps.push_back({
      "CREATE TABLE learners (name TEXT PRIMARY KEY, id TEXT NOT NULL UNIQUE, secret_hash TEXT NOT NULL DEFAULT '',"
      " created BIGINT NOT NULL)",
  });
  // Version 14: in SQLite, the plays without their charts, for the long
  // reads that need no chart (an export, the part and class pages): a
  // chart is kept in the play's row, and reading the columns after it
  // walks its pages. PostgreSQL keeps a long chart apart from its row.
  steps.push_back({});
  if (dialect == Dialect::sqlite)
    steps.back().push_back(
        "CREATE INDEX plays_without_charts ON plays (id, learner, case_no, part_no, case_title, part_title,"
        " started_at, ended_at, outcome, score, rating, attempt, case_set, course)");
  // Version 15: the one-time tokens that take a learner from a platform's
  // frame without cookies into a window of their own, by their hash.
  steps.push_back({
      "CREATE TABLE lti_window_tokens (token_hash TEXT PRIMARY KEY, learner TEXT NOT NULL, case_set TEXT NOT NULL,"
      " case_no INTEGER NOT NULL, part_no INTEGER NOT NULL, created_at BIGINT NOT NULL)",
      "CREATE INDEX lti_window_tokens_by_age ON lti_window_tokens (created_at)",
  });
  static_assert(schema_version == 15, "add the new version's step here");
  return steps;
}

std::string summary_select(const std::string& where) {
  auto latest = [](const std::string& column, bool scored) {
    return "(SELECT q." + column +
           " FROM plays q WHERE q.learner = p.learner AND q.case_set = p.case_set AND q.case_no = p.case_no"
           " AND q.part_no = p.part_no" +
           (scored ? " AND q.score IS NOT NULL" : "") + " ORDER BY q.id DESC LIMIT 1)";
  };
  return "SELECT p.learner, p.case_set, p.case_no, p.part_no, " + latest("case_title", false) + ", " +
         latest("part_title", false) + ", count(*), max(p.score), " + latest("score", true) + ", coalesce(" +
         latest("rating", true) + ", ''), " + latest("id", true) + " FROM plays p" + where +
         " GROUP BY p.learner, p.case_set, p.case_no, p.part_no";
}

std::vector<std::string> summary_backfill() {
  return {
      "DELETE FROM part_results",
      "DELETE FROM part_scores",
      "DELETE FROM part_order_tallies",
      "INSERT INTO part_results (" + std::string(summary_columns) + ") " + summary_select(" WHERE 1 = 1"),
      "INSERT INTO part_scores (case_set, case_no, part_no, score, learners)"
      " SELECT p.case_set, p.case_no, p.part_no, p.score, count(*) FROM part_results r"
      " JOIN plays p ON p.id = r.last_scored WHERE 1 = 1 GROUP BY p.case_set, p.case_no, p.part_no, p.score",
      "INSERT INTO part_order_tallies (case_set, case_no, part_no, order_key, order_text, learners_gave, score_with)"
      " SELECT p.case_set, p.case_no, p.part_no, d.order_key, max(d.order_text), count(*), sum(p.score)"
      " FROM part_results r JOIN plays p ON p.id = r.last_scored JOIN (SELECT play_id, order_key,"
      " max(order_text) AS order_text FROM play_orders WHERE implied = 0 GROUP BY play_id, order_key) d"
      " ON d.play_id = p.id WHERE 1 = 1 GROUP BY p.case_set, p.case_no, p.part_no, d.order_key",
  };
}

std::vector<std::string> tally_change(bool add, const std::string& play_id_parameter) {
  const std::string& id = play_id_parameter;
  if (!add)
    return {
        "UPDATE part_scores SET learners = learners - 1 WHERE (case_set, case_no, part_no, score) IN"
        " (SELECT case_set, case_no, part_no, score FROM plays WHERE id = " +
            id + ")",
        "DELETE FROM part_scores WHERE learners <= 0",
        "UPDATE part_order_tallies SET learners_gave = learners_gave - 1, score_with = score_with -"
        " (SELECT score FROM plays WHERE id = " +
            id +
            ") WHERE (case_set, case_no, part_no, order_key) IN (SELECT p.case_set, p.case_no, p.part_no, o.order_key"
            " FROM play_orders o JOIN plays p ON p.id = o.play_id WHERE o.play_id = " +
            id + " AND o.implied = 0)",
        "DELETE FROM part_order_tallies WHERE learners_gave <= 0",
    };
  return {
      "INSERT INTO part_scores (case_set, case_no, part_no, score, learners)"
      " SELECT case_set, case_no, part_no, score, 1 FROM plays WHERE id = " +
          id +
          " AND score IS NOT NULL ON CONFLICT (case_set, case_no, part_no, score) DO UPDATE SET learners ="
          " part_scores.learners + 1",
      "INSERT INTO part_order_tallies (case_set, case_no, part_no, order_key, order_text, learners_gave, score_with)"
      " SELECT p.case_set, p.case_no, p.part_no, o.order_key, max(o.order_text), 1, max(p.score) FROM play_orders o"
      " JOIN plays p ON p.id = o.play_id WHERE o.play_id = " +
          id +
          " AND o.implied = 0 AND p.score IS NOT NULL GROUP BY p.case_set, p.case_no, p.part_no, o.order_key"
          " ON CONFLICT (case_set, case_no, part_no, order_key) DO UPDATE SET learners_gave ="
          " part_order_tallies.learners_gave + 1, score_with = part_order_tallies.score_with + excluded.score_with,"
          " order_text = excluded.order_text",
  };
}

std::string summary_refresh(const std::string& play_id_parameter) {
  return "INSERT INTO part_results (" + std::string(summary_columns) + ") " +
         summary_select(
             " JOIN plays k ON k.learner = p.learner AND k.case_set = p.case_set AND k.case_no = p.case_no"
             " AND k.part_no = p.part_no WHERE k.id = " +
             play_id_parameter) +
         " ON CONFLICT (learner, case_set, case_no, part_no) DO UPDATE SET case_title = excluded.case_title,"
         " part_title = excluded.part_title, attempts = excluded.attempts, best = excluded.best,"
         " last = excluded.last, last_rating = excluded.last_rating, last_scored = excluded.last_scored";
}

}  // namespace records

namespace records {

std::string schema_version_problem(int version) {
  if (version <= schema_version) return {};
  return "the record database was written by a newer wardround (schema version " + std::to_string(version) +
         ", this one knows " + std::to_string(schema_version) + ")";
}

}  // namespace records
