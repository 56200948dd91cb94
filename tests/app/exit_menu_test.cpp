#include "app/exit_menu.h"
#include "app/main_loop.h"
#include "console/escape.h"
#include "support/session_fixture.h"

using namespace console;

struct ExitMenu : SessionFixture {
  ExitMenu() {
    facts.assert_last(kb::case_avail{0, "Chest pain", 2});
    facts.assert_last(kb::case_avail{1, "Leave", 0});
    facts.set_single(kb::prog_status{0, 2, "newcase", 1});
  }
  int exit_status() {
    try {
      app::dispatch_mode(s);
    } catch (const ProgramExit& exit) {
      return exit.status;
    }
    return -1;
  }
};

TEST_F(ExitMenu, WithoutTheEditorTheWayOutEndsTheProgram) {
  press({keys::down, keys::enter});
  EXPECT_EQ(exit_status(), 0);
  EXPECT_EQ(con.open_window_count(), 0);
  EXPECT_FALSE(platform.keys_left());
}

TEST_F(ExitMenu, ReturnToProgramShowsTheCatalogueWithThePointerOnTheCase) {
  platform.files["TEXTEDIT.EXE"] = "";
  press({keys::down, keys::enter,  // the way out
         keys::enter,              // "Return to Program" is highlighted
         keys::enter});            // the catalogue again: the pointer is on case 0
  EXPECT_EQ(exit_status(), -1);    // a case was chosen: the pass goes on
  EXPECT_EQ(*facts.first_fact<kb::prog_status>(), (kb::prog_status{0, 1, "newcase", 1}));
  const auto& menu = platform.prompts.at(2);
  const std::string title = "Edit Knowledge Base or Exit?";
  const int width = static_cast<int>(title.size()) + 4 + 4;  // from the title: longer than every item
  const int col = (80 - width + 1) / 2;
  EXPECT_EQ(row_text(menu, 5, col + 1 + (width - 1 - 28) / 2, 28), title);
  EXPECT_EQ(row_text(menu, 6 + 2, col + 2, 17), "Return to Program");
  EXPECT_EQ(attr_at(menu, 8, col + 2), menu_third);  // opens on item 3
}

TEST_F(ExitMenu, EditorsRunAndTheMenuComesBackThenF10Exits) {
  platform.files["textedit"] = "#!/bin/sh\n";  // an editor program of any letter case counts
  press({keys::down, keys::enter, keys::home, keys::enter, keys::home, keys::down, keys::enter, keys::f10});
  EXPECT_EQ(exit_status(), 0);
  EXPECT_EQ(platform.commands, (std::vector<std::string>{"TEXTEDIT", "FACTEDIT"}));
}

TEST_F(ExitMenu, EscapeAbandonsBackToTheCatalogue) {
  platform.files["TEXTEDIT.EXE"] = "";
  press({keys::down, keys::enter, keys::esc, keys::ch('y')});
  EXPECT_THROW(app::dispatch_mode(s), AbandonSignal);
  EXPECT_EQ(*facts.first_fact<kb::prog_status>(), (kb::prog_status{0, 1, "newcase", 1}));
  EXPECT_EQ(con.open_window_count(), 1);
}
