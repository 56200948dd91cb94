// The platform on a Linux terminal: raw keyboard input decoded into PC key
// codes, the 25 x 80 screen drawn at the top left of the alternate screen,
// the local clock, files of the current directory, the printer of
// WARDROUND_PRINTER and commands run through /bin/sh. The terminal is
// given back as it was on every way out: destruction, restore(), the
// signals that end the program and crashes.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key_decoder.h"
#include "console/platform.h"
#include "console/renderer.h"
#include "console/sound_server.h"

namespace console {

// Standard input and output are both terminals; main() refuses to run
// otherwise.
bool stdio_is_terminal();

// How tones are given, from WARDROUND_TONES: unset or "auto" (and any
// value not known) through the sound server when one can be reached,
// "escape" as the private sequence ESC ] 7741 ; hertz ; milliseconds BEL
// to the terminal (the browser page plays it), "off" not at all. Each way,
// the tone's time is waited as it lasts.
enum class ToneMode { sound_server, escape, off };
ToneMode tone_mode_of(const char* setting);
// The escape sequence of one tone.
std::string tone_sequence(int frequency, int milliseconds);

// Program events go to the terminal only when WARDROUND_EVENTS is "1" (a
// server that reads them sets it for its children), each as the private
// sequence ESC ] 7700 ; kind ; json BEL, which that server takes out of the
// output before anyone sees it.
// After the event of this kind the screen is drawn whole (a replay that
// starts there needs nothing before it).
inline constexpr std::string_view part_start_event = "part_start";
bool events_wanted(const char* setting);
std::string event_sequence(std::string_view kind, std::string_view json);

// Whether erasing fills cells with the current background colour, from the
// environment variables TERM, TMUX and STY (each null when unset).
bool erase_fills_background(const char* term, const char* tmux, const char* sty);

// The program's arguments after its name, joined by blanks.
std::string join_arguments(int argc, char** argv);

// What the program's options make of the platform.
struct TerminalSettings {
  std::string command_line;    // the arguments that ask the installation questions again
  std::string case_dir = ".";  // where the case set is read from, and the editors run
  // Files the program writes itself (INSTALL.DBA): they are read from the
  // current directory, wherever the case set lies.
  std::vector<std::string> own_files;
  bool runs_commands = true;  // false: the editors are never started
};

class TerminalPlatform : public Platform {
 public:
  // Takes over the terminal of standard input and output; only one may
  // exist at a time.
  explicit TerminalPlatform(TerminalSettings settings);
  // The case set of the current directory; the arguments as the command line.
  TerminalPlatform(int argc, char** argv);
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // Gives the terminal back as it was (settings, main screen, cursor,
  // colours); doing it again does nothing.
  void restore();

  void present(const ScreenCells& cells) override;
  std::optional<std::uint8_t> next_code(bool wait) override;
  TimeOfDay time_of_day() override;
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
  bool runs_commands() override { return settings_.runs_commands; }
  int run_command(const std::string& command) override;
  std::string command_line() override { return settings_.command_line; }
  bool reports_events() override { return events_; }
  void program_event(std::string_view kind, std::string_view json) override;

 private:
  void enter_screen();
  void leave_screen();
  void set_raw_mode();
  void handle_signals(bool may_end);
  void check_size();
  void refresh();
  void show_enlarge_request();
  // Waits for standard input or a signal, at most timeout_ms (-1: no limit);
  // reads and decodes what arrived.
  void wait_for_input(int timeout_ms);
  // Waits until the monotonic clock reads `end` (milliseconds), reading keys.
  void sleep_until(std::int64_t end);
  // Keeps the key codes that arrived; at the enlarge request q, Esc and
  // Ctrl-C end the program (status 0), other keys are dropped.
  void take_codes(const std::string& codes);
  void read_input();
  void wait_for_any_key();

  // The directory a file of this name is read from.
  const std::string& directory_of(const std::string& name) const;

  TerminalSettings settings_;
  ToneMode tone_mode_ = ToneMode::sound_server;
  bool events_ = false;
  SoundServer sound_server_;
  termios saved_{};
  bool active_ = false;  // the terminal is in raw mode on the alternate screen

  KeyDecoder decoder_;
  std::deque<std::uint8_t> codes_;

  RenderOptions render_options_;
  TerminalPen pen_;
  ScreenCells latest_{};  // what the program last presented
  bool have_latest_ = false;
  ScreenCells shown_{};  // what the terminal shows, when screen_known_
  bool screen_known_ = false;
  bool too_small_ = false;
  bool asked_to_grow_ = false;
  std::optional<std::pair<int, int>> grown_from_;  // columns, rows before the request to grow
  int columns_ = screen_cols, rows_ = screen_rows;
};

}  // namespace console
