// The console: a 25 x 80 PC text screen with overlapping numbered windows,
// a keyboard delivering PC key codes, tones, the clock, files, the printer
// and other programs. Everything above it is written against these
// operations; everything below it is the Platform.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key.h"
#include "console/platform.h"
#include "console/screen_layout.h"

namespace console {

constexpr int max_windows = 32;
// The longest program event (kind and text) a server takes.
constexpr std::size_t most_event_bytes = 64 * 1024 - 16;

struct WindowInfo {
  int number = 0;
  int text_attr = 0, frame_attr = 0;
  std::string title;
  int row = 0, col = 0, height = 0, width = 0;  // outer rectangle
};

enum class Slot { screen, printer };

class Console {
 public:
  explicit Console(Platform& platform) : platform_(platform) {}
  Platform& platform() { return platform_; }

  // Windows. Positions passed to make_window are the outer rectangle; all
  // other positions are relative to the current window's inner area.
  void make_window(int number, int text_attr, int frame_attr, std::string_view title, const Rect& at) {
    make_window(number, text_attr, frame_attr, title, at.row, at.col, at.height, at.width);
  }
  void make_window(int number, int text_attr, int frame_attr, std::string_view title, int row, int col, int height,
                   int width);
  void remove_window();
  void remove_window_by_number(int number, int refresh = 1);
  void select_window(int number);
  // Removes every window but the first base window (window 1) and makes it
  // current; windows that are not current (a status line) go too.
  void remove_windows_above_base();
  int current_window() const;
  bool window_open(int number) const;
  int open_window_count() const { return static_cast<int>(windows_.size()); }
  WindowInfo window_info() const;
  int inner_height() const;
  int inner_width() const;
  void clear_window();
  void set_cursor(int row, int col);
  std::pair<int, int> get_cursor() const;
  void set_text_attr(int attr);
  void write_text(std::string_view text);
  void new_line();
  void write_field(int row, int col, int length, std::string_view text);
  void put_char_at(int row, int col, std::uint8_t ch);
  void set_field_attr(int row, int col, int length, int attr);
  void scroll_window(int rows, int cols);
  // Avoidance of screen interference has no counterpart on a terminal.
  void set_snow_check(std::string_view) {}

  // The screen as the user sees it now.
  const ScreenCells& cells();
  // Shows the screen now: for a notice that stands only while work is done.
  void update_screen() { present(); }

  // Keyboard.
  int read_char();
  bool key_pressed();
  std::optional<int> read_char_if_ready();
  Key read_key();
  void flush_keys();
  void hide_cursor();
  void show_cursor();

  // Sound, time and chance.
  void sound(int duration, int frequency);
  TimeOfDay get_time() { return platform_.time_of_day(); }
  std::int64_t get_calendar_seconds() { return platform_.calendar_seconds(); }
  // Lets a timed wait pass without using the CPU; the display is brought up
  // to date first so animations are seen.
  void idle(int hundredths);
  int random_int(int n);

  // Files. read_file and write_file end the program with the fact-file
  // layer's errors (2002 cannot open or create, 2001 cannot write).
  bool file_exists(const std::string& name) { return platform_.file_exists(name); }
  // A file read or written whole, where failing is no fatal error (the
  // records' own file of writes still to be made).
  bool try_read_file(const std::string& name, std::string& data) {
    std::string ignored;
    return platform_.read_file(name, data, ignored) == ReadResult::ok;
  }
  bool try_write_file(const std::string& name, const std::string& data) {
    std::string ignored;
    return platform_.write_file(name, data, ignored) == WriteResult::ok;
  }
  bool entry_exists(const std::string& name) { return platform_.entry_exists(name); }
  std::string read_file(const std::string& name);
  void read_file_pieces(const std::string& name, const Platform::TakePiece& take);
  void write_file(const std::string& name, const std::string& data);

  // Output slots: the screen, or the printer, whose text is collected and
  // sent by flush_file. flush_file gives false and the cause on failure.
  void set_output(Slot slot);
  Slot output() const { return output_; }
  bool flush_file(Slot slot, std::string& error);

  std::string command_line();
  // What the program does (an order, a result, the score), for a server
  // that keeps a replay of the screen: shown on no screen. The screen is
  // presented first, so the event follows what it concerns.
  // False, and nothing passed on, for a kind or text the channel cannot
  // carry (a control character, more than most_event_bytes).
  bool reports_events() { return platform_.reports_events(); }
  bool program_event(std::string_view kind, std::string_view json);
  bool program_exists(const std::string& name) { return platform_.program_exists(name); }
  bool runs_commands() { return platform_.runs_commands(); }
  int run_command(const std::string& command);
  [[noreturn]] void exit_program();

 private:
  struct Window {
    WindowInfo info;
    long serial = 0;  // creation order: a lookup by number finds the newest
    int cursor_row = 0, cursor_col = 0;
    int previous = 0;         // number of the window current when this one was made
    std::vector<Cell> cells;  // the outer rectangle as this window shows it
    int inner_top() const { return info.frame_attr ? 1 : 0; }
    int inner_height() const { return info.height - 2 * inner_top(); }
    int inner_width() const { return info.width - 2 * inner_top(); }
    Cell& inner_cell(int row, int col) { return cells[(row + inner_top()) * info.width + col + inner_top()]; }
  };

  Window& current();
  const Window& current() const;
  int find_newest(int number) const;  // index in windows_, -1 when not open
  void make_current_after_removal(int previous_number);
  void draw_frame(Window& window);
  void check_position(const Window& window, int row, int col, int length) const;
  void put_screen_char(std::uint8_t ch);
  void present();
  void compose();

  Platform& platform_;
  // Stacking order: back to front. The current window is not always the
  // frontmost one: removing a window makes its previous window current.
  std::vector<Window> windows_;
  long current_serial_ = 0;  // 0: no current window
  long next_serial_ = 1;
  ScreenCells screen_{};
  bool dirty_ = true;
  std::deque<std::uint8_t> pending_codes_;
  std::uint32_t random_state_ = 1;
  Slot output_ = Slot::screen;
  std::string printer_buffer_;
};

}  // namespace console
