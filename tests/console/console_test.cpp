/*
 * Checks the scripted console that other tests lean on: how keys are handed out, when polling
 * counts as a wait that can never end, how pauses pass midnight and how cells read back as UTF-8.
 */
#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::ScriptExhausted;
using testing::TestConsole;

TEST(TestConsoleKeys, ScriptedKeysArriveInOrderAndCanBeHeldBack) {
  TestConsole con;
  // The second argument holds the key back for two polls, which return an empty string.
  con.key("a").ext(59, 2);
  EXPECT_EQ(con.poll_key(), "a");
  EXPECT_EQ(con.poll_key(), "");
  EXPECT_EQ(con.poll_key(), "");
  EXPECT_EQ(con.poll_key(), std::string("\0;", 2));
}

TEST(TestConsoleKeys, AWaitAfterTheScriptFailsWithTheScreen) {
  TestConsole con;
  write_at(con.screen(), 3, 5, "HELLO");
  try {
    // Only the exception ends this loop.
    for (;;) con.poll_key();
  } catch (const ScriptExhausted& e) {
    EXPECT_NE(std::string(e.what()).find("    HELLO"), std::string::npos);
    return;
  }
}

// The printed number changes before each poll, so the screen shows progress and the empty script
// is no failure.
TEST(TestConsoleKeys, PollingWhileDrawingIsWorkNotAWait) {
  TestConsole con;
  for (int i = 0; i < 1000; ++i) {
    write_at(con.screen(), 16, 50, print_form(static_cast<float>(i)));
    ASSERT_EQ(con.poll_key(), "");
  }
}

// Setting the same cursor and colours again changes nothing, so it must not count as progress.
TEST(TestConsoleKeys, PuttingTheCursorBackBeforeEveryPollIsStillAWait) {
  TestConsole con;
  EXPECT_THROW(
      for (;;) {
        set_cursor(con.screen(), {.row = 23, .col = 4, .visible = 1});
        set_colours(con.screen(), 0, 7);
        con.poll_key();
      },
      ScriptExhausted);
}

TEST(Pause, EndsTwoSecondsLaterAcrossMidnight) {
  TestConsole con;
  con.set_time(seconds_per_day - 0.5);
  pause_seconds(con, 2);
  // The clock starts again at 0 at midnight: -0.5 + 2 = 1.5.
  EXPECT_NEAR(con.time_of_day(), 1.5, 0.06);
  con.set_time(100);
  pause_seconds(con, 2);
  EXPECT_NEAR(con.time_of_day(), 102, 0.06);
}

TEST(TestConsoleText, ReadsCp437AsUtf8) {
  TestConsole con;
  frame(con.screen(), 1, 1, 3, 4, 2, 112);
  EXPECT_EQ(con.text_at(1, 1, 4), "╔══╗");
  EXPECT_EQ(con.attr_at(1, 1), 112);
  con.screen().at(5, 1).ch = 0xFF;
  con.screen().at(5, 2).ch = 1;
  EXPECT_EQ(con.text_at(5, 1, 2), "\u00A0☺");
}

}  // namespace
}  // namespace torvek
