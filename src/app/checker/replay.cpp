#include "app/checker/replay.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <sstream>
#include <stdexcept>

#include "app/checker/check_directory.h"
#include "app/checker/impact.h"
#include "app/checker/names.h"
#include "app/checker/part_model.h"
#include "app/checker/source_files.h"
#include "base/cp437.h"
#include "base/fatal_error.h"
#include "caserun/case_files.h"
#include "caserun/chart.h"
#include "caserun/chart_printing.h"
#include "caserun/orders.h"
#include "caserun/presentation.h"
#include "console/child_process.h"
#include "console/fact_io.h"
#include "console/local_files.h"
#include "console/scripted_platform.h"
#include "eval/critique.h"
#include "eval/rules.h"
#include "eval/score_display.h"
#include "eval/scoring.h"

namespace checker {

namespace {

struct ReplayProblem : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Files from the case directory; keys typed as each prompt comes: any key
// for a pop-up, the planned answer for a menu of answers, F10 to leave the
// chart.
class ReplayPlatform : public console::ScriptedPlatform {
 public:
  enum class Stage { chart, orders };

  explicit ReplayPlatform(std::string dir) : dir_(std::move(dir)) {}
  console::Console* con = nullptr;
  Stage stage = Stage::chart;
  std::deque<std::size_t> answers;  // positions, in the order the questions are asked

  std::optional<std::uint8_t> next_code(bool wait) override {
    if (wait && !keys_left()) type_for_prompt();
    return ScriptedPlatform::next_code(wait);
  }
  bool file_exists(const std::string& name) override { return console::local_file_exists(dir_, name); }
  console::ReadResult read_file(const std::string& name, std::string& data, std::string& error) override {
    return console::read_local_file(dir_, name, data, error);
  }
  // Large fact files are read as the program reads them: in pieces.
  console::ReadResult read_file_pieces(const std::string& name, const TakePiece& take, std::string& error) override {
    return console::read_local_file_pieces(dir_, name, take, error);
  }
  console::WriteResult write_file(const std::string&, const std::string&, std::string& error) override {
    error = "a replay writes no file";
    return console::WriteResult::cannot_create;
  }

 private:
  void type_for_prompt() {
    using console::Key;
    using console::KeyKind;
    const bool popup = con->window_open(console::advice_window) || con->window_open(console::result_window);
    if (stage == Stage::chart) {
      press(Key::f(10));
    } else if (popup) {
      press(Key::of(KeyKind::cr));
    } else {
      if (answers.empty()) throw ReplayProblem("the program asked a question the replay did not expect");
      for (std::size_t i = 0; i < answers.front(); ++i) press(Key::of(KeyKind::down));
      answers.pop_front();
      press(Key::of(KeyKind::cr));
    }
  }

  std::string dir_;
};

kb::NameList split_order(const std::string& text) {
  kb::NameList key;
  std::string name;
  std::istringstream in(text);
  while (std::getline(in, name, ',')) key.push_back(name);
  if (!text.empty() && text.back() == ',') key.push_back("");
  return key;
}

// One item to order and the answers given for its questions.
struct PlannedItem {
  kb::NameList key;
  std::map<kb::NameList, kb::Name> answers;  // question path -> answer
};

// The order meant by a misspelt one: a key with one name wrong, else the
// nearest order written out whole (letter case, a blank, two slips).
std::string suggestion(const PartModel& model, const kb::NameList& key, const std::string& text) {
  std::optional<kb::NameList> near = closest_key(key, model.orderable);
  if (!near) {
    std::vector<kb::Name> written;
    for (const kb::NameList& known : model.orderable) written.push_back(order_text(known));
    if (const auto whole = closest_name(text, written)) near = split_order(*whole);
  }
  return near ? " (did you mean " + order_text(*near) + "?)" : "";
}

std::vector<PlannedItem> plan_items(const PartModel& model, const std::vector<std::string>& orders) {
  std::vector<PlannedItem> items;
  std::set<kb::NameList> given;
  for (const std::string& text : orders) {
    const kb::NameList key = split_order(text);
    if (!model.orderable.count(key))
      throw ReplayProblem("\"" + text + "\" is no order of this part" + suggestion(model, key, text));
    if (!given.insert(key).second)
      throw ReplayProblem(text + " is given twice: the program records an order once, so give it once");
    const kb::NameList item{key[0], key[1]};
    auto it = std::find_if(items.begin(), items.end(), [&](const PlannedItem& p) { return p.key == item; });
    if (it == items.end()) it = items.insert(items.end(), PlannedItem{item, {}});
    // An answer key stands for the answers above it too.
    for (std::size_t n = 4; n <= key.size(); n += 2) {
      const kb::NameList question(key.begin(), key.begin() + static_cast<long>(n) - 1);
      const auto [answer, fresh] = it->answers.emplace(question, key[n - 1]);
      if (!fresh && answer->second != key[n - 1])
        throw ReplayProblem("two answers to " + order_text(question) + ": " + answer->second + " and " + key[n - 1]);
    }
  }
  return items;
}

int frame_of(const kb::FactStore& facts, const kb::Name& category) {
  int index = 0;
  for (const kb::frame& f : facts.all<kb::frame>()) {
    if (std::find(f.entries.begin(), f.entries.end(), category) != f.entries.end()) return index;
    ++index;
  }
  return index;
}

// The answer positions in the order the program asks the questions, as
// record_order does: every question of the item, each followed by the
// questions of the answer given.
void plan_answers(const kb::FactStore& facts, const kb::NameList& key, const PlannedItem& item,
                  std::deque<std::size_t>& plan, std::size_t& used) {
  if (key.size() != 2 && key.size() != 4) return;
  for (const kb::available& q : facts.all<kb::available>()) {
    if (q.path.size() != key.size() + 1 || !std::equal(key.begin(), key.end(), q.path.begin()) || q.items.empty())
      continue;
    const auto given = item.answers.find(q.path);
    if (given == item.answers.end()) {
      std::string choices;
      for (const kb::Name& a : q.items) choices += (choices.empty() ? "" : " | ") + order_text(q.path) + "," + a;
      throw ReplayProblem("ordering " + order_text(item.key) + " asks " + q.path.back() + ": give one of " + choices);
    }
    ++used;
    plan.push_back(
        static_cast<std::size_t>(std::find(q.items.begin(), q.items.end(), given->second) - q.items.begin()));
    kb::NameList answer = q.path;
    answer.push_back(given->second);
    plan_answers(facts, answer, item, plan, used);
  }
}

void load_fixed_files(console::Session& s) {
  std::string monitor = "color";
  if (s.con.file_exists("INSTALL.DBA")) {
    console::load_facts(s.con, s.facts, kb::Group::install_db, "INSTALL.DBA");
    if (const auto video = s.facts.first_fact<kb::video>()) monitor = video->monitor;
  }
  console::load_facts(s.con, s.facts, kb::Group::catalog_db, "MEDCASE.DBA");
  console::load_facts(s.con, s.facts, kb::Group::windows_db, "WINDOWS.DBA");
  console::load_facts(s.con, s.facts, kb::Group::windows_db, monitor + ".DBA");
  s.facts.set_single(kb::sound_effects{"off"});
}

std::vector<kb::NameList> order_keys(const kb::FactStore& facts) {
  std::vector<kb::NameList> keys;
  for (const kb::ordered& o : facts.all<kb::ordered>()) keys.push_back(o.key);
  return keys;
}

// Every rule whose test held: the order it added, or the order it found
// there already and moved.
void report_rules(console::Session& s, const FactFile& file, std::ostream& out) {
  out << "Orders the rules added or moved:\n";
  bool any = false;
  std::size_t index = 0;
  // As apply_rules does: each rule once, in file order.
  for (const kb::rule& r : s.facts.all<kb::rule>()) {
    const int line = file.line_of<kb::rule>(index++);
    const auto before = order_keys(s.facts);
    const auto implied = eval::apply_rule(s, r.kind, r.conditions, r.implied);
    if (!implied) continue;
    const bool moved = std::find(before.begin(), before.end(), implied->key) != before.end();
    out << "  " << file.name << ":" << line << ": " << r.kind << (moved ? " moves " : " adds ")
        << order_text(implied->key)
        << (moved ? implied->position == eval::Position::front ? " to the front" : " to the end" : "") << "\n";
    any = true;
  }
  if (!any) out << "  none\n";
}

// Lists every score fact and returns their sum, before a sum below 0 is
// given as 0.
int report_scores(const console::Session& s, const FactFile& file, std::ostream& out) {
  out << "Score facts:\n";
  std::size_t index = 0;
  bool started = false;
  int sum = 0;
  for (const kb::score& f : s.facts.all<kb::score>()) {
    const int line = file.line_of<kb::score>(index++);
    const bool ordered = caserun::is_ordered(s.facts, f.key);
    const int points = ordered ? f.if_ordered : f.if_not_ordered;
    std::string note = ordered ? "ordered" : "not ordered";
    if (f.key == kb::NameList{"start"} && !started) {
      started = true;
      sum += f.if_ordered;
      out << "  " << file.name << ":" << line << ": start gives the starting total " << f.if_ordered << "\n";
    }
    sum += points;
    out << "  " << file.name << ":" << line << ": " << order_text(f.key) << " (" << note << ") "
        << (points > 0 ? "+" : "") << points << "\n";
  }
  if (!started) out << "  no start fact: the total starts at 0\n";
  return sum;
}

// The printed page in PC characters, without carriage returns and the form
// feed; shown as glyphs with the rest of the report.
std::string printed_chart(const kb::FactStore& facts) {
  const std::string page = caserun::chart_page(facts);
  std::string text;
  for (char c : page)
    if (c != '\r' && c != '\f') text += c;
  return text;
}

// A word for the shell, quoted only when it needs it.
std::string as_argument(const std::string& text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ',' || c == '.' || c == '-' || c == '+';
  });
  return plain ? text : console::shell_quoted(text);
}

const kb::case_avail* catalogue_entry(const kb::FactStore& facts, int case_no) {
  for (const kb::case_avail& entry : facts.all<kb::case_avail>())
    if (entry.number == case_no) return &entry;
  return nullptr;
}

// Collects what is written and passes it on as glyphs (line feeds kept)
// when it goes: the reports quote names and texts of the case files.
class ShownAsGlyphs {
 public:
  explicit ShownAsGlyphs(std::ostream& to) : to_(to) {}
  ~ShownAsGlyphs() { to_ << base::cp437_lines_to_utf8(text_.str()); }
  ShownAsGlyphs(const ShownAsGlyphs&) = delete;
  ShownAsGlyphs& operator=(const ShownAsGlyphs&) = delete;
  std::ostream& stream() { return text_; }

 private:
  std::ostream& to_;
  std::ostringstream text_;
};

}  // namespace

int replay_part(const std::string& dir, int case_no, int part, const std::vector<std::string>& orders,
                std::ostream& shown_out, std::ostream& err) {
  ShownAsGlyphs out_glyphs(shown_out);
  std::ostream& out = out_glyphs.stream();
  ReplayPlatform platform(dir);
  console::Console con(platform);
  platform.con = &con;
  kb::FactStore facts;
  console::Session s{con, facts};
  try {
    load_fixed_files(s);
    const kb::case_avail* entry = catalogue_entry(facts, case_no);
    if (!entry || part < 1 || part > entry->parts)
      throw ReplayProblem("the catalogue has no case " + std::to_string(case_no) + " with a part " +
                          std::to_string(part));
    const std::string title = entry->title;
    facts.set_single(kb::prog_status{static_cast<kb::Int>(case_no), static_cast<kb::Int>(part), "newpart", 1});
    facts.set_single(kb::backtrack{1});

    // The pass, as the main loop runs it, with the orders given instead of
    // chosen from the menus.
    con.make_window(1, 7, 0, "", 0, 0, 25, 80);
    caserun::reset_chart(s);
    facts.assert_last(kb::t{{"advice", "case"}, "Move highlighting bar to case,"});
    facts.assert_last(kb::t{{"advice", "case"}, "     then press ENTER!"});
    caserun::load_case_part(s);
    const PartModel model = build_part_model(facts);
    std::vector<PlannedItem> items = plan_items(model, orders);
    std::stable_sort(items.begin(), items.end(), [&](const PlannedItem& a, const PlannedItem& b) {
      return frame_of(facts, a.key[0]) < frame_of(facts, b.key[0]);  // the frames come one after the other
    });

    platform.stage = ReplayPlatform::Stage::chart;
    caserun::show_presentation(s);
    caserun::add_chart_line(s, "ORDERS AND RESULTS:");
    platform.stage = ReplayPlatform::Stage::orders;
    for (const PlannedItem& item : items) {
      std::size_t used = 0;
      platform.answers.clear();
      plan_answers(facts, item.key, item, platform.answers, used);
      if (used != item.answers.size())
        throw ReplayProblem("some answers given for " + order_text(item.key) + " belong to questions it does not ask");
      caserun::record_order(s, {item.key[0]}, item.key[1]);
      if (!platform.answers.empty()) throw ReplayProblem("the program asked fewer questions than the replay expected");
    }
    caserun::add_text_to_chart(s, {"line"});
    platform.stage = ReplayPlatform::Stage::chart;

    Report ignored;
    const FactFile lines =
        read_fact_file(dir, "CASE" + caserun::file_number(case_no, part) + ".DBA", kb::Group::case_db, ignored);
    out << "Replay of case " << case_no << " part " << part << " (" << title << ")\n\n";
    eval::show_review_notice(s);
    report_rules(s, lines, out);
    eval::sort_orders(s);
    eval::chart_discussion_and_critique(s);
    const int sum = report_scores(s, lines, out);
    eval::score_part(s);
    const int total = facts.first_fact<kb::total_score>().value_or(kb::total_score{}).points;
    out << "\nTotal: " << total << " out of 100";
    if (sum != total) out << " (the points sum to " << sum << ")";
    out << ", rated " << eval::rate_score(s, total) << "\n\n";
    out << "The chart as printed:\n" << printed_chart(facts);
  } catch (const base::FatalError& e) {
    err << base::format_report(e) << "\n";  // shown as glyphs already
    return 2;
  } catch (const ReplayProblem& e) {
    err << "wardround-check: " << base::cp437_lines_to_utf8(e.what()) << "\n";
    return 2;
  } catch (const console::ScriptExhausted&) {
    err << "wardround-check: the replay fell out of step with the program\n";
    return 2;
  }
  return 0;
}

int print_best_orders(const std::string& dir, int case_no, int part, std::ostream& shown_out, std::ostream& err) {
  ShownAsGlyphs out_glyphs(shown_out);
  std::ostream& out = out_glyphs.stream();
  const auto named = load_named_part(dir, case_no, part, err);
  if (!named) return 2;
  const ScoreRange& range = named->part->range;
  out << "# best total " << (range.exact ? "" : "found ") << range.best << "\n";
  out << "wardround-check --replay " << case_no << " " << part;
  for (const kb::NameList& key : range.best_orders) out << " " << as_argument(order_text(key));
  out << "\n";
  return 0;
}

int print_part_impact(const std::string& dir, int case_no, int part, std::ostream& shown_out, std::ostream& err) {
  ShownAsGlyphs out_glyphs(shown_out);
  std::ostream& out = out_glyphs.stream();
  const auto named = load_named_part(dir, case_no, part, err);
  if (!named) return 2;
  print_impact(*named->part, part_impact(*named->part), out);
  return 0;
}

}  // namespace checker
