#include "caserun/presentation.h"

#include "caserun/case_files.h"
#include "caserun/chart.h"
#include "console/utilities.h"
#include "support/session_fixture.h"

using namespace console;

// Case 3, part 1 loaded from small files, as the main loop does right
// before the presentation: the chart windows are open and the cursor hidden.
struct Presentation : SessionFixture {
  Presentation() { caserun::reset_chart(s); }
  void load(int presentation_lines, bool separator = true) {
    facts.assert_last(kb::case_avail{3, "Diabetic ketoacidosis", 2});
    facts.set_single(kb::prog_status{3, 1, "newcase", 1});
    facts.assert_last(kb::window_text{"supmpt", 1, 2, "Status of the part"});
    std::string texts = "[presentation]\n";
    for (int i = 1; i <= presentation_lines; ++i) texts += "presentation " + std::to_string(i) + "\n";
    if (separator) texts += "[line]\n------\n";
    platform.files["CASE31.DBA"] = "";
    platform.files["TEXT31.TXT"] = texts;
    platform.files["TEXTALL.TXT"] = "";
    caserun::load_case_part(s);
  }
  // The first row of the chart text window (screen row 3, from column 19).
  static std::string top_row(const ScreenCells& cells) { return row_text(cells, 3, 19, 40); }
  static std::string field(const std::string& text) { return text + std::string(40 - text.size(), ' '); }
};

TEST_F(Presentation, TenLinesAndTheSeparatorShowAtOnceAndOneEnterLeaves) {
  load(10);
  press(keys::enter);
  caserun::show_presentation(s);
  EXPECT_EQ(facts.all<kb::chart>().size(), 11u);
  ASSERT_EQ(platform.prompts.size(), 1u);
  const ScreenCells& shown = platform.prompts[0];
  EXPECT_EQ(top_row(shown), field("presentation 1"));
  EXPECT_EQ(row_text(shown, 3 + 10, 19, 40), field("------"));
  EXPECT_EQ(row_text(shown, 3 + 11, 19, 40), field(""));
  EXPECT_EQ(row_text(shown, 3 + 6, 19, 40), field("presentation 7"));  // over the loading notice
}

TEST_F(Presentation, LeavesTheStatusWindowOpenAndTheCursorHidingWindowGone) {
  load(2);
  press(keys::enter);
  caserun::show_presentation(s);
  EXPECT_EQ(con.current_window(), 22);
  EXPECT_FALSE(con.window_open(99));
  ASSERT_TRUE(con.window_open(51));
  EXPECT_EQ(row(19 + 1, 20 + 2, 18), "Status of the part");
  EXPECT_EQ(attr(19, 20), 0x20);
  EXPECT_EQ(attr(22, 57), 0x20);  // bottom-right cell of rows 19-22, columns 20-57
  EXPECT_EQ(attr(23, 57), 7);
  EXPECT_EQ(attr(19, 58), 7);
  con.select_window(51);
  EXPECT_EQ(con.window_info().frame_attr, 0);
}

TEST_F(Presentation, ALongPresentationIsLeftWithEnterOnlyAtItsEnd) {
  const struct {
    const char* what;
    std::vector<Key> keys;
    std::vector<std::string> tops;  // the first row at each key wait
  } cases[] = {
      {"Enter pages",
       {keys::enter, keys::enter, keys::enter},
       {"presentation 1", "presentation 16", "presentation 17"}},
      {"F10 leaves at once", {keys::f10}, {"presentation 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    facts.retract_all(kb::Group::text_db);
    close_windows_to_base(con);
    caserun::reset_chart(s);
    platform.prompts.clear();
    load(30);
    for (const Key& key : c.keys) press(key);
    caserun::show_presentation(s);
    EXPECT_EQ(facts.all<kb::chart>().size(), 31u);
    ASSERT_EQ(platform.prompts.size(), c.tops.size());
    for (std::size_t i = 0; i < c.tops.size(); ++i) EXPECT_EQ(top_row(platform.prompts[i]), field(c.tops[i])) << i;
  }
}

TEST_F(Presentation, WithoutTextsTheChartIsEmptyAndEnterLeaves) {
  load(0, false);
  press(keys::enter);
  caserun::show_presentation(s);
  EXPECT_TRUE(facts.all<kb::chart>().empty());
  EXPECT_EQ(platform.prompts.size(), 1u);
  EXPECT_EQ(*facts.first_fact<kb::chart_posn>(), (kb::chart_posn{0, 1, 0}));
}
