// The replay reads real case files the way the program does, a large one
// in pieces: a part whose fact file is several pieces long plays the same,
// and an error far into it names its true line.
#include <gtest/gtest.h>

#include <sstream>

#include "app/checker/replay.h"
#include "checker/case_set_fixture.h"

namespace {

class ReplayLargeFiles : public case_set::Fixture {
 protected:
  int replay(std::string& out, std::string& err) {
    write_files();
    std::ostringstream o, e;
    const int status = checker::replay_part(dir.string(), 0, 1, {"Labs,CBC", "Rx,Iron,Route,Oral"}, o, e);
    out = o.str();
    err = e.str();
    return status;
  }
  // Facts of no use to the part, to make its file span several pieces.
  static std::string padding(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) text += "means(\"unused_" + std::to_string(i) + "\",\"Nothing\")\r\n";
    return text;
  }
};

TEST_F(ReplayLargeFiles, APartWhoseFileSpansSeveralPiecesPlaysTheSame) {
  std::string small_out, large_out, err;
  ASSERT_EQ(replay(small_out, err), 0) << err;
  files["CASE01.DBA"] += padding(30000);  // after the part's own facts: the same lines
  ASSERT_GT(files["CASE01.DBA"].size(), std::size_t{3} * 256 * 1024);
  ASSERT_EQ(replay(large_out, err), 0) << err;
  EXPECT_EQ(large_out, small_out);
}

TEST_F(ReplayLargeFiles, AnErrorFarIntoALargeFileNamesItsLine) {
  files["CASE01.DBA"] = padding(20000) + "means(\"broken\r\n" + files["CASE01.DBA"];
  std::string out, err;
  EXPECT_EQ(replay(out, err), 2);
  EXPECT_NE(err.find("CASE01.DBA"), std::string::npos) << err;
  EXPECT_NE(err.find("line 20001"), std::string::npos) << err;
}

}  // namespace
