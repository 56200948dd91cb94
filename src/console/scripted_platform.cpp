#include "console/scripted_platform.h"

#include <algorithm>
#include <cctype>

namespace console {

namespace {
constexpr long long hundredths_per_day = 24LL * 360000;
// Polls without a key before a busy loop counts as a script that ran out.
constexpr int max_empty_polls = 100000;

bool same_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

void ScriptedPlatform::type(std::string_view chars) {
  for (char ch : chars) keys_.push_back(ScriptedKey{std::string(1, ch)});
}

void ScriptedPlatform::press(const Key& key) { press_codes(codes_of_key(key)); }

void ScriptedPlatform::press(std::initializer_list<Key> keys) {
  for (const Key& key : keys) press(key);
}

void ScriptedPlatform::press_codes(std::string_view codes) {
  // One key: a character, or 0 followed by its second code.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::size_t length = (codes[i] == '\0' && i + 1 < codes.size()) ? 2 : 1;
    keys_.push_back(ScriptedKey{std::string(codes.substr(i, length))});
    i += length - 1;
  }
}

void ScriptedPlatform::type_ahead(const Key& key) { keys_.push_back(ScriptedKey{codes_of_key(key), true}); }

void ScriptedPlatform::set_time(int hours, int minutes, int seconds, int hundredths) {
  now_ = ((hours * 60LL + minutes) * 60 + seconds) * 100 + hundredths;
}

void ScriptedPlatform::present(const ScreenCells& cells) {
  ++presents;
  screen = cells;
  if (on_present) on_present(cells, now_);
}

std::optional<std::uint8_t> ScriptedPlatform::next_code(bool wait) {
  if (keys_.empty()) {
    if (wait || ++empty_polls_ > max_empty_polls) {
      if (hang_up_when_keys_run_out) throw ProgramExit{128 + 1};  // as SIGHUP ends the terminal program
      throw ScriptExhausted();
    }
    return std::nullopt;
  }
  ScriptedKey& key = keys_.front();
  if (!wait && !key.typed && ++empty_polls_ < 2) return std::nullopt;  // a lone poll (flush_keys) misses it
  if (!key.typed) prompts.push_back(screen);
  empty_polls_ = 0;
  key.typed = true;  // the rest of a two-code key follows at once
  const auto code = static_cast<std::uint8_t>(key.codes.front());
  key.codes.erase(0, 1);
  if (key.codes.empty()) keys_.pop_front();
  return code;
}

std::int64_t ScriptedPlatform::calendar_seconds() {
  constexpr std::int64_t day = 1767571200;  // 2026-01-05T00:00:00Z
  return day + now_ / 100;
}

TimeOfDay ScriptedPlatform::time_of_day() {
  const long long t = now_ % hundredths_per_day;
  return TimeOfDay{static_cast<int>(t / 360000), static_cast<int>(t / 6000 % 60), static_cast<int>(t / 100 % 60),
                   static_cast<int>(t % 100)};
}

void ScriptedPlatform::sleep_hundredths(int hundredths) { now_ += std::max(1, hundredths); }

void ScriptedPlatform::tone(int frequency, int hundredths) {
  tones.push_back(ToneRecord{frequency, hundredths});
  if (on_tone) on_tone(frequency, hundredths);
  now_ += hundredths;
}

const std::string* ScriptedPlatform::find_file(const std::string& name) const {
  if (auto it = files.find(name); it != files.end()) return &it->second;
  for (const auto& [stored, data] : files)
    if (same_ignoring_case(stored, name)) return &data;
  return nullptr;
}

bool ScriptedPlatform::file_exists(const std::string& name) { return find_file(name) != nullptr; }

bool ScriptedPlatform::entry_exists(const std::string& name) {
  return file_exists(name) || unreadable_files.count(name) > 0;
}

ReadResult ScriptedPlatform::read_file(const std::string& name, std::string& data, std::string& error) {
  if (const auto it = unreadable_files.find(name); it != unreadable_files.end()) {
    error = it->second;
    return ReadResult::cannot_open;
  }
  const std::string* stored = find_file(name);
  if (!stored) {
    error = "no such file";
    return ReadResult::cannot_open;
  }
  if (read_fault != ReadResult::ok) {
    error = "injected input/output error";
    return read_fault;
  }
  data = *stored;
  return ReadResult::ok;
}

ReadResult ScriptedPlatform::read_file_pieces(const std::string& name, const TakePiece& take, std::string& error) {
  std::string data;
  const ReadResult result = read_file(name, data, error);
  if (result != ReadResult::ok) return result;
  const std::string_view all = data;
  for (std::size_t at = 0; at < all.size(); at += read_piece_size)
    if (!take(all.substr(at, read_piece_size))) break;
  return result;
}

WriteResult ScriptedPlatform::write_file(const std::string& name, const std::string& data, std::string& error) {
  if (write_fault != WriteResult::ok) {
    error = "injected failure";
    return write_fault;
  }
  files[name] = data;
  return WriteResult::ok;
}

bool ScriptedPlatform::print(const std::string& bytes, std::string& error) {
  if (!print_fault.empty()) {
    error = print_fault;
    return false;
  }
  printouts.push_back(bytes);
  return true;
}

bool ScriptedPlatform::program_exists(const std::string& name) {
  return std::any_of(programs.begin(), programs.end(),
                     [&](const std::string& p) { return same_ignoring_case(p, name); });
}

int ScriptedPlatform::run_command(const std::string& command) {
  commands.push_back(command);
  return command_status;
}

std::string row_text(const ScreenCells& cells, int row, int col, int length) {
  std::string text;
  for (int c = col; c < col + length && c < screen_cols; ++c)
    text += static_cast<char>(cells[row * screen_cols + c].ch);
  return text;
}

int attr_at(const ScreenCells& cells, int row, int col) { return cells[row * screen_cols + col].attr; }
int char_at(const ScreenCells& cells, int row, int col) { return cells[row * screen_cols + col].ch; }

}  // namespace console
