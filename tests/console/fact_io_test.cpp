#include "console/fact_io.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/scripted_platform.h"
#include "kb/fact_file.h"

namespace console {
namespace {

TEST(FactIo, FactFilesInUtf8AndInThePcSetLoadToEqualNames) {
  ScriptedPlatform platform;
  Console con(platform);
  platform.files["UTF8.DBA"] = "means(\"Caf\xC3\xA9\",\"5 \xC2\xB5g\")\n";
  platform.files["PC.DBA"] = "means(\"Caf\x82\",\"5 \xE6g\")\n";
  kb::FactStore store;
  load_facts(con, store, kb::Group::case_db, "UTF8.DBA");
  load_facts(con, store, kb::Group::case_db, "PC.DBA");
  ASSERT_EQ(store.all<kb::means>().size(), 2u);
  EXPECT_EQ(store.all<kb::means>().front(), store.all<kb::means>().back());
  EXPECT_EQ(store.all<kb::means>().front().text, "5 \xE6g");
}

// A file read in pieces finds its first byte beyond ASCII pieces after the
// start: what was read by then is taken back and the file read whole, so
// it loads exactly as the same file in the PC character set does.
TEST(FactIo, AByteBeyondAsciiLateInAFileReadsTheWholeFileInItsCharacterSet) {
  ScriptedPlatform platform;
  Console con(platform);
  std::string ascii_lines;
  for (int i = 0; i < 40; ++i) ascii_lines += "means(\"item " + std::to_string(i) + "\",\"plain text\")\r\n";
  platform.files["UTF8.DBA"] = ascii_lines + "means(\"Caf\xC3\xA9\",\"5 \xC2\xB5g\")\r\n";
  platform.files["PC.DBA"] = ascii_lines + "means(\"Caf\x82\",\"5 \xE6g\")\r\n";
  ASSERT_GT(ascii_lines.size(), 10 * platform.read_piece_size);
  kb::FactStore utf8, pc;
  utf8.assert_last(kb::means{"before", "stays"});
  pc.assert_last(kb::means{"before", "stays"});
  load_facts(con, utf8, kb::Group::case_db, "UTF8.DBA");
  load_facts(con, pc, kb::Group::case_db, "PC.DBA");
  EXPECT_EQ(utf8.all<kb::means>().size(), 42u);
  EXPECT_EQ(kb::format_facts(kb::Group::case_db, utf8), kb::format_facts(kb::Group::case_db, pc));
}

}  // namespace
}  // namespace console
