#include "app/play_recorder.h"

#include <algorithm>

#include "base/cp437.h"
#include "console/failure_notice.h"
#include "console/named_windows.h"
#include "console/utilities.h"
#include "eval/score_display.h"
#include "kb/charset.h"
#include "records/attempt_name.h"
#include "records/play_json.h"
#include "records/time_text.h"

namespace app {

// Names and texts are kept in the PC character set; the records hold UTF-8.
std::vector<std::string> utf8_names(const kb::NameList& key) {
  std::vector<std::string> names;
  for (const auto& name : key) names.push_back(base::cp437_text_to_utf8(name));
  return names;
}

// A key is [category, item] or [category, item, question, answer, ...].
std::string order_text(const kb::FactStore& facts, const kb::NameList& key) {
  if (key.size() < 2)
    return key.empty() ? std::string() : base::cp437_text_to_utf8(console::display_text(facts, key.back()));
  std::string text = base::cp437_text_to_utf8(console::display_text(facts, key[1]));
  for (std::size_t answer = 3; answer < key.size(); answer += 2)
    text += (answer == 3 ? ": " : ", ") + base::cp437_text_to_utf8(console::display_text(facts, key[answer]));
  return text;
}

std::string advice_text(const kb::FactStore& facts, const kb::NameList& key) {
  if (key == kb::NameList{"chart"}) return "the chart";
  return order_text(facts, key);
}

namespace {

// The first wait after a failed write, and the longest.
constexpr std::int64_t first_retry_seconds = 5;
constexpr std::int64_t longest_retry_seconds = 300;

// Every order the part offers: each item of each category menu (not the
// menu's last two entries, the chart and the way back), and each answer of
// each question of an item or of an answer.
std::vector<records::OrderRecord> offered_orders(const kb::FactStore& facts) {
  std::vector<records::OrderRecord> offered;
  for (const auto& menu : facts.all<kb::available>()) {
    const bool category = menu.path.size() == 1, question = menu.path.size() == 3 || menu.path.size() == 5;
    if (!category && !question) continue;
    const std::size_t choices = category ? (menu.items.size() >= 2 ? menu.items.size() - 2 : 0) : menu.items.size();
    for (std::size_t i = 0; i < choices; ++i) {
      kb::NameList key = menu.path;
      key.push_back(menu.items[i]);
      offered.push_back({utf8_names(key), order_text(facts, key), {}, false});
    }
  }
  return offered;
}

records::Outcome outcome_of(console::PartEnd how) {
  switch (how) {
    case console::PartEnd::finished: return records::Outcome::finished;
    case console::PartEnd::repeated: return records::Outcome::repeated;
    case console::PartEnd::abandoned: break;
  }
  return records::Outcome::abandoned;
}

}  // namespace

PlayRecorder::PlayRecorder(StoreOpener open, std::string learner, std::string case_set)
    : open_(std::move(open)), learner_(std::move(learner)), case_set_(std::move(case_set)) {}

std::string PlayRecorder::now(console::Session& s) const {
  return records::utc_time_text(s.con.get_calendar_seconds());
}

void PlayRecorder::part_started(console::Session& s) {
  play_.reset();
  scored_ = false;
  given_.clear();
  advice_.clear();
  read_unsaved_file(s);
  const auto status = s.facts.first_fact<kb::prog_status>();
  if (!status) return;
  records::Play play;
  play.attempt = records::new_attempt_name();
  // The part as the learner sees it: "part 1 of 3" of the catalogue's entry.
  std::string part = "part " + std::to_string(status->part);
  if (const auto entry =
          s.facts.first_fact<kb::case_avail>([&](const kb::case_avail& c) { return c.number == status->case_no; });
      entry && entry->parts >= status->part)
    part += " of " + std::to_string(entry->parts);
  play.start = {learner_,     status->case_no,
                status->part, base::cp437_text_to_utf8(console::case_title(s.facts, status->case_no)),
                part,         now(s)};
  play.case_set = case_set_;
  play.offered = offered_orders(s.facts);
  play_ = std::move(play);
  save(s);
}

void PlayRecorder::order_given(console::Session& s, const kb::NameList& key) {
  if (!play_) return;
  given_.emplace_back(key, now(s));
  if (scored_) return;
  // Written as it is given, so the records (and whoever reads them as the
  // class plays) have each order at once; the part has not ended.
  play_->end = play_end(s, console::PartEnd::abandoned, false);
  play_->end.ended_at.clear();
  play_->end.outcome = records::Outcome::program_ended;
  save(s);
}

void PlayRecorder::advice_shown(console::Session& s, const kb::NameList& key) {
  if (play_) advice_.push_back({utf8_names(key), advice_text(s.facts, key), now(s)});
}

void PlayRecorder::part_scored(console::Session& s) {
  if (!play_) return;
  play_->end = play_end(s, console::PartEnd::finished, true);
  play_->end.outcome = records::Outcome::program_ended;  // until the learner chooses what comes next
  scored_ = true;
  save(s);
}

records::PlayEnd PlayRecorder::play_end(console::Session& s, console::PartEnd how, bool scored) const {
  records::PlayEnd end;
  end.ended_at = now(s);
  end.outcome = outcome_of(how);
  if (scored) {
    if (const auto total = s.facts.first_fact<kb::total_score>()) {
      end.score = total->points;
      end.rating = eval::rating_of(total->points);
    }
  }
  // The orders in list order; one the learner did not give was added by a rule.
  std::vector<bool> matched(given_.size(), false);
  for (const auto& order : s.facts.all<kb::ordered>()) {
    records::OrderRecord record{utf8_names(order.key), order_text(s.facts, order.key), {}, true};
    for (std::size_t i = 0; i < given_.size(); ++i)
      if (!matched[i] && given_[i].first == order.key) {
        matched[i] = true;
        record.given_at = given_[i].second;
        record.implied = false;
        break;
      }
    end.orders.push_back(std::move(record));
  }
  end.advice = advice_;
  for (const auto& line : s.facts.all<kb::chart>()) end.chart += base::cp437_text_to_utf8(line.text) + "\n";
  return end;
}

void PlayRecorder::part_ended(console::Session& s, console::PartEnd how) {
  if (!play_) return;
  if (scored_ && how != console::PartEnd::abandoned) {
    // The result is written already, with the time it was given: only how
    // the part ended is added.
    play_->end.outcome = outcome_of(how);
    play_->end.advice = advice_;  // and the advice read since
  } else {
    play_->end = play_end(s, how, false);
  }
  save(s);
  play_.reset();
  scored_ = false;
}

void PlayRecorder::program_ending(console::Session& s) {
  if (play_ && !scored_) {
    // Cut short: the orders and the chart so far, "program ended".
    play_->end = play_end(s, console::PartEnd::abandoned, false);
    play_->end.outcome = records::Outcome::program_ended;
  } else if (play_ && play_->end.ended_at.empty()) {
    play_->end.ended_at = now(s);
  }
  if (play_) play_->end.advice = advice_;  // with the advice read after the score
  if (play_) keep(*play_);
  play_.reset();
  if (unsaved_.empty() && !unsaved_file_written_) return;
  // The file first: the database may not answer before the program is
  // stopped for good.
  const bool kept = unsaved_.empty() || s.con.try_write_file(unsaved_records_file, records::plays_to_json(unsaved_));
  if (save(s, true) && kept) s.con.try_write_file(unsaved_records_file, "");
}

void PlayRecorder::keep(const records::Play& play) {
  const auto same = std::find_if(unsaved_.begin(), unsaved_.end(),
                                 [&](const records::Play& kept) { return kept.attempt == play.attempt; });
  if (same != unsaved_.end())
    *same = play;
  else
    unsaved_.push_back(play);
}

bool PlayRecorder::save(console::Session& s, bool now_or_never) {
  const bool ending = now_or_never;
  if (play_) keep(*play_);
  if (unsaved_.empty()) return true;
  const std::int64_t time = s.con.get_calendar_seconds();
  if (!now_or_never && failures_ > 0 && time < retry_at_) return false;
  std::string error = "the record database cannot be opened";
  auto store = open_ ? open_(error) : nullptr;
  bool written = store != nullptr;
  if (store) {
    std::erase_if(unsaved_,
                  [&](const records::Play& play) { return written && (written = store->save_play(play, error)); });
  }
  if (written && unsaved_.empty()) {
    failures_ = 0;
    if (play_) play_->offered.clear();  // kept per part: written once an attempt
    if (unsaved_file_written_ && !ending) unsaved_file_written_ = !s.con.try_write_file(unsaved_records_file, "");
    return true;
  }
  ++failures_;
  const int doublings = std::min(failures_ - 1, 6);
  retry_at_ = time + std::min(longest_retry_seconds, first_retry_seconds << doublings);
  if (!ending) report_failure(s, error);
  return false;
}

void PlayRecorder::read_unsaved_file(console::Session& s) {
  if (unsaved_file_read_) return;
  unsaved_file_read_ = true;
  std::string text;
  if (!s.con.file_exists(unsaved_records_file) || !s.con.try_read_file(unsaved_records_file, text) || text.empty())
    return;
  // A file that cannot be read as records is left as it is, for a person.
  const auto plays = records::plays_from_json(text);
  if (!plays) return;
  for (const auto& play : *plays) keep(play);
  unsaved_file_written_ = true;  // emptied once they are written
}

void PlayRecorder::report_failure(console::Session& s, const std::string& cause) {
  if (failure_shown_) return;  // once a run: the learner has been told
  failure_shown_ = true;
  console::show_failure_notice(
      s, "This part is not being recorded:",
      kb::to_pc_charset(std::string_view(cause.empty() ? "the record database failed" : cause)));
}

}  // namespace app
