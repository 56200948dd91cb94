// A platform that has only the files of one directory: enough for load_facts
// and the text-file reader to run as in the program, outside a terminal.
#pragma once

#include <string>

#include "console/local_files.h"
#include "console/platform.h"

namespace bench {

class FilePlatform : public console::Platform {
 public:
  explicit FilePlatform(std::string dir) : dir_(std::move(dir)) {}

  void present(const console::ScreenCells&) override {}
  std::optional<std::uint8_t> next_code(bool) override { return std::nullopt; }
  console::TimeOfDay time_of_day() override { return {}; }
  std::int64_t calendar_seconds() override { return 0; }
  void sleep_hundredths(int) override {}
  void tone(int, int) override {}
  bool file_exists(const std::string& name) override { return console::local_file_exists(dir_, name); }
  console::ReadResult read_file(const std::string& name, std::string& data, std::string& error) override {
    return console::read_local_file(dir_, name, data, error);
  }
  console::ReadResult read_file_pieces(const std::string& name, const TakePiece& take, std::string& error) override {
    return console::read_local_file_pieces(dir_, name, take, error);
  }
  console::WriteResult write_file(const std::string&, const std::string&, std::string& error) override {
    error = "read-only";
    return console::WriteResult::cannot_create;
  }
  bool print(const std::string&, std::string&) override { return false; }
  bool program_exists(const std::string&) override { return false; }
  bool runs_commands() override { return false; }
  int run_command(const std::string&) override { return -1; }
  std::string command_line() override { return {}; }

 private:
  std::string dir_;
};

}  // namespace bench
