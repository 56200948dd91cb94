#include "console/console.h"

#include <algorithm>
#include <cmath>

#include "base/fatal_error.h"
#include "base/numbers.h"

namespace console {

namespace {

constexpr std::uint8_t box_top_left = 0xDA, box_top_right = 0xBF, box_bottom_left = 0xC0, box_bottom_right = 0xD9,
                       box_horizontal = 0xC4, box_vertical = 0xB3;

[[noreturn]] void fail(int code, const std::string& cause) { throw base::FatalError(code, cause); }

std::string describe(int row, int col, int length) {
  return "(" + std::to_string(row) + ", " + std::to_string(col) + ") length " + std::to_string(length);
}

}  // namespace

// ---- window stack --------------------------------------------------------

int Console::find_newest(int number) const {
  int found = -1;
  for (int i = 0; i < static_cast<int>(windows_.size()); ++i)
    if (windows_[i].info.number == number && (found < 0 || windows_[i].serial > windows_[found].serial)) found = i;
  return found;
}

Console::Window& Console::current() {
  for (auto& window : windows_)
    if (window.serial == current_serial_) return window;
  fail(base::err_no_window, "no window is open");
}

const Console::Window& Console::current() const { return const_cast<Console*>(this)->current(); }

void Console::make_window(int number, int text_attr, int frame_attr, std::string_view title, int row, int col,
                          int height, int width) {
  if (number < 1 || number > 127)
    fail(base::err_window_number, "window number " + std::to_string(number) + " is not 1 to 127");
  if (static_cast<int>(windows_.size()) >= max_windows) fail(base::err_too_many_windows, "more than 32 windows open");
  if (row < 0 || col < 0 || height < 0 || width < 0 || row + height > screen_rows || col + width > screen_cols)
    fail(base::err_window_outside, "window " + std::to_string(number) + " at (" + std::to_string(row) + ", " +
                                       std::to_string(col) + ") size " + std::to_string(height) + "x" +
                                       std::to_string(width) + " does not fit the screen");
  const int minimum = (frame_attr & 0xFF) ? 3 : 1;
  if (height < minimum || width < minimum)
    fail(base::err_window_too_small, "window " + std::to_string(number) + " is too small");

  Window window;
  window.info = WindowInfo{number, text_attr & 0xFF, frame_attr & 0xFF, std::string(title), row, col, height, width};
  window.serial = next_serial_++;
  window.previous = current_serial_ ? current().info.number : 0;
  window.cells.assign(height * width, Cell{' ', static_cast<std::uint8_t>(text_attr)});
  if (window.info.frame_attr) draw_frame(window);
  windows_.push_back(std::move(window));
  current_serial_ = windows_.back().serial;
  dirty_ = true;
}

void Console::draw_frame(Window& window) {
  const int h = window.info.height, w = window.info.width;
  const auto attr = static_cast<std::uint8_t>(window.info.frame_attr);
  auto at = [&](int r, int c) -> Cell& { return window.cells[r * w + c]; };
  for (int c = 0; c < w; ++c) at(0, c) = at(h - 1, c) = Cell{box_horizontal, attr};
  for (int r = 0; r < h; ++r) at(r, 0) = at(r, w - 1) = Cell{box_vertical, attr};
  at(0, 0) = Cell{box_top_left, attr};
  at(0, w - 1) = Cell{box_top_right, attr};
  at(h - 1, 0) = Cell{box_bottom_left, attr};
  at(h - 1, w - 1) = Cell{box_bottom_right, attr};

  std::string title = window.info.title.substr(0, std::max(0, w - 2));
  for (char& ch : title) {
    if (ch == '\t') ch = 16;
    if (ch == '\n') ch = 17;
  }
  const int start = 1 + (w - 1 - static_cast<int>(title.size())) / 2;
  for (int i = 0; i < static_cast<int>(title.size()) && start + i < w - 1; ++i)
    at(0, start + i).ch = static_cast<std::uint8_t>(title[i]);
}

void Console::make_current_after_removal(int previous_number) {
  int index = find_newest(previous_number);
  if (index < 0 && !windows_.empty())
    index = static_cast<int>(std::max_element(windows_.begin(), windows_.end(),
                                              [](const Window& a, const Window& b) { return a.serial < b.serial; }) -
                             windows_.begin());
  current_serial_ = index < 0 ? 0 : windows_[index].serial;
}

void Console::remove_window() {
  const Window& window = current();
  const int previous = window.previous;
  const long serial = window.serial;
  std::erase_if(windows_, [&](const Window& w) { return w.serial == serial; });
  make_current_after_removal(previous);
  dirty_ = true;
}

void Console::remove_window_by_number(int number, int /*refresh*/) {
  const int index = find_newest(number);
  if (index < 0) fail(base::err_window_not_open, "window " + std::to_string(number) + " is not open");
  const bool was_current = windows_[index].serial == current_serial_;
  const int previous = windows_[index].previous;
  windows_.erase(windows_.begin() + index);
  if (was_current) make_current_after_removal(previous);
  dirty_ = true;
}

void Console::remove_windows_above_base() {
  long base = 0;
  for (const Window& window : windows_)
    if (window.info.number == 1 && (!base || window.serial < base)) base = window.serial;
  if (!base) fail(base::err_no_window, "the base window is not open");
  std::erase_if(windows_, [&](const Window& w) { return w.serial != base; });
  current_serial_ = base;
  dirty_ = true;
}

void Console::select_window(int number) {
  const int index = find_newest(number);
  if (index < 0) fail(base::err_window_not_open, "window " + std::to_string(number) + " is not open");
  if (windows_[index].serial == current_serial_) return;
  Window window = std::move(windows_[index]);
  windows_.erase(windows_.begin() + index);
  windows_.push_back(std::move(window));
  current_serial_ = windows_.back().serial;
  dirty_ = true;
}

int Console::current_window() const { return current_serial_ ? current().info.number : 0; }

bool Console::window_open(int number) const { return find_newest(number) >= 0; }

WindowInfo Console::window_info() const { return current().info; }
int Console::inner_height() const { return current().inner_height(); }
int Console::inner_width() const { return current().inner_width(); }

// ---- output into the current window --------------------------------------

void Console::check_position(const Window& window, int row, int col, int length) const {
  if (row < 0 || col < 0 || length < 0 || row >= window.inner_height() || col >= window.inner_width() ||
      col + length > window.inner_width())
    fail(base::err_position,
         "position " + describe(row, col, length) + " is outside window " + std::to_string(window.info.number));
}

void Console::clear_window() {
  Window& window = current();
  for (int r = 0; r < window.inner_height(); ++r)
    for (int c = 0; c < window.inner_width(); ++c)
      window.inner_cell(r, c) = Cell{' ', static_cast<std::uint8_t>(window.info.text_attr)};
  window.cursor_row = window.cursor_col = 0;
  dirty_ = true;
}

void Console::set_cursor(int row, int col) {
  Window& window = current();
  check_position(window, row, col, 0);
  window.cursor_row = row;
  window.cursor_col = col;
}

std::pair<int, int> Console::get_cursor() const { return {current().cursor_row, current().cursor_col}; }

void Console::set_text_attr(int attr) { current().info.text_attr = attr & 0xFF; }

void Console::put_screen_char(std::uint8_t ch) {
  Window& window = current();
  const int width = window.inner_width(), height = window.inner_height();
  auto next_row = [&] {
    window.cursor_col = 0;
    if (window.cursor_row + 1 < height) {
      ++window.cursor_row;
    } else {
      scroll_window(1, 0);
    }
  };
  switch (ch) {
    case '\r': return;
    case '\n': next_row(); return;
    case '\t': {
      const int blanks = std::min(width, (window.cursor_col / 8 + 1) * 8) - window.cursor_col;
      for (int i = 0; i < blanks; ++i) put_screen_char(' ');
      return;
    }
    default: break;
  }
  window.inner_cell(window.cursor_row, window.cursor_col) = Cell{ch, static_cast<std::uint8_t>(window.info.text_attr)};
  ++window.cursor_col;
  if (window.cursor_col >= width) next_row();
  dirty_ = true;
}

void Console::write_text(std::string_view text) {
  if (output_ == Slot::printer) {
    printer_buffer_.append(text);
    return;
  }
  for (char ch : text) put_screen_char(static_cast<std::uint8_t>(ch));
}

void Console::new_line() {
  if (output_ == Slot::printer) {
    printer_buffer_ += "\r\n";
    return;
  }
  put_screen_char('\n');
}

void Console::write_field(int row, int col, int length, std::string_view text) {
  Window& window = current();
  check_position(window, row, col, length);
  for (int i = 0; i < length; ++i)
    window.inner_cell(row, col + i).ch = i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : ' ';
  dirty_ = true;
}

void Console::put_char_at(int row, int col, std::uint8_t ch) {
  Window& window = current();
  check_position(window, row, col, 1);
  window.inner_cell(row, col).ch = ch;
  dirty_ = true;
}

void Console::set_field_attr(int row, int col, int length, int attr) {
  Window& window = current();
  check_position(window, row, col, length);
  for (int i = 0; i < length; ++i) window.inner_cell(row, col + i).attr = static_cast<std::uint8_t>(attr);
  dirty_ = true;
}

void Console::scroll_window(int rows, int /*cols*/) {
  Window& window = current();
  const int height = window.inner_height(), width = window.inner_width();
  const Cell blank{' ', static_cast<std::uint8_t>(window.info.text_attr)};
  const int amount = std::abs(rows);
  if (amount == 0) return;
  for (int i = 0; i < height; ++i) {
    const int r = rows > 0 ? i : height - 1 - i;
    const int from = rows > 0 ? r + amount : r - amount;
    for (int c = 0; c < width; ++c)
      window.inner_cell(r, c) = (from >= 0 && from < height) ? window.inner_cell(from, c) : blank;
  }
  dirty_ = true;
}

// ---- the screen ----------------------------------------------------------

void Console::compose() {
  screen_.fill(Cell{' ', 7});
  for (const Window& window : windows_)
    for (int r = 0; r < window.info.height; ++r)
      for (int c = 0; c < window.info.width; ++c)
        screen_[(window.info.row + r) * screen_cols + window.info.col + c] = window.cells[r * window.info.width + c];
  dirty_ = false;
}

const ScreenCells& Console::cells() {
  if (dirty_) compose();
  return screen_;
}

void Console::present() { platform_.present(cells()); }

// ---- keyboard ------------------------------------------------------------

int Console::read_char() {
  if (pending_codes_.empty()) {
    present();
    const auto code = platform_.next_code(true);
    if (code) pending_codes_.push_back(*code);
    if (pending_codes_.empty()) return 26;  // end of keyboard input reads as Ctrl-Z
  }
  const int code = pending_codes_.front();
  pending_codes_.pop_front();
  return code;
}

bool Console::key_pressed() {
  if (pending_codes_.empty()) {
    present();  // a program polling for a key shows what it asks
    if (auto code = platform_.next_code(false)) pending_codes_.push_back(*code);
  }
  return !pending_codes_.empty();
}

std::optional<int> Console::read_char_if_ready() {
  if (!key_pressed()) return std::nullopt;
  return read_char();
}

Key Console::read_key() {
  hide_cursor();
  const int code = read_char();
  show_cursor();
  if (code != 0) return key_from_code(code);
  return key_from_extended(read_char());
}

void Console::flush_keys() {
  while (read_char_if_ready()) {
  }
}

void Console::hide_cursor() {
  make_window(cursor_window, 0, 0, "", 0, 0, 1, 1);
  set_cursor(0, 0);
  write_text(" ");
}

void Console::show_cursor() { remove_window(); }

// ---- sound, time, chance -------------------------------------------------

void Console::sound(int duration, int frequency) {
  if (frequency <= 40 || duration < 5) return;
  const int ticks = duration / 5 - ((duration / 5 - duration / 6) / 2);
  const int hundredths = base::real_to_int(ticks * 100 / 18.2);
  present();
  platform_.tone(frequency, hundredths);
}

void Console::idle(int hundredths) {
  present();
  platform_.sleep_hundredths(hundredths);
}

int Console::random_int(int n) {
  random_state_ = random_state_ * 22695477u + 1u;
  return static_cast<int>(((random_state_ / 65536u) % 32768u) % static_cast<std::uint32_t>(n));
}

// ---- files, printer, programs ---------------------------------------------

namespace {

void refuse_unread(ReadResult result, const std::string& name, const std::string& error) {
  switch (result) {
    case ReadResult::ok: return;
    case ReadResult::cannot_open:
      throw base::FatalError(base::err_open, "cannot open the file for reading: " + error, name);
    case ReadResult::read_failed: throw base::FatalError(base::err_open, "cannot read the file: " + error, name);
  }
}

}  // namespace

std::string Console::read_file(const std::string& name) {
  std::string data, error;
  refuse_unread(platform_.read_file(name, data, error), name, error);
  return data;
}

void Console::read_file_pieces(const std::string& name, const Platform::TakePiece& take) {
  std::string error;
  refuse_unread(platform_.read_file_pieces(name, take, error), name, error);
}

void Console::write_file(const std::string& name, const std::string& data) {
  std::string error;
  switch (platform_.write_file(name, data, error)) {
    case WriteResult::ok: return;
    case WriteResult::cannot_create: throw base::FatalError(base::err_open, "cannot create the file: " + error, name);
    case WriteResult::write_failed: throw base::FatalError(base::err_write, "cannot write the file: " + error, name);
  }
}

void Console::set_output(Slot slot) { output_ = slot; }

bool Console::flush_file(Slot slot, std::string& error) {
  if (slot != Slot::printer || printer_buffer_.empty()) return true;
  present();
  std::string bytes;
  bytes.swap(printer_buffer_);
  return platform_.print(bytes, error);
}

bool Console::program_event(std::string_view kind, std::string_view json) {
  if (!platform_.reports_events()) return false;
  const auto kind_char = [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; };
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
  if (kind.empty() || kind.size() > 32 || !std::all_of(kind.begin(), kind.end(), kind_char)) return false;
  if (kind.size() + json.size() > most_event_bytes || std::any_of(json.begin(), json.end(), control)) return false;
  present();
  platform_.program_event(kind, json);
  return true;
}

std::string Console::command_line() {
  std::string line = platform_.command_line();
  const auto start = line.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : line.substr(start);
}

int Console::run_command(const std::string& command) {
  if (!platform_.runs_commands()) return -1;
  present();
  const int status = platform_.run_command(command);
  present();
  return status;
}

void Console::exit_program() { throw ProgramExit{0}; }

}  // namespace console
