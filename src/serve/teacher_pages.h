// The teacher's pages: the class at a glance, one part across the class,
// one learner's history with each chart. Built from the learner records;
// every text from a learner or a case is escaped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "records/class_report.h"
#include "records/play_record.h"
#include "records/record_store.h"

namespace serve {

std::string teacher_sign_in_page(const std::string& message);
// The days a page is limited to, "YYYY-MM-DD"; empty: no bound.
struct DateRange {
  std::string from, to;
};

// The case sets a server serves, and the one a page shows (empty: all).
struct SetChoice {
  std::vector<std::string> names;
  std::string shown;
};

// What the class page shows: one page of its table, of how many rows in
// all, and every part played.
struct ClassView {
  std::vector<records::ClassRow> rows;
  std::int64_t first_row = 0;  // the number of rows before these
  std::int64_t total_rows = 0;
  std::int64_t rows_per_page = 0;  // 0: all on one page
  std::vector<records::PartTitle> parts;
  DateRange range;                  // the days the plays were chosen from, shown in the page's date form
  std::vector<std::string> groups;  // the class's groups, offered as a filter
  std::string group;                // the group shown; empty: everyone
  // With more than one set served, the page links to each set's own page
  // and names each row's set.
  SetChoice sets;
  std::map<std::string, std::string> where;  // the part each learner playing is on
  // The names learners' platforms or school's accounts gave them, shown in
  // place of their record names.
  std::map<std::string, std::string> names;
  // The learners playing on the class's other servers, and which server.
  std::vector<records::SignInRow> elsewhere;
};

// `playing`: the names of the learners playing now.
std::string class_page(const ClassView& view, const std::vector<std::string>& playing);
// The class page of these plays, all on one page.
std::string class_page(const std::vector<records::Play>& plays, const std::vector<std::string>& playing,
                       const DateRange& range = {}, const SetChoice& sets = {},
                       const std::map<std::string, std::string>& where = {});
// `offered`: every order the part offers, so that those nobody gave show too.
std::string part_page(const std::vector<records::Play>& plays, int case_no, int part_no,
                      const std::vector<records::OrderRecord>& offered = {});
std::string part_page(const records::PartSummary& summary);
// `playing_now`: the learner is playing, so their latest attempt that has
// not ended is still being played (not one whose program ended).
// `shown_set`: the set the page is limited to, kept by its download.
// `given_name`: the name the learner's platform or school's accounts gave
// them (empty: none), shown beside the record name.
std::string learner_page(const std::vector<records::Play>& plays, const std::string& learner, bool playing_now = false,
                         const std::string& shown_set = "", const std::string& given_name = "");

// Text made safe as a value in a URL's query.
std::string url_encoded(const std::string& text);

}  // namespace serve
