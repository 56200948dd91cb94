#include "app/program_events.h"

#include <nlohmann/json.hpp>

#include "base/cp437.h"
#include "caserun/text_store.h"
#include "console/named_windows.h"
#include "console/utilities.h"
#include "eval/score_display.h"

namespace app {

namespace {

using nlohmann::json;

// Names come from case files: a byte that is not UTF-8 becomes U+FFFD
// rather than stopping the part.
std::string text_of(const json& fields) { return fields.dump(-1, ' ', false, json::error_handler_t::replace); }

void emit(console::Session& s, const char* kind, const json& fields) {
  if (!s.con.reports_events()) return;
  s.con.program_event(kind, text_of(fields));
}

json order_fields(console::Session& s, const kb::NameList& key) {
  return {{"key", utf8_names(key)}, {"text", order_text(s.facts, key)}};
}

// Screen texts (code page 437) as a bounded list of UTF-8 lines; "cut"
// is set in `fields` when some were left out or shortened.
template <class Lines>
json listed(const Lines& lines, json& fields) {
  json list = json::array();
  for (const auto& line : lines) {
    if (list.size() == ProgramEvents::most_listed) {
      fields["cut"] = true;
      break;
    }
    std::string_view text(line);
    if (text.size() > ProgramEvents::most_line_bytes) {
      text = text.substr(0, ProgramEvents::most_line_bytes);
      fields["cut"] = true;
    }
    list.push_back(base::cp437_to_utf8(text));
  }
  return list;
}

const char* menu_kind(console::MenuView::Kind kind) {
  switch (kind) {
    case console::MenuView::Kind::cases: return "cases";
    case console::MenuView::Kind::question: return "question";
    case console::MenuView::Kind::items: return "items";
    case console::MenuView::Kind::choice: break;
  }
  return "choice";
}

// The chart's lines from the one equal to `heading` to the end.
std::vector<std::string> chart_from(const kb::FactStore& facts, std::string_view heading) {
  std::vector<std::string> lines;
  for (const kb::chart& line : facts.all<kb::chart>()) {
    if (lines.empty() && line.text != heading) continue;
    lines.emplace_back(line.text.view());
  }
  return lines;
}

const char* how_text(console::PartEnd how) {
  switch (how) {
    case console::PartEnd::finished: return "finished";
    case console::PartEnd::repeated: return "repeated";
    case console::PartEnd::abandoned: break;
  }
  return "abandoned";
}

}  // namespace

void ProgramEvents::part_started(console::Session& s) {
  if (recorder_) recorder_->part_started(s);
  in_part_ = true;
  shown_.clear();
  if (!s.con.reports_events()) return;
  json fields{{"attempt", recorder_ ? recorder_->attempt() : std::string()}};
  if (const auto status = s.facts.first_fact<kb::prog_status>()) {
    fields["case"] = status->case_no;
    fields["part"] = status->part;
    fields["title"] = base::cp437_text_to_utf8(console::case_title(s.facts, status->case_no));
    std::string part = "part " + std::to_string(status->part);
    if (const auto entry =
            s.facts.first_fact<kb::case_avail>([&](const kb::case_avail& c) { return c.number == status->case_no; });
        entry && entry->parts >= status->part)
      part += " of " + std::to_string(entry->parts);
    fields["part_text"] = part;
  }
  emit(s, "part_start", fields);
}

void ProgramEvents::order_given(console::Session& s, const kb::NameList& key) {
  if (recorder_) recorder_->order_given(s, key);
  emit(s, "order", order_fields(s, key));
}

void ProgramEvents::result_shown(console::Session& s, const kb::NameList& key) {
  if (recorder_) recorder_->result_shown(s, key);
  shown_.clear();
  if (!s.con.reports_events()) return;
  json fields = order_fields(s, key);
  fields["lines"] = listed(caserun::text_lines(s.facts, console::append_lists({"result"}, key)), fields);
  emit(s, "result", fields);
}

void ProgramEvents::advice_shown(console::Session& s, const kb::NameList& key) {
  if (recorder_) recorder_->advice_shown(s, key);
}

void ProgramEvents::part_scored(console::Session& s) {
  if (recorder_) recorder_->part_scored(s);
}

void ProgramEvents::score_shown(console::Session& s, const std::string& comment) {
  if (recorder_) recorder_->score_shown(s, comment);
  shown_.clear();
  const auto total = s.facts.first_fact<kb::total_score>();
  if (!total) return;
  emit(s, "score",
       {{"score", total->points},
        {"rating", eval::rating_of(total->points)},
        {"comment", base::cp437_to_utf8(comment.substr(0, most_line_bytes))}});
}

void ProgramEvents::critique_shown(console::Session& s) {
  if (recorder_) recorder_->critique_shown(s);
  shown_.clear();
  if (!s.con.reports_events()) return;
  json fields = json::object();
  fields["lines"] = listed(chart_from(s.facts, "CASE DISCUSSION:"), fields);
  emit(s, "critique", fields);
}

void ProgramEvents::menu_waits(console::Session& s, const console::MenuView& view) {
  if (!s.con.reports_events()) return;
  json fields{{"kind", menu_kind(view.kind)}, {"title", base::cp437_to_utf8(view.title)}};
  fields["entries"] = listed(view.entries, fields);
  if (view.kind == console::MenuView::Kind::items) fields["ordered"] = view.ordered;
  const std::string menu = "menu;" + text_of(fields);
  const int highlighted = view.highlighted;
  if (menu == shown_) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    const std::size_t at = static_cast<std::size_t>(highlighted - 1);
    emit(s, "highlight",
         {{"highlighted", highlighted},
          {"entry", at < fields["entries"].size() ? fields["entries"][at] : json(std::string())}});
    return;
  }
  shown_ = menu;
  highlighted_ = highlighted;
  fields["highlighted"] = highlighted;
  emit(s, "menu", fields);
}

void ProgramEvents::chart_waits(console::Session& s) {
  if (!s.con.reports_events()) return;
  const auto at = s.facts.first_fact<kb::chart_posn>();
  if (!at) return;
  std::vector<std::string> lines;
  for (const kb::chart& line : s.facts.all<kb::chart>())
    if (line.number >= at->top && line.number <= at->bottom) lines.emplace_back(line.text.view());
  json fields{{"first", at->top}, {"last", at->bottom}, {"count", at->count}};
  fields["lines"] = listed(lines, fields);
  const std::string chart = "chart;" + text_of(fields);
  if (chart == shown_) return;
  shown_ = chart;
  emit(s, "chart", fields);
}

void ProgramEvents::advice_text_shown(console::Session& s, const std::vector<std::string>& lines) {
  shown_.clear();
  if (!s.con.reports_events()) return;
  json fields = json::object();
  fields["lines"] = listed(lines, fields);
  emit(s, "advice", fields);
}

void ProgramEvents::notice_shown(console::Session& s, const std::vector<std::string>& lines) {
  shown_.clear();
  if (!s.con.reports_events()) return;
  json fields = json::object();
  fields["lines"] = listed(lines, fields);
  emit(s, "notice", fields);
}

void ProgramEvents::question_shown(console::Session& s, const std::string& text,
                                   const std::vector<std::string>& answers) {
  shown_.clear();
  if (!s.con.reports_events()) return;
  json fields{{"text", base::cp437_to_utf8(text)}};
  fields["answers"] = listed(answers, fields);
  emit(s, "question", fields);
}

void ProgramEvents::pause_shown(console::Session& s, const std::vector<std::string>& words, int seconds) {
  shown_.clear();
  if (!s.con.reports_events()) return;
  json fields{{"seconds", seconds}};
  fields["lines"] = listed(words, fields);
  emit(s, "pause", fields);
}

void ProgramEvents::pause_ended(console::Session& s) {
  shown_.clear();
  emit(s, "pause_end", json::object());
}

void ProgramEvents::part_ended(console::Session& s, console::PartEnd how) {
  if (recorder_) recorder_->part_ended(s, how);
  if (!in_part_) return;
  in_part_ = false;
  emit(s, "part_end", {{"how", how_text(how)}});
}

void ProgramEvents::program_ending(console::Session& s) {
  // The records first: the terminal may be gone already.
  if (recorder_) recorder_->program_ending(s);
  if (!in_part_) return;
  in_part_ = false;
  try {
    emit(s, "part_end", {{"how", "program_ended"}});
  } catch (const console::ProgramExit&) {
    // Nobody is reading any more.
  }
}

}  // namespace app
