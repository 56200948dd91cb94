// The texts of a part: keys no order, menu or rule looks up (typos),
// texts the part needs, orders without a critique, and texts too wide or
// too tall for the windows that show them.
#include <algorithm>

#include "app/checker/names.h"
#include "app/checker/part_checks.h"
#include "caserun/text_store.h"
#include "console/screen_layout.h"

namespace checker {

namespace {

// Chart rows and pop-up lines show as many characters.
static_assert(console::chart_text_columns == console::popup_text_width);
constexpr std::size_t shown_width = console::popup_text_width;
constexpr std::size_t comment_width = 30;                       // from column 16 of the 46-column review window
constexpr std::size_t popup_lines = console::popup_page_lines;  // a taller pop-up is shown a page at a time
const std::vector<kb::Name> ratings{"excellent", "good", "fair", "poor"};
const std::vector<kb::Name> first_names{"presentation", "line", "discussion", "result", "critique", "advice", "score"};

kb::NameList prefixed(const kb::Name& first, const kb::NameList& rest) {
  kb::NameList key{first};
  key.insert(key.end(), rest.begin(), rest.end());
  return key;
}

std::set<kb::NameList> prefixed_all(const kb::Name& first, const std::set<kb::NameList>& keys) {
  std::set<kb::NameList> out;
  for (const kb::NameList& k : keys) out.insert(prefixed(first, k));
  return out;
}

std::size_t first_difference(const kb::NameList& key, const std::optional<kb::NameList>& near, std::size_t from) {
  if (!near) return from;
  std::size_t i = 0;
  while (i < key.size() && key[i] == (*near)[i]) ++i;
  return i < key.size() ? i : from;
}

KeyProblem unknown(const kb::NameList& key, const std::set<kb::NameList>& candidates, const std::string& message) {
  const auto near = closest_key(key, candidates);
  return KeyProblem{message + did_you_mean(near, true), Severity::error, first_difference(key, near, 1)};
}

std::optional<KeyProblem> result_problem(const PartModel& m, const kb::NameList& key, const kb::NameList& rest) {
  if (m.orderable.count(rest)) return std::nullopt;
  if (rest.empty()) return KeyProblem{"a result text needs the key of its order after \"result\"", Severity::error, 0};
  if (m.implied_by.count(rest))
    return KeyProblem{"the results of orders that only a rule adds are never shown", Severity::error, 1};
  if (const Category* c = m.category(rest[0]);
      c && rest.size() == 2 && c->has_menu &&
      std::find(c->entries.begin(), c->entries.end(), rest[1]) != c->entries.end())
    return KeyProblem{"\"" + rest[1] + "\" is the chart or leave entry of \"" + rest[0] + "\" and is never ordered",
                      Severity::error, 2};
  return unknown(key, prefixed_all("result", m.orderable), "no order has the key " + text_key(rest));
}

std::optional<KeyProblem> critique_problem(const PartModel& m, const kb::NameList& key, const kb::NameList& rest) {
  if (rest.empty()) return KeyProblem{"a critique needs the key of its order after \"critique\"", Severity::error, 0};
  if (m.producible(rest)) {
    if (m.top_menus.count(rest[0])) return std::nullopt;
    return KeyProblem{"\"" + rest[0] +
                          "\" is no top-level menu, so its orders are never critiqued (a fact "
                          "available([\"" +
                          rest[0] + "\"],[]) would make it one)",
                      Severity::error, 1};
  }
  std::set<kb::NameList> candidates = m.orderable;
  for (const auto& [k, rules] : m.implied_by) candidates.insert(k);
  return unknown(key, prefixed_all("critique", candidates), "no order or rule makes the key " + text_key(rest));
}

// Whether advice is looked up under the key or a longer one that begins
// with it. The keys that begin with it sort right from it on, so the first
// one there tells.
bool begins_advice_lookup(const PartModel& m, const kb::NameList& key) {
  const auto at = m.advice_lookups.lower_bound(key);
  return at != m.advice_lookups.end() && at->size() >= key.size() && std::equal(key.begin(), key.end(), at->begin());
}

std::optional<KeyProblem> advice_problem(const PartModel& m, const kb::NameList& key) {
  if (begins_advice_lookup(m, key)) return std::nullopt;
  if (key.size() >= 2 && key[1] == "edit")
    return KeyProblem{"never shown: the exit menu opens before any case's texts are loaded", Severity::warning, 1};
  std::set<kb::NameList> prefixes;
  for (const kb::NameList& lookup : m.advice_lookups)
    for (std::size_t n = 1; n <= lookup.size(); ++n) prefixes.insert(kb::NameList(lookup.begin(), lookup.begin() + n));
  return unknown(key, prefixes, "no menu looks up advice under " + text_key(key));
}

std::optional<KeyProblem> score_problem(const kb::NameList& key) {
  std::set<kb::NameList> comments;
  for (const kb::Name& rating : ratings)
    for (const char* r : {"0", "1", "2"}) comments.insert({"score", rating, r});
  if (comments.count(key)) return std::nullopt;
  return unknown(key, comments,
                 "the score comments are [score, excellent|good|fair|poor, 0|1|2], not " + text_key(key));
}

bool chart_text(const kb::NameList& key) {
  const kb::Name& first = key.front();
  return first == "presentation" || first == "line" || first == "discussion" || first == "critique" ||
         (first == "result" && key.size() == 3);
}

bool popup_text(const kb::NameList& key) { return key.front() == "result" || key.front() == "advice"; }

void check_widths(const TextFile& file, const TextSection& section, Report& report) {
  if (section.key.empty() || section.lines.empty()) return;
  if (section.key.front() == "score") {
    if (section.lines.front().size() > comment_width)
      report.warning(file.name, section.first_text_line, 1,
                     "a score comment of " + std::to_string(section.lines.front().size()) +
                         " characters runs past the review window, which has room for " + std::to_string(comment_width),
                     "text-too-wide");
    if (section.lines.size() > 1)
      report.warning(file.name, section.first_text_line + 1, 1, "only the first line of a score comment is shown",
                     "text-too-tall");
    return;
  }
  if (!chart_text(section.key) && !popup_text(section.key)) return;
  std::size_t wide = 0, widest = 0;
  int first_wide = 0;
  for (std::size_t i = 0; i < section.lines.size(); ++i) {
    const std::size_t width = section.lines[i].size();
    if (width <= shown_width) continue;
    if (wide++ == 0) first_wide = section.first_text_line + static_cast<int>(i);
    widest = std::max(widest, width);
  }
  if (wide > 0)
    report.warning(file.name, first_wide, static_cast<int>(shown_width) + 1,
                   std::to_string(wide) + (wide == 1 ? " line" : " lines") + " of " + text_key(section.key) +
                       " wider than the 40 characters " + (chart_text(section.key) ? "the chart" : "a pop-up") +
                       " shows (the widest has " + std::to_string(widest) + "): the rest is cut",
                   "text-too-wide");
}

bool rating_reachable(const ScoreRange& r, const kb::Name& rating) {
  if (rating == "excellent") return r.best >= 90;
  if (rating == "good") return r.best >= 80 && r.worst < 90;
  if (rating == "fair") return r.best >= 70 && r.worst < 80;
  return r.worst < 70;
}

void check_needed_texts(const PartFiles& part, Report& report) {
  const std::string& file = part.text.name;
  for (const char* name : {"presentation", "line", "discussion"})
    if (!caserun::has_text(part.texts, {name}))
      report.warning(file, 1, 1, std::string("the part has no text [") + name + "]", "missing-text");
  for (const kb::Name& rating : ratings)
    for (const char* r : {"0", "1", "2"}) {
      const kb::NameList key{"score", rating, r};
      if (caserun::has_text(part.texts, key)) continue;
      const bool reachable = rating_reachable(part.range, rating);
      const std::string message = "the part has no score comment " + text_key(key) +
                                  (reachable ? ": when it is drawn the review stops before its discussion"
                                             : " (this rating is out of the part's reach)");
      if (reachable)
        report.error(file, 1, 1, message, "missing-score-comment");
      else
        report.warning(file, 1, 1, message, "missing-score-comment");
    }
}

void check_critiques(const PartFiles& part, Report& report) {
  for (const kb::NameList& item : part.model.items) {
    const bool critiqued = part.texts.any_fact<kb::t>([&](const kb::t& t) {
      return t.key.size() >= 3 && t.key[0] == "critique" && t.key[1] == item[0] && t.key[2] == item[1];
    });
    if (critiqued) continue;
    const Category* c = part.model.category(item[0]);
    const int line = part.facts.line_of<kb::available>(c->available_index);
    report.warning(part.facts.name, line, column_of_name(part.facts.text_of(line), item[1]),
                   "no critique for the order " + fact_key(item) + ": no text " + text_key(prefixed("critique", item)),
                   "no-critique");
  }
}

void check_tall_popups(const PartFiles& part, Report& report) {
  std::set<kb::NameList> seen;
  for (const kb::t& t : part.texts.all<kb::t>()) {
    if (t.key.empty() || !popup_text(t.key) || !seen.insert(t.key).second) continue;
    const std::size_t lines = caserun::text_lines(part.texts, t.key).size();
    if (lines <= popup_lines) continue;
    const auto [file, line] = key_line_of(part, t.key);
    report.warning(file->name, line, 1,
                   text_key(t.key) + " has " + std::to_string(lines) + " lines; a pop-up shows " +
                       std::to_string(popup_lines) + " at a time",
                   "text-too-tall");
  }
}

}  // namespace

std::optional<KeyProblem> text_key_problem(const PartModel& m, const kb::NameList& key) {
  if (key.empty()) return std::nullopt;  // the last fallback of every advice
  const kb::Name& first = key.front();
  const kb::NameList rest(key.begin() + 1, key.end());
  if (first == "presentation" || first == "line" || first == "discussion") {
    if (rest.empty()) return std::nullopt;
    return KeyProblem{"never looked up: the text is [" + first + "] alone", Severity::error, 1};
  }
  if (first == "result") return result_problem(m, key, rest);
  if (first == "critique") return critique_problem(m, key, rest);
  if (first == "advice") return advice_problem(m, key);
  if (first == "score") return score_problem(key);
  const auto near = closest_name(first, first_names);
  return KeyProblem{
      "the program never looks up a text under " + text_key(key) + (near ? " (did you mean \"" + *near + "\"?)" : ""),
      Severity::error, 0};
}

void report_key_problem(const TextFile& file, const TextSection& section, const KeyProblem& problem, Report& report) {
  const int column = column_of_key_name(file.text_of(section.line), problem.name_index);
  if (problem.severity == Severity::error)
    report.error(file.name, section.line, column, text_key(section.key) + ": " + problem.message, "unknown-text-key");
  else
    report.warning(file.name, section.line, column, text_key(section.key) + ": " + problem.message, "unknown-text-key");
}

void check_text_sections(const TextFile& file, Report& report) {
  if (file.leading_lines > 0)
    report.warning(file.name, 1, 1,
                   std::to_string(file.leading_lines) + (file.leading_lines == 1 ? " line comes" : " lines come") +
                       " before the first key line: they go on the text of the last key of the file read before, "
                       "or are dropped in the first file read",
                   "text-before-key");
  for (const TextSection& section : file.sections) check_widths(file, section, report);
}

std::pair<const TextFile*, int> key_line_of(const PartFiles& part, const kb::NameList& key) {
  for (const TextFile* file : {&part.text, part.shared}) {
    if (!file) continue;
    for (const TextSection& s : file->sections)
      if (s.key == key) return {file, s.line};
  }
  return {&part.text, 1};
}

void check_part_texts(const PartFiles& part, Report& report) {
  for (const TextSection& section : part.text.sections)
    if (const auto problem = text_key_problem(part.model, section.key))
      report_key_problem(part.text, section, *problem, report);
  check_text_sections(part.text, report);
  check_needed_texts(part, report);
  check_critiques(part, report);
  check_tall_popups(part, report);
}

}  // namespace checker
