// A platform for tests and for playing a part without a terminal: keys come
// from a script, the clock is virtual, and the screen, tones, printouts and
// commands are captured. A script that runs out of keys ends the run with
// ScriptExhausted instead of waiting.
//
// Scripted keys are typed when the program waits for them: a key wait takes
// the next one, and so does a loop that keeps polling, but the single poll
// of flush_keys does not see it. Keys given to type_ahead were typed before
// the program asked (during a delay), so flush_keys drops them.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/key.h"
#include "console/platform.h"

namespace console {

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the key script ran out while the program waited for a key") {}
};

struct ToneRecord {
  int frequency = 0;
  int hundredths = 0;
};

class ScriptedPlatform : public Platform {
 public:
  // Keys: characters as typed, or key values.
  void type(std::string_view chars);
  void press(const Key& key);
  void press(std::initializer_list<Key> keys);
  void press_codes(std::string_view codes);
  void type_ahead(const Key& key);
  bool keys_left() const { return !keys_.empty(); }

  // Virtual clock, counted in hundredths of a second since midnight.
  void set_time(int hours, int minutes, int seconds, int hundredths);
  long long now() const { return now_; }

  // Files of the virtual current directory.
  std::map<std::string, std::string> files;
  // Files that are there but cannot be read: name -> the cause given.
  std::map<std::string, std::string> unreadable_files;
  // Injected faults: a write fails like this (ok: writes succeed).
  WriteResult write_fault = WriteResult::ok;
  ReadResult read_fault = ReadResult::ok;
  // read_file_pieces hands files over in pieces of this size: small and
  // odd, so that lines are split across pieces everywhere.
  std::size_t read_piece_size = 61;
  std::string print_fault;  // non-empty: printing fails with this cause
  // When the keys run out, the program is ended as a hang-up ends it on a
  // terminal (a signed-out or idle learner, a stopping server).
  bool hang_up_when_keys_run_out = false;

  std::vector<std::string> printouts;
  std::vector<std::string> commands;
  int command_status = 0;
  // Executable programs of the directory (any letter case matches), and
  // whether commands may run at all.
  std::set<std::string> programs;
  bool commands_allowed = true;
  std::string arguments;
  std::vector<ToneRecord> tones;
  // Program events, passed on only when asked for: kind and text, with
  // the frame presented last before each.
  bool events_wanted = false;
  struct EventRecord {
    std::string kind, json;
    ScreenCells screen;
  };
  std::vector<EventRecord> events;
  // Called with every tone as it is given (frequency, hundredths).
  std::function<void(int, int)> on_tone;
  int presents = 0;
  ScreenCells screen{};  // the last frame presented
  // Called with every frame presented and the virtual time it was shown.
  std::function<void(const ScreenCells&, long long now)> on_present;
  // The frame shown at each key wait, in order.
  std::vector<ScreenCells> prompts;

  void present(const ScreenCells& cells) override;
  std::optional<std::uint8_t> next_code(bool wait) override;
  TimeOfDay time_of_day() override;
  // The virtual clock's day is 2026-01-05.
  std::int64_t calendar_seconds() override;
  void sleep_hundredths(int hundredths) override;
  void tone(int frequency, int hundredths) override;
  bool file_exists(const std::string& name) override;
  bool entry_exists(const std::string& name) override;
  ReadResult read_file(const std::string& name, std::string& data, std::string& error) override;
  ReadResult read_file_pieces(const std::string& name, const TakePiece& take, std::string& error) override;
  WriteResult write_file(const std::string& name, const std::string& data, std::string& error) override;
  bool print(const std::string& bytes, std::string& error) override;
  bool program_exists(const std::string& name) override;
  bool runs_commands() override { return commands_allowed; }
  int run_command(const std::string& command) override;
  std::string command_line() override { return arguments; }
  bool reports_events() override { return events_wanted; }
  void program_event(std::string_view kind, std::string_view json) override {
    events.push_back({std::string(kind), std::string(json), screen});
  }

 private:
  const std::string* find_file(const std::string& name) const;
  struct ScriptedKey {
    std::string codes;
    bool typed = false;  // visible to polls
  };
  std::deque<ScriptedKey> keys_;
  long long now_ = 12 * 360000;  // noon
  int empty_polls_ = 0;
};

// Screen inspection helpers for tests.
std::string row_text(const ScreenCells& cells, int row, int col = 0, int length = screen_cols);
int attr_at(const ScreenCells& cells, int row, int col);
int char_at(const ScreenCells& cells, int row, int col);

}  // namespace console
