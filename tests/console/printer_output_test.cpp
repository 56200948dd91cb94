#include "console/printer_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_directory.h"

namespace console {
namespace {

using testing_support::TempDirectory;

// A chart page as the program prints it: PC characters, CR LF, a form feed.
const std::string page = "\xda\xc4\xbf Case 1\r\n\xfb ECG\r\n\x0c";
const std::string page_utf8 = "┌─┐ Case 1\r\n√ ECG\r\n\x0c";

class PrinterOutput : public ::testing::Test {
 protected:
  TempDirectory dir_;
  std::string error_;
};

TEST_F(PrinterOutput, UnsetAppendsToThePrintoutFileOfTheCurrentDirectory) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  const bool first = send_printout(nullptr, page, error_);
  const bool second = send_printout("", page, error_);
  std::filesystem::current_path(previous);
  EXPECT_TRUE(first && second) << error_;
  EXPECT_EQ(dir_.read("PRINTOUT.TXT"), page_utf8 + page_utf8);
}

TEST_F(PrinterOutput, AFileNameAppendsToThatFile) {
  dir_.write("spool.txt", "earlier\r\n");
  ASSERT_TRUE(send_printout(dir_.file("spool.txt").c_str(), page, error_)) << error_;
  EXPECT_EQ(dir_.read("spool.txt"), "earlier\r\n" + page_utf8);
}

TEST_F(PrinterOutput, ABarPipesToTheCommand) {
  const std::string setting = "|cat > '" + dir_.file("piped.txt") + "'";
  ASSERT_TRUE(send_printout(setting.c_str(), page, error_)) << error_;
  EXPECT_EQ(dir_.read("piped.txt"), page_utf8);
}

TEST_F(PrinterOutput, FailuresGiveACause) {
  EXPECT_FALSE(send_printout(dir_.file("no/such/dir").c_str(), page, error_));
  EXPECT_NE(error_.find("cannot open"), std::string::npos) << error_;

  EXPECT_FALSE(send_printout("|cat >/dev/null; echo 'lp: no such printer' >&2; exit 3", page, error_));
  EXPECT_NE(error_.find("status 3"), std::string::npos) << error_;
  EXPECT_NE(error_.find("lp: no such printer"), std::string::npos) << error_;
}

TEST_F(PrinterOutput, ACommandThatStopsReadingIsAFailureNotACrash) {
  EXPECT_FALSE(send_printout("|exit 0", std::string(1 << 20, 'x'), error_));
  EXPECT_NE(error_.find("stopped reading"), std::string::npos) << error_;
}

}  // namespace
}  // namespace console
