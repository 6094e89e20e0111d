/*
 * Runs the text entry field against a console with scripted keys and compares the text handed
 * back, the exit key, the cells, the cursor and the colours. A table holds most cases; small
 * helpers build its longer scripts and work out the expected padding and cursor lines. When the
 * keys run out, ScriptExhausted ends the call, so a row can also describe a field that is still
 * being edited. Two separate tests cover text that is too long for the field and two calls in a
 * row on the same console.
 */
#include "fields/textin.h"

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

// The phrase search puts its field here, black on grey around it.
constexpr int field_row = 24;
// With the usual width of 30 the field covers columns 48 to 77, and the markers checked beside it
// are in columns 47 and 78.
constexpr int field_col = 48;
constexpr int normal_fg = 0;
constexpr int normal_bg = 7;

// The cursor's shape tells the mode: an underline while typing overwrites, a block while it
// inserts.
enum class Shape { underline, block };

// One row of the table. The fields with defaults are filled in order, so a row that sets the
// unused count must also spell out the shape, the width and the display before it.
struct TextinCase {
  std::string name;
  std::string text;
  std::vector<std::string> keys;
  bool leaves;  // false: still waiting for a key when the script ran out
  // Compared when the field is left. A row that still waits leaves this empty, and the test then
  // expects the caller's text to be unchanged.
  std::string want_text;
  int want_exit;
  // Blanks at the end of the text look the same on screen as the empty rest of the field. Rows
  // about trailing blanks therefore rely on the returned text, or on where End puts the cursor.
  std::string want_field;  // the field's text; the rest of the field is blank
  // May be one more than the width: a field of 30 that ended by running past its last column
  // leaves the cursor at 31.
  int want_pos;            // cursor column, counted from the field's first column
  Shape want_shape = Shape::underline;
  int width = 30;
  DisplayType display = DisplayType::colour;
  std::size_t unused = 0;  // keys left in the script
};

// Exactly fills a field of the usual width.
const std::string alphabet30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
// Leaves one cell free, so a single inserted character fills the field. It is built from the
// string above and has to stay below it, since variables in a file are initialised in order.
const std::string alphabet29 = alphabet30.substr(0, 29);

// The text must not be longer than the width: the subtraction is unsigned and would wrap round to
// a huge count. The table test checks this before it calls here.
std::string padded(const std::string& s, int width) {
  return s + std::string(static_cast<std::size_t>(width) - s.size(), ' ');
}

// Used to move a long way: 29 times Right goes from column 1 to column 30, and a thirtieth passes
// the end.
std::vector<std::string> repeated(const std::string& k, int times) {
  return std::vector<std::string>(static_cast<std::size_t>(times), k);
}

std::vector<std::string> one_key_each(const std::string& text) {
  std::vector<std::string> out;
  // The arguments are a count and a character, giving a string of length one for each keypress.
  for (char c : text) out.emplace_back(1, c);
  return out;
}

// Joins two scripts in the table. A braced list cannot stand beside a plus sign, so rows write
// std::vector{...}; a literal in it is wrapped in std::string, because the element type is deduced
// and would otherwise be a character pointer. The first script is taken by value, so appending
// changes only the copy.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Scan lines of the shape: an underline is the cell's two bottom lines, a
// block the whole cell; a monochrome cell has 14 lines, a colour one 8.
std::pair<int, int> scan_lines(Shape shape, DisplayType display) {
  const int cell_lines = display == DisplayType::monochrome ? 14 : 8;
  return {shape == Shape::block ? 0 : cell_lines - 2, cell_lines - 1};
}

// Test listings name a row rather than dump its bytes.
void PrintTo(const TextinCase& c, std::ostream* os) { *os << c.name; }

class TextinTable : public ::testing::TestWithParam<TextinCase> {};

// Queues the row's keys, runs the field and then checks it in one of two states: left, with
// everything handed back and restored, or still waiting, with the edit visible only on the screen.
TEST_P(TextinTable, EditsAsExpected) {
  const TextinCase& tc = GetParam();
  ASSERT_LE(static_cast<int>(tc.want_field.size()), tc.width) << "table row is malformed";

  TestConsole con;
  // The display type decides the cursor's scan lines, so it must be set before the field is
  // entered.
  con.screen().display = tc.display;
  mark_row(con, field_row);
  // TEXTIN, too, takes its place from the cursor, as it is given no row or column.
  locate(con.screen(), field_row, field_col);
  for (const std::string& k : tc.keys) con.key(k);

  std::string text = tc.text;
  // The exit key starts at 42, which no row expects, so one that was never written is noticed.
  int width = tc.width, fg = normal_fg, bg = normal_bg, exit_key = 42;
  bool left = true;
  try {
    TEXTIN(con, text, width, fg, bg, exit_key);
  } catch (const ScriptExhausted&) {
    // The script ran out while the field wanted another key; what is on the screen now is the
    // unfinished edit.
    left = false;
  }

  ASSERT_EQ(left, tc.leaves) << con.screen_text();
  // An edit reaches the caller's string only when the field is left, so while it waits the string
  // must still be the one passed in.
  EXPECT_EQ(text, tc.leaves ? tc.want_text : tc.text);
  EXPECT_EQ(exit_key, tc.want_exit);
  // Compares the full width, so leftovers of a longer earlier text are caught, such as a last
  // letter not blanked after Del.
  EXPECT_EQ(cells_at(con, field_row, field_col, tc.width), padded(tc.want_field, tc.width));
  const Cursor& cur = con.screen().cursor;
  EXPECT_EQ(cur.row, field_row);
  EXPECT_EQ(cur.col, field_col + tc.want_pos - 1);
  // Leaving resets the cursor to an underline even if insert mode was on, so the row's own shape
  // counts only while the field waits.
  const auto [first, last] = scan_lines(tc.leaves ? Shape::underline : tc.want_shape, tc.display);
  EXPECT_EQ(cur.first_line, first);
  EXPECT_EQ(cur.last_line, last);
  EXPECT_EQ(con.keys_left(), tc.unused);

  // Drawn in the caller's colours swapped, and nothing drawn beside it.
  const int field_attr = normal_fg * 16 + normal_bg;
  // The caller's 0 on 7 is swapped to 7 on 0, attribute 7, across the full width, blanks included.
  for (int c = field_col; c < field_col + tc.width; ++c)
    EXPECT_EQ(con.attr_at(field_row, c), field_attr) << "column " << c;
  EXPECT_EQ(con.char_at(field_row, field_col - 1), marker);
  EXPECT_EQ(con.char_at(field_row, field_col + tc.width), marker);
  EXPECT_EQ(con.beeps(), 0u);

  EXPECT_EQ(cur.visible, !tc.leaves);
  // The console's colours are the swapped ones during the edit and the caller's again afterwards.
  EXPECT_EQ(con.screen().fg, tc.leaves ? normal_fg : normal_bg);
  EXPECT_EQ(con.screen().bg, tc.leaves ? normal_bg : normal_fg);
  EXPECT_EQ(width, tc.width);
}

const std::vector<std::string> no_keys;
const std::string one_two_three = "ONE TWO THREE";  // words start at columns 1, 5 and 9

// Insert mode needs a free cell and text under the cursor: Ins does nothing on a full field or
// after the text, and moving past the text with End turns it off. Inserting "Z" before 29 letters
// makes 30 and ends the field, although the cursor is only at 2. Blanks at the end of the caller's
// text are dropped on entry and again by Alt-R, but typed ones are kept. Typing beyond the text
// fills the gap: after Ctrl-End leaves "HELLO", three times Right and "X" give "HELLO   X".
INSTANTIATE_TEST_SUITE_P(
    Textin, TextinTable,
    ::testing::Values(
        // Typing in overwrite mode, and running past the end.
        TextinCase{"EmptyFieldShowsBlanks", "", no_keys, false, "", 0, "", 1},
        TextinCase{"TypesAbcThenEnter", "", {"A", "B", "C", Enter}, true, "ABC", 0, "ABC", 4},
        TextinCase{"ThirtiethCharacterEnds", "", one_key_each(alphabet30 + "Q"), true, alphabet30,
                   0, alphabet30, 31, Shape::underline, 30, DisplayType::colour, 1},
        TextinCase{"OverwriteReplaces", "HELLO", {"J", "E", "L", Enter}, true, "JELLO", 0, "JELLO",
                   4},
        TextinCase{"TypingBeyondTextFillsGapWithBlanks", "AB", {End, Right, Right, "X", Enter},
                   true, "AB  X", 0, "AB  X", 6},
        TextinCase{"RightToLastColumnWaits", "", repeated(Right, 29), false, "", 0, "", 30},
        TextinCase{"RightPastLastColumnEnds", "", repeated(Right, 30) + std::vector{std::string("Q")},
                   true, "", 0, "", 31, Shape::underline, 30, DisplayType::colour, 1},
        TextinCase{"EndGoesAfterText", "HELLO", {End}, false, "", 0, "HELLO", 6},
        TextinCase{"EndOnFullTextEnds", alphabet30, {End, "Q"}, true, alphabet30, 0, alphabet30, 31,
                   Shape::underline, 30, DisplayType::colour, 1},
        TextinCase{"HomeGoesToColumnOne", "HELLO", {End, Home, "J", Enter}, true, "JELLO", 0,
                   "JELLO", 2},
        TextinCase{"LeftStopsAtColumnOne", "HELLO", {Right, Left, Left, "J", Enter}, true, "JELLO",
                   0, "JELLO", 2},

        // Insert mode and the cursor shapes.
        TextinCase{"InsertPutsXBeforeHello", "HELLO", {Ins, "X"}, false, "", 0, "XHELLO", 2,
                   Shape::block},
        TextinCase{"InsAgainGivesUnderline", "HELLO", {Ins, "X", Ins}, false, "", 0, "XHELLO", 2},
        TextinCase{"InsertThenEnter", "HELLO", {Ins, "X", Enter}, true, "XHELLO", 0, "XHELLO", 2},
        TextinCase{"InsertInTheMiddle", "HELLO", {Right, Right, Ins, "X", "Y"}, false, "", 0,
                   "HEXYLLO", 5, Shape::block},
        TextinCase{"MonochromeUnderline", "HELLO", no_keys, false, "", 0, "HELLO", 1,
                   Shape::underline, 30, DisplayType::monochrome},
        TextinCase{"MonochromeBlock", "HELLO", {Ins}, false, "", 0, "HELLO", 1, Shape::block, 30,
                   DisplayType::monochrome},
        TextinCase{"InsertFillingFieldEnds", alphabet29, {Ins, "Z", "Q"}, true, "Z" + alphabet29, 0,
                   "Z" + alphabet29, 2, Shape::underline, 30, DisplayType::colour, 1},
        TextinCase{"InsOnFullFieldDoesNothing", alphabet30, {Ins, "X"}, false, "", 0,
                   "X" + alphabet30.substr(1), 2},
        TextinCase{"InsAfterTextDoesNothing", "HELLO", {End, Ins}, false, "", 0, "HELLO", 6},
        TextinCase{"LeavingTextInInsertSwitchesBack", "HELLO", {Ins, End, Left, "X"}, false, "", 0,
                   "HELLX", 6},
        TextinCase{"BackspaceInInsertKeepsInsert", "HELLO", {Right, Ins, Backspace}, false, "", 0,
                   "ELLO", 1, Shape::block},

        // Backspace and Del.
        TextinCase{"BackspaceAtColumnOne", "HELLO", {Backspace}, false, "", 0, "HELLO", 1},
        TextinCase{"BackspaceAfterText", "HELLO", {End, Backspace, Enter}, true, "HELL", 0, "HELL",
                   5},
        TextinCase{"BackspaceBeyondTextOnlyMoves", "HELLO", {End, Right, Right, Backspace, Enter},
                   true, "HELLO", 0, "HELLO", 7},
        TextinCase{"BackspaceInsideText", "HELLO", {Right, Right, Backspace, Enter}, true, "HLLO", 0,
                   "HLLO", 2},
        TextinCase{"DelClosesGap", "HELLO", {Right, Del, Enter}, true, "HLLO", 0, "HLLO", 2},
        TextinCase{"DelOnLastCharacter", "HELLO", {End, Left, Del, Enter}, true, "HELL", 0, "HELL",
                   5},
        TextinCase{"DelBeyondText", "HELLO", {End, Del, Enter}, true, "HELLO", 0, "HELLO", 6},
        TextinCase{"DelOnFullField", alphabet30, {Del, Enter}, true, alphabet30.substr(1), 0,
                   alphabet30.substr(1), 1},

        // Word moves.
        TextinCase{"CtrlRightToNextWord", one_two_three, {CtrlRight}, false, "", 0, one_two_three,
                   5},
        TextinCase{"CtrlRightTwice", one_two_three, {CtrlRight, CtrlRight}, false, "", 0,
                   one_two_three, 9},
        TextinCase{"CtrlRightOnLastWord", one_two_three, {CtrlRight, CtrlRight, CtrlRight}, false,
                   "", 0, one_two_three, 9},
        TextinCase{"CtrlRightOverSeveralBlanks", "AB   CD", {CtrlRight}, false, "", 0, "AB   CD", 6},
        TextinCase{"CtrlRightFromBlank", "AB   CD", {Right, Right, CtrlRight}, false, "", 0,
                   "AB   CD", 6},
        TextinCase{"CtrlRightOverTypedTrailingBlanks", "AB", {End, " ", " ", Home, CtrlRight}, false,
                   "", 0, "AB  ", 1},
        TextinCase{"CtrlLeftFromInsideWord", one_two_three, {CtrlRight, Right, CtrlLeft}, false, "",
                   0, one_two_three, 5},
        TextinCase{"CtrlLeftFromWordStart", one_two_three, {CtrlRight, CtrlRight, CtrlLeft}, false,
                   "", 0, one_two_three, 5},
        TextinCase{"CtrlLeftToColumnOne", one_two_three, {CtrlRight, CtrlLeft}, false, "", 0,
                   one_two_three, 1},
        TextinCase{"CtrlLeftAtColumnOne", one_two_three, {CtrlLeft}, false, "", 0, one_two_three,
                   1},
        TextinCase{"CtrlLeftOverBlanksAfterText", one_two_three, {End, Right, Right, CtrlLeft},
                   false, "", 0, one_two_three, 9},
        TextinCase{"CtrlLeftWithLeadingBlanks", "  AB", {End, CtrlLeft, CtrlLeft}, false, "", 0,
                   "  AB", 1},

        // Erase to the end.
        TextinCase{"CtrlEndErasesToEnd", "HELLO WORLD", repeated(Right, 5) + std::vector{CtrlEnd},
                   false, "", 0, "HELLO", 6},
        TextinCase{"CtrlEndThenTypeBeyondOldEnd", "HELLO WORLD",
                   repeated(Right, 5) + std::vector{CtrlEnd, Right, Right, Right, std::string("X"),
                                                    Enter},
                   true, "HELLO   X", 0, "HELLO   X", 10},
        TextinCase{"CtrlEndShortensText", "HELLO WORLD",
                   repeated(Right, 5) + std::vector{CtrlEnd, Home, End}, false, "", 0, "HELLO", 6},
        TextinCase{"CtrlEndAfterText", "HELLO", {End, CtrlEnd, Enter}, true, "HELLO", 0, "HELLO",
                   6},

        // Clear and restore.
        TextinCase{"AltREmptiesEdits", "HELLO", {"X", "Y", Ins, "Z", AltR}, false, "", 0, "HELLO",
                   1},
        TextinCase{"AltRThenEnter", "HELLO", {"X", Right, Ins, "Z", AltR, Enter}, true, "HELLO", 0,
                   "HELLO", 1},
        TextinCase{"AltRTrimsTheCallerTextAgain", "HI  ", {"X", AltR, End}, false, "", 0, "HI", 3},
        TextinCase{"AltCEmptiesAndLeavesInsert", "HELLO", {Right, Ins, AltC}, false, "", 0, "", 1},
        TextinCase{"AltCThenType", "HELLO", {AltC, "H", "I", Enter}, true, "HI", 0, "HI", 3},
        TextinCase{"AltRAfterAltC", "HELLO", {AltC, AltR, Enter}, true, "HELLO", 0, "HELLO", 1},

        // Every leaving key hands back the edit.
        TextinCase{"EscHandsBackEdit", "HELLO", {"J", Esc}, true, "JELLO", 3, "JELLO", 2},
        TextinCase{"UpHandsBackEdit", "HELLO", {"J", Up}, true, "JELLO", 1, "JELLO", 2},
        TextinCase{"DownHandsBackEdit", "HELLO", {"J", Down}, true, "JELLO", 2, "JELLO", 2},
        TextinCase{"TabHandsBackEdit", "HELLO", {"J", Tab}, true, "JELLO", 4, "JELLO", 2},
        TextinCase{"F1HandsBackEdit", "HELLO", {"J", F1}, true, "JELLO", 55, "JELLO", 2},

        // Trailing blanks.
        TextinCase{"TrailingBlanksRemovedLeadingKept", "  HI   ", {End, Enter}, true, "  HI", 0,
                   "  HI", 5},
        TextinCase{"TypedTrailingBlanksKept", "HI", {End, " ", " ", Enter}, true, "HI  ", 0, "HI  ",
                   5},
        TextinCase{"AllBlankTextIsEmpty", "     ", {End, Enter}, true, "", 0, "", 1},
        TextinCase{"FitsOnceTrailingBlanksGo", "TOO  ", {Enter}, true, "TOO", 0, "TOO", 1,
                   Shape::underline, 3},

        // Other keys.
        TextinCase{"SemicolonIsTyped", "", {";", Enter}, true, ";", 0, ";", 2},
        TextinCase{"HighCharacterIsTyped", "", {"\xC8", Enter}, true, "\xC8", 0, "\xC8", 2},
        TextinCase{"IgnoredKeys", "AB", {ShiftTab, "\x01", "\x1f", F2, Enter}, true, "AB", 0, "AB",
                   1}),
    [](const ::testing::TestParamInfo<TextinCase>& info) { return info.param.name; });

// Without its trailing blanks the text has 7 characters, too many for a width of 5, so TEXTIN
// returns before drawing or reading a key.
TEST(Textin, TextLongerThanWidthReturnsAtOnce) {
  TestConsole con;
  mark_row(con, field_row);
  set_cursor(con.screen(), {.row = field_row, .col = field_col, .visible = 0, .first_line = 3,
                            .last_line = 4});
  con.type("X").enter();
  const Screen before = con.screen();

  // The two blanks at the end show that trimming for the length check leaves the caller's string
  // alone.
  std::string text = "TOOLONG  ";
  int width = 5, fg = normal_fg, bg = normal_bg, exit_key = 42;
  TEXTIN(con, text, width, fg, bg, exit_key);

  EXPECT_EQ(text, "TOOLONG  ");
  // The exit key has been cleared by this point, unlike in NUMIN, which leaves it untouched when a
  // value does not fit. A caller therefore cannot tell this return from Enter by the exit key.
  EXPECT_EQ(exit_key, 0);
  // Both queued keys, the letter and Enter, must be left over.
  EXPECT_EQ(con.keys_left(), 2u);
  const Screen& after = con.screen();
  EXPECT_TRUE(after.cells == before.cells);
  EXPECT_EQ(after.cursor.col, field_col);
  EXPECT_FALSE(after.cursor.visible);
  EXPECT_EQ(after.cursor.first_line, 3);
  // The swapped colours stay set.
  EXPECT_EQ(after.fg, normal_bg);
  EXPECT_EQ(after.bg, normal_fg);
}

// Leaves the first call with insert mode on and a text of its own, to show that neither carries
// over. The cursor is placed again between the calls because the first one leaves it on the third
// cell, after "AB".
TEST(Textin, EachCallStartsAfresh) {
  TestConsole con;
  locate(con.screen(), field_row, field_col);
  con.key(Ins).type("AB").key(Esc);
  std::string text = "XY";
  int width = 30, fg = normal_fg, bg = normal_bg, exit_key = 42;
  TEXTIN(con, text, width, fg, bg, exit_key);
  // The second half starts from this result, so the test stops if the first call went wrong.
  ASSERT_EQ(text, "ABXY");

  // A second call starts in overwrite mode and restores its own text.
  locate(con.screen(), field_row, field_col);
  // The first call took all four of its keys, so the second starts with "Q". Alt-R must bring back
  // "ZZ", the text of this call, and not "XY".
  con.type("Q").key(AltR).key(Enter);
  text = "ZZ";
  TEXTIN(con, text, width, fg, bg, exit_key);
  EXPECT_EQ(text, "ZZ");
  EXPECT_EQ(exit_key, 0);
  // The first call left "ABXY" in these four cells; the two blanks show that the second one
  // cleared what lay beyond its shorter text.
  EXPECT_EQ(cells_at(con, field_row, field_col, 4), "ZZ  ");
}

}  // namespace
}  // namespace torvek::testing
