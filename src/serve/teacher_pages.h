// The teacher's pages: the class at a glance, one part across the class,
// one learner's history with each chart. Built from the learner records;
// every text from a learner or a case is escaped.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "records/play_record.h"

namespace serve {

std::string teacher_sign_in_page(const std::string& message);
// The days a page is limited to, "YYYY-MM-DD"; empty: no bound.
struct DateRange {
  std::string from, to;
};

// `playing`: the names of the learners playing now; `range`: the days the
// plays were chosen from, shown in the page's date form.
// The case sets a server serves, and the one a page shows (empty: all).
struct SetChoice {
  std::vector<std::string> names;
  std::string shown;
};

// `sets`: with more than one, the page links to each set's own page.
// `where`: the part each learner playing is on.
std::string class_page(const std::vector<records::Play>& plays, const std::vector<std::string>& playing,
                       const DateRange& range = {}, const SetChoice& sets = {},
                       const std::map<std::string, std::string>& where = {});
// `offered`: every order the part offers, so that those nobody gave show too.
std::string part_page(const std::vector<records::Play>& plays, int case_no, int part_no,
                      const std::vector<records::OrderRecord>& offered = {});
// `playing_now`: the learner is playing, so their latest attempt that has
// not ended is still being played (not one whose program ended).
std::string learner_page(const std::vector<records::Play>& plays, const std::string& learner, bool playing_now = false);

// Text made safe as a value in a URL's query.
std::string url_encoded(const std::string& text);

}  // namespace serve
