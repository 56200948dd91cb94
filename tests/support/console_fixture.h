// A console on the scripted platform, with the screen at hand.
#pragma once

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/scripted_platform.h"

struct ConsoleFixture : ::testing::Test {
  console::ScriptedPlatform platform;
  console::Console con{platform};

  std::string row(int r, int c = 0, int n = console::screen_cols) { return console::row_text(con.cells(), r, c, n); }
  int attr(int r, int c) { return console::attr_at(con.cells(), r, c); }
  int ch(int r, int c) { return console::char_at(con.cells(), r, c); }
  void base() { con.make_window(1, 7, 0, "", 0, 0, 25, 80); }
};
