/*
 * Pins down the text screen: printing with its wrap, fit and scroll rules, number forms, frames,
 * window clearing, the save buffer and cursor settings. Positions count from 1, over 25 rows of 80
 * columns. Printing moves one shared cursor and uses the current colours, so tests set both before
 * they write. Row 25 lies outside scrolling and clear_screen, but frames and the save buffer do
 * reach it.
 */
#include "platform/console/screen.h"

#include <gtest/gtest.h>

#include "platform/base/failure.h"

namespace torvek {
namespace {

std::string row_chars(const Screen& s, int row, int col, int len) {
  std::string out;
  for (int c = col; c < col + len; ++c) out += static_cast<char>(s.at(row, c).ch);
  return out;
}

// 512 = 6 * 80 + 32, so six rows fill up and the last character lands in row 13, column 32.
// Printing one character at a time keeps the fit rule for longer texts out of play.
TEST(PrintStream, FiveHundredTwelveCharactersFromRowSevenEndOnRowThirteen) {
  Screen s;
  locate(s, 7, 1);
  for (int i = 0; i < 512; ++i) print_text(s, std::string(1, static_cast<char>('A' + i % 26)));
  for (int r = 7; r <= 12; ++r) EXPECT_NE(s.at(r, 80).ch, ' ') << "row " << r;
  EXPECT_EQ(s.at(13, 32).ch, 'A' + 511 % 26);
  EXPECT_EQ(s.at(13, 33).ch, ' ');
  EXPECT_EQ(cursor_row(s), 13);
  EXPECT_EQ(cursor_col(s), 33);
}

// Only six cells are left from column 75, too few for ten characters, so the text moves down whole
// and the six cells stay blank.
TEST(PrintStream, FitRuleMovesATextThatDoesNotFitToTheNextRow) {
  Screen s;
  write_at(s, 10, 75, "0123456789");
  EXPECT_EQ(row_chars(s, 10, 75, 6), "      ");
  EXPECT_EQ(row_chars(s, 11, 1, 10), "0123456789");
  EXPECT_EQ(cursor_col(s), 11);
}

// In column 1 the next row would offer no more room, so 85 characters print as 80 and 5.
TEST(PrintStream, FitRuleDoesNotApplyInColumnOneAndLongTextsWrap) {
  Screen s;
  write_at(s, 3, 1, std::string(85, 'x'));
  EXPECT_EQ(row_chars(s, 3, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(row_chars(s, 4, 1, 6), "xxxxx ");
}

// The last character fills column 80 and leaves a wrap pending. The line end must use up that wrap
// and not add a second row to it.
TEST(PrintStream, PrintLineEndingInColumnEightyMovesDownOneRow) {
  Screen s;
  locate(s, 5, 71);
  print_line(s, "0123456789");
  EXPECT_EQ(cursor_row(s), 6);
  EXPECT_EQ(cursor_col(s), 1);
  EXPECT_FALSE(s.cursor.wrap_pending);
}

// While a wrap is pending, the stored column stays at 80 but cursor_row and cursor_col already
// report the next row. Moving the cursor has to drop the wrap, or y would land on row 6.
TEST(PrintStream, WrapPendingShowsInColumnEightyAndSetCursorEndsIt) {
  Screen s;
  write_at(s, 5, 80, "x");
  EXPECT_TRUE(s.cursor.wrap_pending);
  EXPECT_EQ(s.cursor.col, 80);
  EXPECT_EQ(cursor_row(s), 6);
  EXPECT_EQ(cursor_col(s), 1);
  locate(s, 5, 10);
  print_text(s, "y");
  EXPECT_EQ(s.at(5, 10).ch, 'y');
  EXPECT_EQ(s.at(6, 1).ch, ' ');
}

// Rows 1 to 24 move up by one, so the text just printed ends on row 23. The new row 24 is blank in
// the current colours, not in those of the row that left.
TEST(PrintStream, LineEndOnRowTwentyFourScrollsAndLeavesRowTwentyFive) {
  Screen s;
  write_at(s, 1, 1, "first");
  write_at(s, 2, 1, "second");
  s.at(25, 1) = {'Z', 112};
  set_colours(s, 0, 7);
  locate(s, 24, 1);
  print_line(s, "bottom");
  EXPECT_EQ(row_chars(s, 1, 1, 6), "second");
  EXPECT_EQ(row_chars(s, 23, 1, 6), "bottom");
  EXPECT_EQ(s.at(24, 1), (Cell{' ', 112}));
  EXPECT_EQ(s.at(25, 1), (Cell{'Z', 112}));
  EXPECT_EQ(cursor_row(s), 24);
  EXPECT_EQ(cursor_col(s), 1);
}

TEST(PrintStream, CursorControlCharactersAtTheEdges) {
  struct Case {
    int row, col;
    char ch;
    int want_row, want_col;
  };
  // Code 28 moves right and 29 moves left, crossing row ends both ways. At 24,80 and at 1,1 there
  // is nowhere to go and the cursor stays.
  const Case cases[] = {
      {24, 80, 28, 24, 80}, {10, 80, 28, 11, 1}, {10, 5, 28, 10, 6},
      {5, 1, 29, 4, 80},    {1, 1, 29, 1, 1},    {5, 9, 29, 5, 8},
  };
  for (const Case& c : cases) {
    Screen s;
    locate(s, c.row, c.col);
    print_text(s, std::string(1, c.ch));
    EXPECT_EQ(cursor_row(s), c.want_row) << int(c.ch) << " at " << c.row << "," << c.col;
    EXPECT_EQ(cursor_col(s), c.want_col) << int(c.ch) << " at " << c.row << "," << c.col;
    EXPECT_EQ(s.at(c.row, c.col).ch, ' ');
  }
}

TEST(PrintStream, BeepCharacterCountsAndWritesNothing) {
  Screen s;
  locate(s, 3, 3);
  print_text(s, "\a");
  beep(s);
  EXPECT_EQ(s.beeps, 2u);
  EXPECT_EQ(cursor_col(s), 3);
  EXPECT_EQ(s.at(3, 3).ch, ' ');
}

// 85 modulo 80 is 5, which takes the cursor from column 1 to 6. A negative count prints nothing.
TEST(PrintStream, PrintBlanksTakesTheCountModuloEighty) {
  Screen s;
  locate(s, 2, 1);
  print_blanks(s, 85);
  EXPECT_EQ(cursor_col(s), 6);
  print_blanks(s, -3);
  EXPECT_EQ(cursor_col(s), 6);
}

// The attribute is background * 16 + foreground: 7 * 16 + 0 = 112 and 1 * 16 + 15 = 0x1F.
TEST(PrintStream, WritesInTheCurrentColours) {
  Screen s;
  set_colours(s, 0, 7);
  write_at(s, 4, 4, "a");
  set_colours(s, 15, 1);
  print_text(s, "b");
  EXPECT_EQ(s.at(4, 4).attr, 112);
  EXPECT_EQ(s.at(4, 5).attr, 0x1F);
}

TEST(NumberForms, TextAndPrintForms) {
  struct Case {
    float value;
    const char* print;
  };
  // A number that is not negative gets a blank where the minus would stand, and a blank follows
  // each number. The zero before a decimal point is dropped.
  const Case cases[] = {
      {0, " 0 "},          {719, " 719 "},        {-5, "-5 "},
      {65535, " 65535 "},  {0.5f, " .5 "},        {-0.5f, "-.5 "},
      {20.6f, " 20.6 "},   {10.3f * 2, " 20.6 "}, {1.2f, " 1.2 "},
      {-32768, "-32768 "}, {1234567, " 1234567 "}, {123.4567f, " 123.4567 "},
  };
  for (const Case& c : cases) EXPECT_EQ(print_form(c.value), c.print) << c.value;
  EXPECT_EQ(text_form(719), " 719");
}

// With its two blanks the number is five characters long, and only three cells are left from
// column 78.
TEST(NumberForms, PrintNumberIsOneTextUnderTheFitRule) {
  Screen s;
  locate(s, 8, 78);
  print_number(s, 719);
  EXPECT_EQ(row_chars(s, 9, 1, 5), " 719 ");
}

TEST(ClearScreen, BlanksRowsOneToTwentyFourInTheCurrentColours) {
  Screen s;
  s.at(25, 40) = {'Q', 7};
  write_at(s, 12, 12, "text");
  set_colours(s, 0, 7);
  clear_screen(s);
  EXPECT_EQ(s.at(12, 12), (Cell{' ', 112}));
  EXPECT_EQ(s.at(24, 80), (Cell{' ', 112}));
  EXPECT_EQ(s.at(25, 40), (Cell{'Q', 7}));
  EXPECT_EQ(cursor_row(s), 1);
  EXPECT_EQ(cursor_col(s), 1);
}

TEST(Frames, DoubleFrameOnRowsFiveToFifteen) {
  Screen s;
  s.at(10, 40) = {'i', 7};
  frame(s, 5, 1, 15, 80, 2, 112);
  EXPECT_EQ(s.at(5, 1), (Cell{201, 112}));
  EXPECT_EQ(s.at(5, 80), (Cell{187, 112}));
  EXPECT_EQ(s.at(15, 1), (Cell{200, 112}));
  EXPECT_EQ(s.at(15, 80), (Cell{188, 112}));
  for (int c = 2; c < 80; ++c) {
    EXPECT_EQ(s.at(5, c).ch, 205);
    EXPECT_EQ(s.at(15, c).ch, 205);
  }
  for (int r = 6; r < 15; ++r) {
    EXPECT_EQ(s.at(r, 1).ch, 186);
    EXPECT_EQ(s.at(r, 80).ch, 186);
  }
  EXPECT_EQ(s.at(10, 40), (Cell{'i', 7}));
  EXPECT_EQ(s.at(4, 1).ch, ' ');
  EXPECT_EQ(s.at(16, 1).ch, ' ');
}

// Styles 1 and 2 choose line characters; another value is itself the code drawn on all sides, here
// 42, an asterisk. Drawing leaves the cursor alone.
TEST(Frames, SingleStyleAndAnyOtherValue) {
  Screen s;
  frame(s, 21, 1, 25, 80, 1, 112);
  EXPECT_EQ(s.at(21, 1).ch, 218);
  EXPECT_EQ(s.at(25, 80).ch, 217);
  EXPECT_EQ(s.at(23, 1).ch, 179);
  EXPECT_EQ(s.at(21, 40).ch, 196);
  frame(s, 2, 2, 6, 9, 42, 7);
  for (int c = 2; c <= 9; ++c) EXPECT_EQ(s.at(2, c).ch, 42);
  EXPECT_EQ(s.at(4, 2).ch, 42);
  EXPECT_EQ(s.at(4, 9).ch, 42);
  EXPECT_EQ(s.at(4, 5).ch, ' ');
  EXPECT_EQ(cursor_row(s), 1);
}

TEST(WindowClear, LinesZeroBlanksTheRectangleAndKeepsTheFrame) {
  Screen s;
  set_colours(s, 7, 0);
  for (int r = 1; r <= 24; ++r) write_at(s, r, 1, std::string(80, '#'));
  frame(s, 1, 1, 25, 80, 2, 112);
  window_clear(s, 2, 2, 24, 79, 0, 112);
  for (int r = 2; r <= 24; ++r)
    for (int c = 2; c <= 79; ++c) ASSERT_EQ(s.at(r, c), (Cell{' ', 112})) << r << "," << c;
  EXPECT_EQ(s.at(1, 1).ch, 201);
  EXPECT_EQ(s.at(12, 80).ch, 186);
  EXPECT_EQ(s.at(25, 80).ch, 188);
}

// Only columns 1 and 2 scroll. Row 1 takes 33 from row 3 and keeps its own 1 in column 3, giving
// 331.
TEST(WindowClear, LinesScrollTheRectangleUp) {
  Screen s;
  for (int r = 1; r <= 5; ++r) write_at(s, r, 1, std::string(3, static_cast<char>('0' + r)));
  window_clear(s, 1, 1, 5, 2, 2, 112);
  EXPECT_EQ(row_chars(s, 1, 1, 3), "331");
  EXPECT_EQ(row_chars(s, 3, 1, 3), "553");
  EXPECT_EQ(s.at(4, 1), (Cell{' ', 112}));
  // Nine lines are more than the five rows of the rectangle, so nothing in it is kept.
  window_clear(s, 1, 1, 5, 2, 9, 7);
  EXPECT_EQ(s.at(1, 1), (Cell{' ', 7}));
}

// The cursor is not part of what is saved: it stays behind the ten characters written from column
// 20, in column 30.
TEST(SaveBuffer, RestoreGivesBackEveryCellAndLeavesTheCursor) {
  Screen s;
  set_colours(s, 0, 7);
  clear_screen(s);
  frame(s, 1, 1, 25, 80, 2, 112);
  write_at(s, 9, 16, "Drive [ ]");
  const CellGrid before = s.cells;
  save_whole_screen(s);
  set_colours(s, 7, 0);
  clear_screen(s);
  frame(s, 8, 10, 16, 70, 2, 7);
  write_at(s, 12, 20, "drawn over");
  s.at(25, 5) = {'!', 0};
  restore_whole_screen(s);
  EXPECT_EQ(s.cells, before);
  EXPECT_EQ(cursor_row(s), 12);
  EXPECT_EQ(cursor_col(s), 30);
}

// There is one buffer and no stack, so a nested save loses the outer screen.
TEST(SaveBuffer, ASecondSaveReplacesTheFirst) {
  Screen s;
  write_at(s, 1, 1, "one");
  save_whole_screen(s);
  write_at(s, 1, 1, "two");
  save_whole_screen(s);
  write_at(s, 1, 1, "six");
  restore_whole_screen(s);
  EXPECT_EQ(row_chars(s, 1, 1, 3), "two");
}

TEST(SetCursor, IllegalArgumentsRaiseFiveAndKeepThePosition) {
  // A last_line without a first_line is refused too, although 7 is accepted when both are given.
  const CursorSetting bad[] = {
      {.row = 0},         {.row = 26},          {.col = 0},        {.col = 81},
      {.visible = 2},     {.first_line = 32},   {.last_line = 7}, {.first_line = 0, .last_line = 40},
  };
  for (const CursorSetting& setting : bad) {
    Screen s;
    locate(s, 4, 4);
    try {
      set_cursor(s, setting);
      ADD_FAILURE() << "no failure raised";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), err::illegal_function_call);
    }
    EXPECT_EQ(cursor_row(s), 4);
    EXPECT_EQ(cursor_col(s), 4);
  }
}

TEST(SetCursor, ShapeVisibilityAndPartialPositions) {
  Screen s;
  EXPECT_FALSE(s.cursor.visible);
  set_cursor(s, {.row = 9, .visible = 1, .first_line = 0, .last_line = 7});
  EXPECT_EQ(cursor_row(s), 9);
  EXPECT_EQ(cursor_col(s), 1);
  EXPECT_TRUE(s.cursor.visible);
  EXPECT_EQ(s.cursor.first_line, 0);
  EXPECT_EQ(s.cursor.last_line, 7);
  // The omitted row stays at 9, and a first_line given alone also becomes the last line.
  set_cursor(s, {.col = 23, .first_line = 12});
  EXPECT_EQ(cursor_row(s), 9);
  EXPECT_EQ(cursor_col(s), 23);
  EXPECT_EQ(s.cursor.last_line, 12);
}

}  // namespace
}  // namespace torvek
