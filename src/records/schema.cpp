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
  static_assert(schema_version == 5, "add the new version's step here");
  return steps;
}

}  // namespace records

namespace records {

std::string schema_version_problem(int version) {
  if (version <= schema_version) return {};
  return "the record database was written by a newer wardround (schema version " + std::to_string(version) +
         ", this one knows " + std::to_string(schema_version) + ")";
}

}  // namespace records
