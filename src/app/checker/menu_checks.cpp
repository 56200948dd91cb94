// The frames, the item lists and follow-up questions, and the display
// texts of one part, measured against the windows that show them.
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "app/checker/names.h"
#include "app/checker/part_checks.h"
#include "app/checker/suggestions.h"
#include "console/screen_layout.h"
#include "console/utilities.h"

namespace checker {

namespace {

constexpr int category_rows = console::most_menu_entries;
constexpr int category_width = 75;  // entry fields of a menu at column 1
constexpr int item_rows = console::most_menu_entries;
constexpr int item_text = console::item_text_width;
constexpr int answer_rows = 22;  // a menu at the cursor is moved up to end on row 23
constexpr int answer_width = 76;
constexpr int chart_width = console::chart_text_columns;

struct Where {
  const FactFile& file;
  int line;
  int column(const kb::Name& name) const { return column_of_name(file.text_of(line), name); }
};

std::string quoted(const kb::Name& name) { return "\"" + name + "\""; }

int shown_length(const kb::FactStore& facts, const kb::Name& name) {
  return static_cast<int>(console::display_text(facts, name).size());
}

void check_writable(const Where& at, const kb::Name& name, const char* what, Report& report) {
  if (writable_on_key_line(name)) return;
  report.warning(at.file.name, at.line, at.column(name),
                 std::string("the ") + what + " " + quoted(name) +
                     " cannot be written on a key line of a text file "
                     "(it reads as " +
                     text_key(key_line_reading(name)) +
                     "), so it can have no result, advice or "
                     "critique text",
                 "name-not-key");
}

// The category and item of every result or critique text of the part,
// gathered in one walk of its texts: item lists are many, and a part may
// have a great many texts.
class TextedItems {
 public:
  explicit TextedItems(const PartFiles& part) : part_(part) {}
  bool contains(const kb::NameList& key) {
    if (!items_) {
      items_.emplace();
      for (const kb::t& t : part_.texts.all<kb::t>())
        if (t.key.size() >= 3 && (t.key[0] == "result" || t.key[0] == "critique"))
          items_->insert(kb::NameList{t.key[1], t.key[2]});
    }
    return items_->count(key) != 0;
  }

 private:
  const PartFiles& part_;
  std::optional<std::set<kb::NameList>> items_;
};

// Why an entry in the chart or leave position looks like a real item.
std::string item_evidence(const PartFiles& part, TextedItems& texted, const kb::Name& category, const kb::Name& entry) {
  const kb::NameList key{category, entry};
  const auto begins = [&](const kb::NameList& k, std::size_t skip) {
    return k.size() >= skip + 2 && std::equal(key.begin(), key.end(), k.begin() + static_cast<long>(skip));
  };
  const kb::FactStore& facts = part.facts.facts;
  if (facts.any_fact<kb::available>([&](const kb::available& a) { return a.path.size() > 2 && begins(a.path, 0); }))
    return "a follow-up question";
  if (facts.any_fact<kb::score>([&](const kb::score& s) { return begins(s.key, 0); })) return "a score";
  if (texted.contains(key)) return "a result or critique text";
  return "";
}

// How a menu is named in the reports about its size.
struct MenuWords {
  const char* entries;  // "answers"
  const char* menu;     // "menu of answers"
  const char* entry;    // "an answer"
};

// A menu taller or wider than the screen ends the program with a window error.
void check_menu_size(const Where& at, std::size_t count, int most_rows, int widest, int most_width,
                     const MenuWords& words, Report& report) {
  if (static_cast<int>(count) > most_rows)
    report.error(at.file.name, at.line, 1,
                 std::to_string(count) + " " + words.entries + ": a " + words.menu + " holds at most " +
                     std::to_string(most_rows) + ", and a taller one ends the program with a window error",
                 "menu-too-tall");
  if (widest > most_width)
    report.error(at.file.name, at.line, 1,
                 std::string(words.entry) + " text of " + std::to_string(widest) + " characters makes the " +
                     words.menu + " wider than the screen, which ends the program with a window error",
                 "menu-too-wide");
}

// The text to shorten is on the means line that gives it, when there is
// one; the menu that shows it gets a note.
void report_item_too_long(const PartFiles& part, const Category& c, const Where& menu, const kb::Name& item,
                          Report& report) {
  const kb::FactStore& facts = part.facts.facts;
  const std::string message = "the text of " + quoted(item) + " has " + std::to_string(shown_length(facts, item)) +
                              " characters; the item menu shows " + std::to_string(item_text) + " and cuts the rest";
  const auto& all = facts.all<kb::means>();
  const auto means = std::find_if(all.begin(), all.end(), [&](const kb::means& m) { return m.name == item; });
  if (means == all.end()) {
    report.error(menu.file.name, menu.line, menu.column(item), message, "item-too-long");
    return;
  }
  const Where at{part.facts, part.facts.line_of<kb::means>(static_cast<std::size_t>(means - all.begin()))};
  report.error(at.file.name, at.line, column_of_name(at.file.text_of(at.line), means->text, at.column(item) + 1),
               message, "item-too-long");
  report.note(menu.file.name, menu.line, menu.column(item),
              "the item menu of " + quoted(c.name) + " shows " + quoted(item) + " with the text on line " +
                  std::to_string(at.line),
              "item-too-long");
}

void check_item_list(const PartFiles& part, TextedItems& texted, const Category& c, const Where& at, Report& report) {
  const kb::FactStore& facts = part.facts.facts;
  const std::size_t n = c.entries.size();
  if (n < 2) {
    report.error(at.file.name, at.line, at.column(c.entries.front()),
                 "an item list ends with a chart entry and a leave entry: with one entry, " +
                     quoted(c.entries.front()) + " only leaves the menu and nothing can be ordered",
                 "no-chart-leave");
  } else {
    for (std::size_t i = n - 2; i < n; ++i) {
      const std::string evidence = item_evidence(part, texted, c.name, c.entries[i]);
      if (evidence.empty()) continue;
      report.error(at.file.name, at.line, at.column(c.entries[i]),
                   quoted(c.entries[i]) + " has " + evidence + ", but the last two entries of an item list " +
                       (i + 2 == n ? "open the chart" : "leave the menu") +
                       " and are never ordered: the list lacks its chart and leave entries",
                   "no-chart-leave");
      break;
    }
  }
  if (static_cast<int>(n) > item_rows)
    report.error(at.file.name, at.line, 1,
                 std::to_string(n) + " entries: an item menu holds at most " + std::to_string(item_rows) +
                     ", and a taller one ends the program with a window error",
                 "menu-too-tall");
  for (const kb::Name& item : c.entries) {
    if (shown_length(facts, item) > item_text) report_item_too_long(part, c, at, item, report);
    check_writable(at, item, "item", report);
  }
}

// The item's row of the item menu and its chart line: the item's text and
// a blank and the text of every answer, for the longest set of answers.
void check_item_rows(const PartFiles& part, Report& report) {
  const kb::FactStore& facts = part.facts.facts;
  for (const kb::NameList& item : part.model.items) {
    int longest = 0;
    for (const OrderWay& way : part.model.ways.at(item)) {
      int length = shown_length(facts, item[1]);
      for (std::size_t i = 1; i < way.size(); ++i) length += 1 + shown_length(facts, way[i].back());
      longest = std::max(longest, length);
    }
    if (shown_length(facts, item[1]) > item_text) continue;  // reported with its item list
    const Category* c = part.model.category(item[0]);
    const Where at{part.facts, part.facts.line_of<kb::available>(c->available_index)};
    if (longest > item_text)
      report.warning(at.file.name, at.line, at.column(item[1]),
                     quoted(item[1]) + " with its answers can need " + std::to_string(longest) +
                         " characters on its row of the item menu, which has room for " + std::to_string(item_text) +
                         ": the answers that do not fit are not shown",
                     "answers-cut");
    else if (longest > chart_width)
      report.warning(at.file.name, at.line, at.column(item[1]),
                     "the chart line of " + quoted(item[1]) + " can be " + std::to_string(longest) +
                         " characters long; the chart shows " + std::to_string(chart_width) +
                         " (the printout shows it all)",
                     "chart-line-cut");
  }
}

void check_frames(const PartFiles& part, Report& report) {
  const kb::FactStore& facts = part.facts.facts;
  std::size_t index = 0;
  for (const kb::frame& f : facts.all<kb::frame>()) {
    const Where at{part.facts, part.facts.line_of<kb::frame>(index++)};
    if (f.entries.empty()) {
      report.warning(at.file.name, at.line, 1, "a frame without entries has no menu and is skipped", "empty-frame");
      continue;
    }
    if (f.entries.size() > 1) {
      int widest = 4;  // the empty title's width
      for (const kb::Name& e : f.entries) widest = std::max(widest, shown_length(facts, e));
      check_menu_size(at, f.entries.size(), category_rows, widest, category_width,
                      {"entries", "category menu", "an entry"}, report);
    }
    for (std::size_t p = 0; p < f.entries.size(); ++p) {
      const kb::Name& entry = f.entries[p];
      check_writable(at, entry, "frame entry", report);
      // "review" shows the chart; the last entry of a menu ends the frame.
      const bool needs_items = entry != "review" && (f.entries.size() == 1 || p + 1 < f.entries.size());
      const bool listed =
          facts.any_fact<kb::available>([&](const kb::available& a) { return a.path == kb::NameList{entry}; });
      if (needs_items && !listed)
        report.error(at.file.name, at.line, at.column(entry),
                     "choosing " + quoted(entry) + " does nothing: no available fact gives its items" +
                         did_you_mean(closest_key({entry},
                                                  [&] {
                                                    std::set<kb::NameList> paths;
                                                    for (const kb::available& a : facts.all<kb::available>())
                                                      if (a.path.size() == 1) paths.insert(a.path);
                                                    return paths;
                                                  }()),
                                      false),
                     "no-items");
    }
  }
}

// A question [C, I, Q] must belong to an item that can be ordered; a
// second-level one [C, I, Q, A, Q2] to an answer of an asked question.
std::string question_owner_problem(const PartFiles& part, const kb::NameList& path) {
  const PartModel& m = part.model;
  const kb::Name& c = path[0];
  const kb::Name& i = path[1];
  if (!m.orderable.count({c, i})) {
    const Category* cat = m.category(c);
    if (!cat || !cat->has_menu) return quoted(c) + " is no category with an item menu";
    const auto& e = cat->entries;
    if (std::find(e.begin(), e.end(), i) != e.end())
      return quoted(i) + " is the chart or leave entry of " + quoted(c) + " and is never ordered";
    const auto near = closest_name(i, std::vector<kb::Name>(e.begin(), e.end()));
    return "the item menu of " + quoted(c) + " has no item " + quoted(i) +
           (near ? " (did you mean " + quoted(*near) + "?)" : "");
  }
  if (path.size() == 5) {
    const kb::NameList question(path.begin(), path.begin() + 3);
    if (!m.questions.count(question)) return "no question " + fact_key(question) + " is asked";
    if (!m.orderable.count(kb::NameList(path.begin(), path.begin() + 4)))
      return "the question " + fact_key(question) + " has no answer " + quoted(path[3]);
  }
  return "";
}

void check_available(const PartFiles& part, Report& report) {
  const kb::FactStore& facts = part.facts.facts;
  std::map<kb::NameList, int> first_line;
  TextedItems texted(part);
  std::size_t index = 0;
  for (const kb::available& a : facts.all<kb::available>()) {
    const std::size_t i = index++;
    const Where at{part.facts, part.facts.line_of<kb::available>(i)};
    if (a.path.size() == 1) {
      const kb::Name& c = a.path[0];
      const auto [earlier, fresh] = first_line.emplace(a.path, at.line);
      if (!fresh)
        report.warning(at.file.name, at.line, 1,
                       "a second item list for " + quoted(c) + ": only the one on line " +
                           std::to_string(earlier->second) + " is offered, and each order of " + quoted(c) +
                           " gets its critique once for each list",
                       "duplicate-items");
      if (a.items.empty()) continue;
      const Category* cat = part.model.category(c);
      if (!cat)
        report.warning(at.file.name, at.line, at.column(c),
                       quoted(c) + " is no entry of any frame, so these items are never offered", "unused-available");
      else if (cat->has_menu && cat->available_index == i)
        check_item_list(part, texted, *cat, at, report);
    } else if (a.path.size() == 3 || a.path.size() == 5) {
      const std::string problem = question_owner_problem(part, a.path);
      if (!problem.empty()) {
        report.error(at.file.name, at.line, 1, "this question is never asked: " + problem, "unknown-item");
        continue;
      }
      if (a.items.empty()) {
        report.warning(at.file.name, at.line, 1, "a question without answers is never asked", "no-answers");
        continue;
      }
      const kb::Name& question = a.path.back();
      int widest = static_cast<int>(question.size()) + 4;
      for (const kb::Name& answer : a.items) {
        widest = std::max(widest, shown_length(facts, answer));
        check_writable(at, answer, "answer", report);
      }
      check_writable(at, question, "question", report);
      check_menu_size(at, a.items.size(), answer_rows, widest, answer_width,
                      {"answers", "menu of answers", "an answer"}, report);
    } else {
      report.warning(at.file.name, at.line, 1,
                     "a path of " + std::to_string(a.path.size()) +
                         " names is never used: item lists have one "
                         "name, follow-up questions three or five",
                     "unused-available");
    }
  }
}

}  // namespace

void check_menus(const PartFiles& part, Report& report) {
  check_frames(part, report);
  check_available(part, report);
  check_item_rows(part, report);
}

void check_means(const PartFiles& part, Report& report) {
  std::map<kb::Name, int> first_line;
  const NameSuggester near_shown({part.model.shown_names.begin(), part.model.shown_names.end()});
  std::size_t index = 0;
  for (const kb::means& m : part.facts.facts.all<kb::means>()) {
    const Where at{part.facts, part.facts.line_of<kb::means>(index++)};
    const auto [earlier, fresh] = first_line.emplace(m.name, at.line);
    if (!fresh) {
      report.warning(at.file.name, at.line, at.column(m.name),
                     "a second display text for " + quoted(m.name) + ": only the one on line " +
                         std::to_string(earlier->second) + " is shown",
                     "duplicate-means");
      continue;
    }
    if (part.model.shown_names.count(m.name)) continue;
    const auto near = near_shown.closest(m.name);
    report.warning(at.file.name, at.line, at.column(m.name),
                   "no menu or chart line of this part shows " + quoted(m.name) +
                       (near ? " (did you mean " + quoted(*near) + "?)" : ""),
                   "unused-means");
  }
}

}  // namespace checker
