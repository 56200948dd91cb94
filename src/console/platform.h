// The platform interface: everything the program needs of the machine it
// runs on. The terminal implements it for users; the scripted platform
// implements it for tests. Nothing outside the console calls it directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace console {

constexpr int screen_rows = 25;
constexpr int screen_cols = 80;

// One screen cell: a code-page-437 character and a PC text attribute
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};
using ScreenCells = std::array<Cell, screen_rows * screen_cols>;

struct TimeOfDay {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

enum class ReadResult { ok, cannot_open, read_failed };
enum class WriteResult { ok, cannot_create, write_failed };

// Thrown to end the program cleanly with an exit status (exit_program, or
// the terminal going away); main() catches it after the terminal is restored.
struct ProgramExit {
  int status = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Brings the display up to date with these cells. Called before every
  // key wait, timed wait and tone.
  virtual void present(const ScreenCells& cells) = 0;

  // The next keystroke code (PC codes: a character, or 0 then a second
  // code). With wait false returns none at once when nothing is waiting.
  virtual std::optional<std::uint8_t> next_code(bool wait) = 0;

  // Time of day of the system clock.
  virtual TimeOfDay time_of_day() = 0;
  // The date and time of the system clock, as seconds since 1970-01-01
  // 00:00 UTC (for the learner records).
  virtual std::int64_t calendar_seconds() = 0;
  // Sleeps about this many hundredths of a second without using the CPU;
  // keys arriving meanwhile stay waiting.
  virtual void sleep_hundredths(int hundredths) = 0;
  // Plays a tone and returns when it ends.
  virtual void tone(int frequency, int hundredths) = 0;

  // Files of the current directory. A name is looked up exactly first,
  // then by a case-insensitive match.
  virtual bool file_exists(const std::string& name) = 0;
  // Whether anything is there under the name, readable or not (a file
  // without read permission, a directory, a FIFO).
  virtual bool entry_exists(const std::string& name) { return file_exists(name); }
  virtual ReadResult read_file(const std::string& name, std::string& data, std::string& error) = 0;
  // The same file handed to take piece by piece, in order, so that a large
  // file is never held whole; take returns false to stop reading. By
  // default the whole file is one piece.
  using TakePiece = std::function<bool(std::string_view piece)>;
  virtual ReadResult read_file_pieces(const std::string& name, const TakePiece& take, std::string& error) {
    std::string data;
    const ReadResult result = read_file(name, data, error);
    if (result == ReadResult::ok) take(data);
    return result;
  }
  // Replaces the file as a whole: the old contents stay when writing fails.
  virtual WriteResult write_file(const std::string& name, const std::string& data, std::string& error) = 0;

  // Sends one printout (code-page-437 bytes, CR LF line ends) to the printer.
  virtual bool print(const std::string& bytes, std::string& error) = 0;

  // A program of the case directory that run_command would start by
  // this name: a regular, executable file.
  virtual bool program_exists(const std::string& name) = 0;
  // False when the program was told to start no other programs (a served
  // session): run_command then starts nothing.
  virtual bool runs_commands() = 0;
  // Runs a command with the terminal in its normal mode and waits for it;
  // the next present() redraws the whole screen. Returns the exit status,
  // or -1 when it could not be started.
  virtual int run_command(const std::string& command) = 0;

  // The arguments the program was started with, joined by blanks.
  virtual std::string command_line() = 0;

  // Whether program events are passed on (a served session asks for them).
  virtual bool reports_events() { return false; }
  // Passes on one program event, after the screen it concerns has been
  // presented: kind is lower-case letters and '_', json one line of UTF-8.
  virtual void program_event(std::string_view /*kind*/, std::string_view /*json*/) {}
};

}  // namespace console
