/*
 * Runs the numeric entry field against a console that plays a scripted list of keys, then compares
 * the caller's variables and the screen with what is expected. Most cases are rows of one table:
 * the test draws markers, places the cursor, queues the keys and calls NUMIN. A script that runs
 * dry throws ScriptExhausted, which lets a row look at a field in the middle of an edit. The later
 * tests cover values that do not fit and arguments that NUMIN adjusts or tolerates, such as a
 * width of zero.
 */
#include "fields/numin.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fields/field_keys.h"
#include "tests/fields/field_screen.h"
#include "tests/support/test_console.h"

namespace torvek::testing {
namespace {

using namespace keys;

// The row and column are those of the field's first cell. The width counts the cells of the whole
// part, a minus sign included, but not the point or the decimals, so "-12" just fits a width of 3.
struct Layout {
  int row;
  int col;
  int width;
  int decimals;
  int fg;  // the caller's normal colours
  int bg;
};

// The three places the program puts a numeric field.
constexpr Layout size_field{17, 57, 3, 0, 7, 0};
// Takes five cells, columns 49 to 53. Counted from the first cell, 3 is the units column, 4 the
// point, 5 the fraction digit and 6 the place just past the end.
constexpr Layout disk_size_field{14, 49, 3, 1, 0, 7};
constexpr Layout sector_field{23, 26, 5, 0, 0, 7};
constexpr Layout two_places{10, 20, 4, 2, 7, 0};

// One row of the table. While the field still waits, the caller's value is unchanged, because an
// edit is stored on leaving: 123 overwritten with "4" shows "  423" but the value stays 123. Alt-C
// is the exception and sets the value to 0 at once.
struct NuminCase {
  std::string name;
  Layout layout;
  float value;
  std::vector<std::string> keys;
  bool leaves;  // false: still waiting for a key when the script ran out
  float want_value;
  // Enter gives 0, and so does a field that ended by itself or is still waiting. Up, Down, Esc and
  // Tab give 1 to 4, and F1 gives 55.
  int want_exit;
  std::string want_field;  // the field's cells, point and fraction included
  int want_pos;            // cursor column, counted from the field's first column
  // A spare key at the end of a script proves that the field ended by itself: if NUMIN had gone
  // on, it would have taken that key too.
  std::size_t unused = 0;  // keys left in the script
};

// The point takes a cell only when there are decimals: a width of 3 with none is 3 cells, 3 with
// one is 3 + 1 + 1 = 5, and 4 with two is 4 + 1 + 2 = 7.
int field_length(const Layout& l) { return l.width + (l.decimals > 0 ? 1 + l.decimals : 0); }

// Test listings name a row rather than dump its bytes.
void PrintTo(const NuminCase& c, std::ostream* os) { *os << c.name; }

class NuminTable : public ::testing::TestWithParam<NuminCase> {};

TEST_P(NuminTable, EditsAsExpected) {
  const NuminCase& tc = GetParam();
  const Layout& l = tc.layout;
  // A miscounted string in the table stops here with its own message instead of showing up later
  // as a drawing error.
  ASSERT_EQ(static_cast<int>(tc.want_field.size()), field_length(l)) << "table row is malformed";

  TestConsole con;
  mark_row(con, l.row);
  // NUMIN is given no position and draws where the cursor stands, so the cursor must be placed
  // before the call.
  locate(con.screen(), l.row, l.col);
  for (const std::string& k : tc.keys) con.key(k);

  float value = tc.value;
  // NUMIN takes these by reference and may write to them, so it gets copies and the row stays
  // intact for the comparisons.
  int width = l.width, decimals = l.decimals, fg = l.fg, bg = l.bg;
  // No row expects 42, so an exit key that NUMIN failed to write is noticed. Waiting rows expect
  // 0, which means it must be cleared before the first key is read.
  int exit_key = 42;
  bool left = true;
  try {
    NUMIN(con, value, width, decimals, fg, bg, exit_key);
  } catch (const ScriptExhausted&) {
    // NUMIN asked for a key after the last one was taken. The screen and the variables keep the
    // state they had at that moment, and the checks below look at it.
    left = false;
  }

  // Stops the test if the field ended when it should have waited, or the reverse, since the checks
  // below depend on that outcome. The screen text goes into the message.
  ASSERT_EQ(left, tc.leaves) << con.screen_text();
  EXPECT_EQ(value, tc.want_value);
  EXPECT_EQ(exit_key, tc.want_exit);
  EXPECT_EQ(cells_at(con, l.row, l.col, field_length(l)), tc.want_field);
  const Cursor& cur = con.screen().cursor;
  EXPECT_EQ(cur.row, l.row);
  // Both numbers count from 1, hence the minus one: position 3 in a field at column 57 is column
  // 59.
  EXPECT_EQ(cur.col, l.col + tc.want_pos - 1);
  EXPECT_EQ(con.keys_left(), tc.unused);

  // Drawn in the caller's colours swapped, and nothing drawn beside it.
  const int field_attr = l.fg * 16 + l.bg;
  // The attribute holds the background times 16 plus the foreground. With the colours swapped, a
  // caller using 7 on 0 gets 7 * 16 + 0 = 112, and one using 0 on 7 gets 7.
  for (int c = l.col; c < l.col + field_length(l); ++c)
    EXPECT_EQ(con.attr_at(l.row, c), field_attr) << "column " << c;
  EXPECT_EQ(con.char_at(l.row, l.col - 1), marker);
  EXPECT_EQ(con.char_at(l.row, l.col + field_length(l)), marker);
  EXPECT_EQ(con.beeps(), 0u);

  // The cursor shows while the field waits for a key and is hidden again once it has been left.
  EXPECT_EQ(cur.visible, !tc.leaves);
  // The swapped colours stay set on the console during the edit; leaving puts the caller's own
  // back.
  EXPECT_EQ(con.screen().fg, tc.leaves ? l.fg : l.bg);
  EXPECT_EQ(con.screen().bg, tc.leaves ? l.bg : l.fg);
  EXPECT_EQ(width, l.width);
  EXPECT_EQ(fg, l.fg);
}

const std::vector<std::string> no_keys;

// An empty field starts in right-entry mode: "1", "2" shift in as " 12" with the cursor still at
// 3, and a third digit fills the width and ends the field at 4. With a decimal, a full whole part
// moves on to the fraction instead, so "360.0" waits at 5. A field with a whole number starts on
// its first digit in overwrite mode. The stored value is read from the cells, not kept from the
// caller: 2.25 at one place is shown as 2.3, and Enter alone stores 2.3.
INSTANTIATE_TEST_SUITE_P(
    Numin, NuminTable,
    ::testing::Values(
        // Right-entry: calculator-style entry from the units column.
        NuminCase{"EmptyFieldWaitsOnUnitsColumn", size_field, 0, no_keys, false, 0, 0, "   ", 3},
        NuminCase{"DigitsShiftInFromTheRight", size_field, 0, {"1", "2"}, false, 0, 0, " 12", 3},
        NuminCase{"ThirdDigitFillsFieldAndEnds", size_field, 0, {"1", "2", "3", "4"}, true, 123, 0,
                  "123", 4, 1},
        NuminCase{"EscInRightEntryKeepsTheDigit", size_field, 0, {"4", Esc}, true, 4, 3, "  4", 3},

        // One decimal: the point, the fraction and the full whole part.
        NuminCase{"EmptyWithDecimalShowsPointAndZero", disk_size_field, 0, no_keys, false, 0, 0,
                  "   .0", 3},
        NuminCase{"OnePointTwoEndsByItself", disk_size_field, 0, {"1", ".", "2"}, true, 1.2f, 0,
                  "  1.2", 6},
        NuminCase{"FullWholePartMovesOntoFraction", disk_size_field, 0, {"3", "6", "0"}, false, 0,
                  0, "360.0", 5},
        NuminCase{"FullWholePartThenEnter", disk_size_field, 0, {"3", "6", "0", Enter}, true, 360,
                  0, "360.0", 5},
        NuminCase{"HalfStartsInRightEntry", disk_size_field, 0.5f, no_keys, false, 0.5f, 0, "   .5",
                  3},
        NuminCase{"HalfThenDigitShiftsIn", disk_size_field, 0.5f, {"2", Enter}, true, 2.5f, 0,
                  "  2.5", 3},

        // Overwrite mode from the first digit.
        NuminCase{"StartsOnFirstDigit", sector_field, 123, no_keys, false, 123, 0, "  123", 3},
        NuminCase{"DigitOverwritesAndMovesRight", sector_field, 123, {"4"}, false, 123, 0, "  423",
                  4},
        NuminCase{"OverwriteThenEnter", sector_field, 123, {"4", Enter}, true, 423, 0, "  423", 4},
        NuminCase{"NegativeStartsOnFirstDigit", size_field, -12, no_keys, false, -12, 0, "-12", 2},
        NuminCase{"LastColumnTypedEnds", sector_field, 123, {Right, Right, "9", "8"}, true, 129, 0,
                  "  129", 6, 1},

        // Every leaving key stores the edit.
        NuminCase{"EscStoresEdit", sector_field, 123, {"4", Esc}, true, 423, 3, "  423", 4},
        NuminCase{"UpStoresEdit", sector_field, 123, {"4", Up}, true, 423, 1, "  423", 4},
        NuminCase{"DownStoresEdit", sector_field, 123, {"4", Down}, true, 423, 2, "  423", 4},
        NuminCase{"TabStoresEdit", sector_field, 123, {"4", Tab}, true, 423, 4, "  423", 4},
        NuminCase{"F1StoresEdit", sector_field, 123, {"4", F1}, true, 423, 55, "  423", 4},

        // Alt-C: value 0, field empty, back in right-entry mode.
        NuminCase{"AltCClearsAndZeroesValue", sector_field, 123, {"4", AltC}, false, 0, 0, "     ",
                  5},
        NuminCase{"AltCThenTyping", sector_field, 123, {AltC, "7", Enter}, true, 7, 0, "    7", 5},
        NuminCase{"AltCWithDecimal", disk_size_field, 12.5f, {AltC}, false, 0, 0, "   .0", 3},
        NuminCase{"AltCAfterRightEntryEnded", disk_size_field, 0, {".", AltC, "4"}, false, 0, 0,
                  "  4.0", 3},

        // Left.
        NuminCase{"LeftInEmptyFieldStays", size_field, 0, {Left}, false, 0, 0, "   ", 3},
        NuminCase{"LeftThenDigitFillsUnitsAndEnds", size_field, 0, {Left, "5", "6"}, true, 5, 0,
                  "  5", 4, 1},
        NuminCase{"LeftStopsOnFirstBlank", sector_field, 123, {Left, Left, Left}, false, 123, 0,
                  "  123", 2},
        NuminCase{"DigitOnBlankLeftOfNumber", sector_field, 123, {Left, "9", Enter}, true, 9123, 0,
                  " 9123", 3},
        NuminCase{"RightPassesOverThePoint", disk_size_field, 12.5f, {Right, Right}, false, 12.5f,
                  0, " 12.5", 5},
        NuminCase{"LeftSkipsThePoint", disk_size_field, 12.5f, {Right, Right, Left}, false, 12.5f,
                  0, " 12.5", 3},
        NuminCase{"RightPastEndLeaves", size_field, 5, {Right, "1"}, true, 5, 0, "  5", 4, 1},

        // Space and Del erase only from the left of the number.
        NuminCase{"DelAfterDigitChangesNothing", sector_field, 123, {Right, Del, Enter}, true, 123,
                  0, "  123", 4},
        NuminCase{"SpaceAfterDigitChangesNothing", sector_field, 123, {Right, " ", Enter}, true,
                  123, 0, "  123", 4},
        NuminCase{"DelErasesFromTheLeft", sector_field, 123, {Del, Del, Enter}, true, 3, 0,
                  "    3", 5},
        NuminCase{"SpacesEraseAllAndEnd", sector_field, 123, {" ", " ", " ", "1"}, true, 0, 0,
                  "     ", 6, 1},
        NuminCase{"DelEndsRightEntry", disk_size_field, 0.5f, {Del, "7"}, true, 0.7f, 0, "   .7",
                  6},
        NuminCase{"SpaceEndsRightEntry", disk_size_field, 0.5f, {" ", "7"}, true, 0.7f, 0, "   .7",
                  6},

        // Minus sign.
        NuminCase{"MinusEntersFromTheRight", size_field, 0, {"-", "5", Enter}, true, -5, 0, " -5",
                  3},
        NuminCase{"SecondMinusIgnored", size_field, 0, {"-", "-", "5", Enter}, true, -5, 0, " -5",
                  3},
        NuminCase{"MinusAndDigitsFillField", size_field, 0, {"-", "1", "2"}, true, -12, 0, "-12",
                  4},
        NuminCase{"SecondMinusAtColumnOneTyped", size_field, -5, {Left, Left, "-", Enter}, true, 0,
                  0, "--5", 2},
        NuminCase{"MinusAtColumnOne", sector_field, 1234, {Left, "-", Enter}, true, -1234, 0,
                  "-1234", 2},
        NuminCase{"MinusAfterDigitIgnored", sector_field, 123, {Right, "-", Enter}, true, 123, 0,
                  "  123", 4},
        NuminCase{"MinusOnBlankBeforeNumber", sector_field, 123, {Left, "-", Enter}, true, -123, 0,
                  " -123", 3},

        // The point.
        NuminCase{"PointIgnoredWithoutDecimals", size_field, 0, {".", "5"}, false, 0, 0, "  5", 3},
        NuminCase{"PointIgnoredInOverwrite", disk_size_field, 12.5f, {".", "3", Enter}, true, 32.5f,
                  0, " 32.5", 3},
        NuminCase{"PointIgnoredAfterLeft", disk_size_field, 0, {"4", Left, ".", "7"}, false, 0, 0,
                  " 74.0", 3},

        // Keys that do nothing.
        NuminCase{"IgnoredKeys", sector_field, 123, {Backspace, ShiftTab, ";", F2, "a", Enter}, true,
                  123, 0, "  123", 3},

        // Formatting the fraction.
        NuminCase{"RoundsHalfUp", disk_size_field, 2.25f, {Enter}, true, 2.3f, 0, "  2.3", 3},
        NuminCase{"OnePointThreeKeepsItsDigit", disk_size_field, 1.3f, no_keys, false, 1.3f, 0,
                  "  1.3", 3},
        NuminCase{"FractionRoundingToWholeShowsZero", disk_size_field, 1.96f, {Enter}, true, 1, 0,
                  "  1.0", 3},
        NuminCase{"NegativeFractionFromAbsoluteValue", disk_size_field, -2.25f, {Enter}, true,
                  -2.3f, 0, " -2.3", 3},
        NuminCase{"NegativeHalfShowsLoneMinus", disk_size_field, -0.5f, {Enter}, true, -0.5f, 0,
                  "  -.5", 3},
        NuminCase{"TwoPlacesWithLeadingZero", two_places, 7.05f, {Enter}, true, 7.05f, 0, "   7.05",
                  4},
        NuminCase{"SmallFractionRoundsUp", disk_size_field, 0.05f, {Enter}, true, 0.1f, 0, "   .1",
                  3}),
    [](const ::testing::TestParamInfo<NuminCase>& info) { return info.param.name; });

// A whole part that does not fit leaves everything as it was.
struct TooWide {
  float value;
  int width;
};

class NuminTooWide : public ::testing::TestWithParam<TooWide> {};

// Gives the cursor and the colours unusual settings beforehand, so that any change NUMIN makes
// before it turns the value down can be seen afterwards.
TEST_P(NuminTooWide, ReturnsAtOnceWithoutDrawing) {
  TestConsole con;
  mark_row(con, 17);
  set_cursor(con.screen(), {.row = 17, .col = 57, .visible = 0, .first_line = 3, .last_line = 4});
  set_colours(con.screen(), 2, 1);
  // Queues three keys, two digits and Enter. All three must still be there after the call, which
  // shows that no key was read.
  con.type("12").enter();
  // A copy, not a reference, because the cells are compared with their state before the call.
  const Screen before = con.screen();

  float value = GetParam().value;
  int width = GetParam().width, decimals = 0, fg = 7, bg = 0, exit_key = 42;
  NUMIN(con, value, width, decimals, fg, bg, exit_key);

  EXPECT_EQ(value, GetParam().value);
  EXPECT_EQ(width, GetParam().width);
  // The exit key is not even cleared, so a caller that sets it beforehand can tell this return
  // from an edit that ended with 0.
  EXPECT_EQ(exit_key, 42);
  EXPECT_EQ(con.keys_left(), 3u);
  const Screen& after = con.screen();
  EXPECT_TRUE(after.cells == before.cells);
  EXPECT_EQ(after.cursor.col, 57);
  EXPECT_FALSE(after.cursor.visible);
  EXPECT_EQ(after.cursor.first_line, 3);
  EXPECT_EQ(after.fg, 2);
  EXPECT_EQ(after.bg, 1);
}

// The sign counts towards the width: -100 needs four cells and -5 needs two, so neither fits, just
// like 1234 in three cells.
INSTANTIATE_TEST_SUITE_P(Numin, NuminTooWide,
                         ::testing::Values(TooWide{1234, 3}, TooWide{-100, 3}, TooWide{-5, 1},
                                           TooWide{100000, 5}));

// The width is raised to 1 in the caller's own variable. A single "7" then fills the field and
// ends it without Enter, and the marker in the next cell shows that no second cell was drawn.
TEST(Numin, WidthZeroBecomesOne) {
  TestConsole con;
  mark_row(con, 17);
  locate(con.screen(), 17, 57);
  con.type("7");
  float value = 0;
  int width = 0, decimals = 0, fg = 7, bg = 0, exit_key = 42;
  NUMIN(con, value, width, decimals, fg, bg, exit_key);
  EXPECT_EQ(width, 1);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(exit_key, 0);
  EXPECT_EQ(cells_at(con, 17, 57, 2), "7#");
}

// The width is corrected before the value is measured against it. The value 12 needs two cells and
// is turned down, yet the caller's width is already 1, while the exit key keeps its 42.
TEST(Numin, WidthZeroIsSetEvenWhenTheValueDoesNotFit) {
  TestConsole con;
  locate(con.screen(), 17, 57);
  float value = 12;
  int width = 0, decimals = 0, fg = 7, bg = 0, exit_key = 42;
  NUMIN(con, value, width, decimals, fg, bg, exit_key);
  EXPECT_EQ(width, 1);
  EXPECT_EQ(exit_key, 42);
}

// Colours that are both 0 would make the text invisible, so the foreground becomes 7, in the
// caller's variable too. The field is then drawn swapped, 0 on 7, and the console is left at 7 on
// 0.
TEST(Numin, BlackOnBlackBecomesGreyOnBlack) {
  TestConsole con;
  locate(con.screen(), 17, 57);
  con.type("12").enter();
  float value = 0;
  int width = 3, decimals = 0, fg = 0, bg = 0, exit_key = 42;
  NUMIN(con, value, width, decimals, fg, bg, exit_key);
  EXPECT_EQ(fg, 7);
  EXPECT_EQ(bg, 0);
  EXPECT_EQ(con.attr_at(17, 57), 7 * 16);
  EXPECT_EQ(con.screen().fg, 7);
  EXPECT_EQ(con.screen().bg, 0);
  EXPECT_EQ(value, 12);
}

// A negative count of decimals acts like zero: the field is three cells with no point, and the
// fourth cell keeps its marker. Unlike a width of zero, the caller's variable is not corrected and
// stays -2.
TEST(Numin, NegativeDecimalsGiveNoFraction) {
  TestConsole con;
  mark_row(con, 17);
  locate(con.screen(), 17, 57);
  con.type("5").enter();
  float value = 0;
  int width = 3, decimals = -2, fg = 7, bg = 0, exit_key = 42;
  NUMIN(con, value, width, decimals, fg, bg, exit_key);
  EXPECT_EQ(cells_at(con, 17, 57, 4), "  5#");
  EXPECT_EQ(value, 5);
  EXPECT_EQ(decimals, -2);
}

}  // namespace
}  // namespace torvek::testing
