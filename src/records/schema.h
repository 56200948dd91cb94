// The tables of the record database and the steps that build them, one step
// per schema version, written for each of the two databases.
#pragma once

#include <string>
#include <vector>

namespace records {

enum class Dialect { sqlite, postgres };

// The statements that take a database from version `n - 1` to `n`, for n
// from 1 to schema_version; element n - 1 holds step n.
std::vector<std::vector<std::string>> migration_steps(Dialect dialect);

// The columns of part_results, each learner's summary on each part.
constexpr const char* summary_columns =
    "learner, case_set, case_no, part_no, case_title, part_title, attempts, best, last, last_rating, last_scored";
// Those columns computed from the plays `where` picks (of `plays p`).
std::string summary_select(const std::string& where);
// Every part in part_results, with its title's two halves, by set and
// number.
constexpr const char* part_titles_sql =
    "SELECT d.case_set, d.case_no, d.part_no,"
    " (SELECT r.case_title FROM part_results r WHERE r.case_set = d.case_set AND r.case_no = d.case_no"
    " AND r.part_no = d.part_no LIMIT 1),"
    " (SELECT r.part_title FROM part_results r WHERE r.case_set = d.case_set AND r.case_no = d.case_no"
    " AND r.part_no = d.part_no LIMIT 1)"
    " FROM (SELECT DISTINCT case_set, case_no, part_no FROM part_results) d ORDER BY d.case_set, d.case_no, d.part_no";
// The statements that make every summary anew from the plays.
std::vector<std::string> summary_backfill();
// The statements that take away from (`add` false) or add to its part's
// scores and order tallies one play, the latest scored attempt of its
// learner there (`play_id_parameter`, as below). A write takes away the
// learner's latest scored attempt before it and adds the one after it.
std::vector<std::string> tally_change(bool add, const std::string& play_id_parameter);
// The statement that makes the summary of one play's learner on its part
// anew from that part's plays; the play's id is `play_id_parameter` ("?1",
// "$1").
std::string summary_refresh(const std::string& play_id_parameter);

}  // namespace records

namespace records {

// Empty when a database at `version` can be used (and, below the current
// version, brought up to it); otherwise why not.
std::string schema_version_problem(int version);

}  // namespace records
