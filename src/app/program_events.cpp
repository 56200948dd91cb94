#include "app/program_events.h"

#include <nlohmann/json.hpp>

#include "base/cp437.h"
#include "console/named_windows.h"
#include "eval/score_display.h"

namespace app {

namespace {

using nlohmann::json;

void emit(console::Session& s, const char* kind, const json& fields) {
  if (!s.con.reports_events()) return;
  // Names come from case files: a byte that is not UTF-8 becomes U+FFFD
  // rather than stopping the part.
  s.con.program_event(kind, fields.dump(-1, ' ', false, json::error_handler_t::replace));
}

json order_fields(console::Session& s, const kb::NameList& key) {
  return {{"key", utf8_names(key)}, {"text", order_text(s.facts, key)}};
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
  emit(s, "result", order_fields(s, key));
}

void ProgramEvents::advice_shown(console::Session& s, const kb::NameList& key) {
  if (recorder_) recorder_->advice_shown(s, key);
}

void ProgramEvents::part_scored(console::Session& s) {
  if (recorder_) recorder_->part_scored(s);
}

void ProgramEvents::score_shown(console::Session& s) {
  if (recorder_) recorder_->score_shown(s);
  const auto total = s.facts.first_fact<kb::total_score>();
  if (!total) return;
  emit(s, "score", {{"score", total->points}, {"rating", eval::rating_of(total->points)}});
}

void ProgramEvents::critique_shown(console::Session& s) {
  if (recorder_) recorder_->critique_shown(s);
  emit(s, "critique", json::object());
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
