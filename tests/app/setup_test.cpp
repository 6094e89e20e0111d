#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/setup.h"
#include "platform/console/keys.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::ScriptExhausted;
using testing::TestConsole;

// Only the current drive and closing the output file concern the dialog;
// anything else it touches is a fault.
struct FakeDisks : DiskServices {
  // Holds a character code, not a drive index. The dialog turns it into the starting target
  // letter, so tests change it to tell the current drive from a typed or earlier target.
  int drive = 'C';
  // A count and not a flag, so a test can require that quitting closes the output exactly once.
  int closes = 0;

  int current_drive() override { return drive; }
  void close_output() override { ++closes; }

  DriveSize read_drive_size(std::string_view) override {
    unexpected("read_drive_size");
    return {};
  }
  Geometry geometry(std::string_view) override {
    unexpected("geometry");
    return {};
  }
  int find_first(std::string_view, NameRule) override {
    unexpected("find_first");
    return 0;
  }
  int write_probe(std::string_view) override {
    unexpected("write_probe");
    return 0;
  }
  void delete_files(std::string_view, NameRule) override { unexpected("delete_files"); }

  static void unexpected(const char* what) { ADD_FAILURE() << "the setup dialog called " << what; }
};

const std::string esc = "\x1b";
const std::string enter = "\r";
std::string f(key::Scan s) { return key::extended(s); }

// The prompts differ in length: this one has 76 characters, while toggle_msg fills all 78 columns.
// A shorter prompt leaves the tail of the line under it in place, which is why expectations are
// built with over().
const std::string read_drive_msg =
    "    Press the letter of the drive with the disk to be READ.   Esc to quit.  ";
const std::string toggle_msg =
    "  X - Selects an option.  Spacebar - Removes the option.  Esc key - backs up. ";
const std::string target_msg =
    "                  Press the letter of the drive to WRITE TO.                 ";
const std::string size_msg =
    "  Type a number less than the maximum file size your text editor will handle.";

// Row 23 from column 2 to 79 as it should read: `text` over what was there.
std::string over(const std::string& before, const std::string& text) {
  // Index 0 of the line is column 2 of the screen. The text must not be longer than the line, or
  // the result would outgrow the 78 columns it is compared with.
  std::string line = before;
  line.replace(0, text.size(), text);
  return line;
}
const std::string blank_line(78, ' ');

std::string menu_line() {
  std::string line = blank_line;
  // Takes screen columns and subtracts 2 to get the string index, so the F2 text at column 3
  // starts at index 1.
  auto put = [&](int col, const std::string& t) { line.replace(col - 2, t.size(), t); };
  put(3, "F2 - READ ENTIRE DISK");
  put(29, "F4 - SELECT SECTORS");
  put(53, "F6 - QUIT");
  put(66, "Esc - BACK UP");
  return line;
}

// A screen position counted from 1. The defaulted comparison lets it be used in EXPECT_EQ, and the
// stream operator below makes a mismatch print as (row, col).
struct Where {
  int row;
  int col;
  bool operator==(const Where&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Where& w) {
  return os << "(" << w.row << ", " << w.col << ")";
}

// The cell between the brackets. "Drive [ ]" starts at column 16, so its bracket is at 22 and the
// letter at 23. In the same way the marks are at 64, in texts that start at 46.
constexpr Where read_drive_cell{9, 23};
constexpr Where read_all_cell{9, 64};
constexpr Where translate_cell{10, 64};
constexpr Where target_cell{17, 23};
constexpr Where menu_cell{23, 4};

Where cursor(const TestConsole& c) { return {c.screen().cursor.row, c.screen().cursor.col}; }
std::string message(const TestConsole& c) { return c.text_at(23, 2, 78); }
std::string cell(const TestConsole& c, Where w) { return c.text_at(w.row, w.col, 1); }

// Each string is one key press, even when it holds two characters as the extended keys do. Typing
// 100 therefore takes three entries.
TestConsole scripted(const std::vector<std::string>& keys) {
  TestConsole c;
  for (const std::string& k : keys) c.key(k);
  return c;
}

// Draws the setup screen and runs the dialog on it, as every fresh pass does.
SetupChoice run(TestConsole& c, FakeDisks& d, Settings& s) {
  draw_setup_screen(c);
  return setup_dialog(c, d, s);
}

// Runs the dialog until it waits for a key that the script does not hold;
// the screen and the cursor then show where it stands.
void run_until_waiting(TestConsole& c, FakeDisks& d, Settings& s) {
  EXPECT_THROW(run(c, d, s), ScriptExhausted);
}

// Parameterised cases print by name, not as raw bytes.
template <typename Case>
  requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Settings as a finished pass leaves them. A mark of " " means the option was left blank, while ""
// means no choice has been made yet. Enter accepts the first and waits on the second.
Settings earlier_pass() {
  return {.read_drive = "D", .read_all_mark = " ", .translate_mark = "X", .max_kilobytes = 50,
          .target_drive = "F"};
}

// ---- the setup screen ------------------------------------------------------

// The screen built independently: frames by their rules, then the texts.
std::array<std::array<int, 81>, 26> expected_setup_chars() {
  // One row and one column larger than the screen, so that the indices are the screen's own
  // 1-based positions. Index 0 is filled but not compared.
  std::array<std::array<int, 81>, 26> g{};
  for (auto& row : g) row.fill(' ');
  for (int c = 2; c <= 79; ++c) g[1][c] = g[25][c] = 205;
  for (int c = 2; c <= 79; ++c) g[21][c] = 196;
  for (int r = 2; r <= 24; ++r) g[r][1] = g[r][80] = 186;
  // Corners and the ends of the row 21 divider come after the straight lines. The side loop runs
  // from row 2 to 24 and has already put a plain side piece at both ends of row 21.
  g[1][1] = 201;
  g[1][80] = 187;
  g[25][1] = 200;
  g[25][80] = 188;
  g[21][1] = 199;
  g[21][80] = 182;
  auto put = [&](int r, int c, std::string_view t) {
    // The cast keeps characters above 127 from turning negative where char is signed, so they
    // would still equal the console's codes.
    for (char ch : t) g[r][c++] = static_cast<unsigned char>(ch);
  };
  // Overwrites part of the top frame, so it has to come after the edges are drawn. The 15
  // characters, spaces included, cover columns 33 to 47.
  put(1, 33, " TORVEKANDRIS! ");
  put(2, 36, "(ver.1.3)");
  put(7, 16, "READ FROM;");
  put(9, 16, "Drive [ ]");
  put(7, 46, "WHAT TYPE OF READ?");
  put(9, 46, "Read All Data    [ ]");
  put(10, 46, "Read & Translate [ ]");
  put(15, 16, "TARGET DRIVE;");
  put(17, 16, "Drive [ ]");
  put(15, 46, "MAXIMUM FILE SIZE;");
  put(17, 46, "Kilobytes [   ]");
  return g;
}

// The stretch of row 3 that holds the notice. Its wording is not fixed here, so the cell-by-cell
// comparison leaves it out and a test of its own checks where it starts and ends.
bool in_notice(int r, int c) { return r == 3 && c >= 15 && c <= 79; }

TEST(SetupScreen, EveryCellHoldsItsCharacterOverWhateverWasThere) {
  TestConsole c;
  Screen& s = c.screen();
  // Foreground 14 on background 1 is 1 * 16 + 14 = 0x1E, the attribute the cells are filled with
  // next. Both the pen and the cells are thus different from the normal colours before drawing.
  set_colours(s, 14, 1);
  for (Cell& cl : s.cells) cl = Cell{'#', 0x1E};  // row 25 too: the frames must cover it
  draw_setup_screen(c);
  const auto want = expected_setup_chars();
  for (int r = 1; r <= 25; ++r)
    for (int col = 1; col <= 80; ++col)
      if (!in_notice(r, col)) {
        // EXPECT and not ASSERT, so a misplaced text shows up as the full list of wrong cells.
        EXPECT_EQ(c.char_at(r, col), want[r][col]) << "at (" << r << ", " << col << ")";
      }
}

TEST(SetupScreen, TitleIsInverseAndEverythingElseInNormalColours) {
  TestConsole c;
  for (Cell& cl : c.screen().cells) cl = Cell{'#', 0x1E};
  draw_setup_screen(c);
  for (int r = 1; r <= 25; ++r)
    for (int col = 1; col <= 80; ++col) {
      // Columns 33 to 47, the 15 characters of the title with the space on either side.
      const bool title = r == 1 && col >= 33 && col < 33 + 15;
      EXPECT_EQ(c.attr_at(r, col), title ? inverse_attr : normal_attr) << "at (" << r << ", " << col << ")";
    }
  // The pen must be back to normal after the inverse title, because the dialog's later writes use
  // whatever colours are current.
  EXPECT_EQ(c.screen().fg, normal_fg);
  EXPECT_EQ(c.screen().bg, normal_bg);
}

TEST(SetupScreen, MakersNoticeIsOneLineThatEndsBeforeTheBorder) {
  TestConsole c;
  draw_setup_screen(c);
  // 79 - 15 + 1 = 65 columns, up to the last one inside the right border.
  const std::string row = c.text_at(3, 15, 65);  // columns 15 to 79
  EXPECT_NE(row.front(), ' ') << "the notice starts at column 15";
  EXPECT_NE(row.find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(c.char_at(3, 80), 186) << "the right border is not overwritten";
  EXPECT_EQ(c.text_at(3, 2, 13), std::string(13, ' '));
  EXPECT_EQ(c.text_at(4, 2, 78), std::string(78, ' ')) << "nothing wraps onto row 4";
}

// ---- a whole pass ----------------------------------------------------------

TEST(SetupDialog, FirstPassFillsEverySettingAndShowsIt) {
  // "a" takes the read drive, "x" marks read all and passes over translate, and Enter keeps the
  // target. The third digit fills the size field and ends it, so no Enter follows before F2.
  TestConsole c = scripted({"a", "x", enter, "1", "0", "0", f(key::f2)});
  FakeDisks d;
  Settings s;
  EXPECT_EQ(run(c, d, s), SetupChoice::read_entire_disk);
  EXPECT_EQ(s.read_drive, "A");
  EXPECT_EQ(s.read_all_mark, "X");
  // Translate was never visited, yet it holds a blank and not "", because marking one type of read
  // clears the other.
  EXPECT_EQ(s.translate_mark, " ");
  EXPECT_EQ(s.target_drive, "C");
  EXPECT_EQ(s.max_kilobytes, 100);
  EXPECT_EQ(c.beeps(), 0u);
  EXPECT_EQ(d.closes, 0);
  EXPECT_EQ(cell(c, read_drive_cell), "A");
  EXPECT_EQ(cell(c, read_all_cell), "X");
  EXPECT_EQ(cell(c, translate_cell), " ");
  EXPECT_EQ(cell(c, target_cell), "C");
  EXPECT_EQ(c.text_at(17, 57, 3), "100");
  EXPECT_EQ(message(c), menu_line());
}

TEST(SetupDialog, LaterPassStartsFromEarlierChoicesAndEnterKeepsThem) {
  // One Enter for each of the five fields, then F4 on the menu line. Read all is " " here, which
  // Enter accepts, so translate is visited too.
  TestConsole c = scripted({enter, enter, enter, enter, enter, f(key::f4)});
  FakeDisks d;
  d.drive = 'E';
  Settings s = earlier_pass();
  EXPECT_EQ(run(c, d, s), SetupChoice::select_sectors);
  EXPECT_EQ(s.read_drive, "D");
  EXPECT_EQ(s.read_all_mark, " ");
  EXPECT_EQ(s.translate_mark, "X");
  EXPECT_EQ(s.max_kilobytes, 50);
  // The target is the one field that does not carry over: the current drive E replaces the earlier
  // F.
  EXPECT_EQ(s.target_drive, "E");
  EXPECT_EQ(c.beeps(), 0u);
}

TEST(SetupDialog, LaterPassShowsTheReadDriveWhenItsFieldStarts) {
  TestConsole c;
  FakeDisks d;
  Settings s = earlier_pass();
  // With no keys in the script, the dialog stops at its very first key read, before anything can
  // change the settings.
  run_until_waiting(c, d, s);
  EXPECT_EQ(cursor(c), read_drive_cell);
  EXPECT_TRUE(c.screen().cursor.visible);
  EXPECT_EQ(cell(c, read_drive_cell), "D");
  EXPECT_EQ(message(c), over(blank_line, read_drive_msg));
}

// ---- the read drive --------------------------------------------------------

struct LetterCase {
  // The key exactly as the console delivers it, so an extended key is a two-character string.
  std::string key;
  std::string taken;  // "" when refused
};

// LetterCase has no name member, so the constrained template above does not apply to it.
// PrintToString escapes control characters, which keeps keys such as Tab readable in the output.
void PrintTo(const LetterCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.key); }

class ReadDriveKeys : public ::testing::TestWithParam<LetterCase> {};

TEST_P(ReadDriveKeys, LettersAToGAreTakenInUpperCaseAndAnythingElseBeeps) {
  const LetterCase& k = GetParam();
  TestConsole c = scripted({k.key});
  FakeDisks d;
  Settings s;
  run_until_waiting(c, d, s);
  // A refused key must leave no trace except the beep: the cursor, the cell and the setting all
  // stay as they were.
  if (k.taken.empty()) {
    EXPECT_EQ(c.beeps(), 1u);
    EXPECT_EQ(cursor(c), read_drive_cell);
    EXPECT_EQ(cell(c, read_drive_cell), " ");
    EXPECT_EQ(s.read_drive, "");
  } else {
    EXPECT_EQ(c.beeps(), 0u);
    EXPECT_EQ(cursor(c), read_all_cell);
    EXPECT_EQ(cell(c, read_drive_cell), k.taken);
    EXPECT_EQ(s.read_drive, k.taken);
  }
}

// The refused keys include both neighbours of the accepted range, "@" just before "A" and "H" just
// after "G", so an off-by-one in either bound would show.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadDriveKeys,
    ::testing::Values(LetterCase{"a", "A"}, LetterCase{"g", "G"}, LetterCase{"A", "A"},
                      LetterCase{"G", "G"}, LetterCase{"d", "D"}, LetterCase{"h", ""},
                      LetterCase{"H", ""}, LetterCase{"z", ""}, LetterCase{"@", ""},
                      LetterCase{"1", ""}, LetterCase{" ", ""}, LetterCase{"\t", ""},
                      LetterCase{f(key::f1), ""}, LetterCase{f(key::f2), ""},
                      LetterCase{f(key::left), ""},
                      // character 0 plus the scan code of A: not the letter
                      LetterCase{std::string{'\0', 'A'}, ""}));

TEST(SetupDialog, EnterOnAnEmptyReadDriveWaitsSilentlyForALetter) {
  // Two Enters in a row show that the field goes on waiting. The "b" that follows is still taken
  // as the first letter.
  TestConsole c = scripted({enter, enter, "b"});
  FakeDisks d;
  Settings s;
  run_until_waiting(c, d, s);
  EXPECT_EQ(c.beeps(), 0u);
  EXPECT_EQ(s.read_drive, "B");
  EXPECT_EQ(cursor(c), read_all_cell);
}

TEST(SetupDialog, EnterOnAnEmptyReadDriveStaysInItsField) {
  TestConsole c = scripted({enter});
  FakeDisks d;
  Settings s;
  run_until_waiting(c, d, s);
  EXPECT_EQ(c.beeps(), 0u);
  EXPECT_EQ(cursor(c), read_drive_cell);
  EXPECT_EQ(message(c), over(blank_line, read_drive_msg));
}

struct QuitCase {
  const char* name;
  std::vector<std::string> keys;
};

class QuitKeys : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitKeys, QuitClosesTheOutputClearsTheScreenAndKeepsTheSettings) {
  TestConsole c = scripted(GetParam().keys);
  FakeDisks d;
  Settings s = earlier_pass();
  const Settings before = s;
  EXPECT_EQ(run(c, d, s), SetupChoice::quit);
  // Exactly one close, whether the dialog is left from its first field or from the menu line.
  EXPECT_EQ(d.closes, 1);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(c.row_text(r), std::string(80, ' ')) << "row " << r;
  // Clearing stops at row 24, so the bottom frame's left corner is still there.
  EXPECT_EQ(c.char_at(25, 1), 200) << "row 25 is left as it was";
  // The target is not compared, because it may change on the way out. The F6 case passes through
  // the target field, where the current drive C replaces the earlier F.
  EXPECT_EQ(s.read_drive, before.read_drive);
  EXPECT_EQ(s.read_all_mark, before.read_all_mark);
  EXPECT_EQ(s.translate_mark, before.translate_mark);
  EXPECT_EQ(s.max_kilobytes, before.max_kilobytes);
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitKeys,
                         ::testing::Values(QuitCase{"EscOnTheReadDrive", {esc}},
                                           QuitCase{"F6OnTheMenuLine",
                                                    {enter, enter, enter, enter, enter, f(key::f6)}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the two marks ---------------------------------------------------------

struct MarksCase {
  const char* name;
  std::string read_all_before;
  std::string translate_before;
  std::vector<std::string> keys;  // after the read drive
  std::string read_all;
  std::string translate;
};

class Marks : public ::testing::TestWithParam<MarksCase> {};

TEST_P(Marks, ExactlyOneTypeOfReadIsChosenOnScreenAndInTheSettings) {
  const MarksCase& m = GetParam();
  // Every case needs a read drive first, so the "a" is added here and the cases list only what
  // follows it.
  std::vector<std::string> keys{"a"};
  keys.insert(keys.end(), m.keys.begin(), m.keys.end());
  TestConsole c = scripted(keys);
  FakeDisks d;
  Settings s;
  s.read_all_mark = m.read_all_before;
  s.translate_mark = m.translate_before;
  // Drawn here instead of through run(), because the question marks have to be planted between
  // drawing the screen and starting the dialog.
  draw_setup_screen(c);
  // As a restored screen would show them, so every write is visible.
  write_at(c.screen(), read_all_cell.row, read_all_cell.col, "?");
  write_at(c.screen(), translate_cell.row, translate_cell.col, "?");
  EXPECT_THROW(setup_dialog(c, d, s), ScriptExhausted);
  // Whatever the keys were, the dialog may only move on with one mark set. Reaching the target
  // drive shows that it did.
  EXPECT_EQ(cursor(c), target_cell) << "the dialog goes on to the target drive";
  EXPECT_EQ(s.read_all_mark, m.read_all);
  EXPECT_EQ(s.translate_mark, m.translate);
  EXPECT_EQ(cell(c, read_all_cell), m.read_all);
  EXPECT_EQ(cell(c, translate_cell), m.translate);
  EXPECT_EQ(c.beeps(), 0u);
}

// The rule behind the cases is that an X clears the other mark, and leaving both blank falls back
// to read all. In the empty-mark case the first Enter is ignored, the space blanks read all and
// moves on, the second Enter is ignored on translate, and "x" then chooses it.
INSTANTIATE_TEST_SUITE_P(
    Rules, Marks,
    ::testing::Values(
        MarksCase{"XOnReadAllSkipsTranslate", "", "", {"x"}, "X", " "},
        MarksCase{"XOnReadAllClearsAnEarlierTranslate", " ", "X", {"X"}, "X", " "},
        MarksCase{"BlankOnBothChoosesReadAll", "", "", {" ", " "}, "X", " "},
        MarksCase{"XOnTranslateClearsReadAll", "", "", {" ", "x"}, " ", "X"},
        MarksCase{"EnterKeepsEarlierReadAll", "X", " ", {enter}, "X", " "},
        MarksCase{"EnterKeepsEarlierTranslate", " ", "X", {enter, enter}, " ", "X"},
        MarksCase{"EnterOnEmptyMarksWaitsForAKey", "", "", {enter, " ", enter, "x"}, " ", "X"},
        // back from the target to translate, which was skipped on the way
        MarksCase{"TranslateAfterBackingUpClearsReadAll", "", "", {"x", esc, "x"}, " ", "X"},
        MarksCase{"BlankTranslateAfterBackingUpKeepsReadAll", "", "", {"x", esc, " "}, "X", " "}),
    [](const auto& info) { return std::string(info.param.name); });

class RefusedToggleKeys : public ::testing::TestWithParam<std::string> {};

TEST_P(RefusedToggleKeys, BeepAndStayOnTheMark) {
  TestConsole c = scripted({"a", GetParam()});
  FakeDisks d;
  Settings s;
  run_until_waiting(c, d, s);
  EXPECT_EQ(c.beeps(), 1u);
  EXPECT_EQ(cursor(c), read_all_cell);
  EXPECT_EQ(cell(c, read_all_cell), " ");
  // Still "" and not " ": a refused key does not count as having left the option blank.
  EXPECT_EQ(s.read_all_mark, "");
  EXPECT_EQ(message(c), over(blank_line, toggle_msg));
}

// The last value is character 0 followed by the code of X. Looking only at the last character
// would wrongly take it for an X.
INSTANTIATE_TEST_SUITE_P(Keys, RefusedToggleKeys,
                         ::testing::Values("a", "y", "1", "-", "\t", f(key::f1), f(key::down),
                                           std::string{'\0', 'X'}));

// ---- backing up ------------------------------------------------------------

struct BackUpCase {
  const char* name;
  std::vector<std::string> keys;
  // The field that should be waiting after the last Esc, and the whole of row 23 at that moment,
  // including what shows past the end of the current prompt.
  Where cursor;
  std::string message;
};

class BackUps : public ::testing::TestWithParam<BackUpCase> {};

TEST_P(BackUps, EscReturnsToThePreviousField) {
  const BackUpCase& b = GetParam();
  TestConsole c = scripted(b.keys);
  FakeDisks d;
  Settings s;
  run_until_waiting(c, d, s);
  EXPECT_EQ(cursor(c), b.cursor);
  EXPECT_TRUE(c.screen().cursor.visible);
  EXPECT_EQ(message(c), b.message);
  EXPECT_EQ(c.beeps(), 0u);
}

// Esc goes back one field in the fixed order and not along the path taken. After "x" on read all,
// Esc on the target therefore stops at translate, which was passed over on the way forward. In the
// menu cases "360" ends the size field by itself, so the first Esc already belongs to the menu
// line.
INSTANTIATE_TEST_SUITE_P(
    Stages, BackUps,
    ::testing::Values(
        BackUpCase{"ReadAllToReadDrive", {"a", esc}, read_drive_cell, over(blank_line, read_drive_msg)},
        BackUpCase{"TranslateToReadAll", {"a", " ", esc}, read_all_cell, over(blank_line, toggle_msg)},
        BackUpCase{"TargetToSkippedTranslate", {"a", "x", esc}, translate_cell,
                   over(blank_line, toggle_msg)},
        BackUpCase{"TargetToTranslate", {"a", " ", " ", esc}, translate_cell,
                   over(blank_line, toggle_msg)},
        BackUpCase{"SizeToTarget", {"a", "x", enter, "5", esc}, target_cell,
                   over(over(blank_line, toggle_msg), target_msg)},
        BackUpCase{"MenuToSize", {"a", "x", enter, "3", "6", "0", esc}, Where{17, 57},
                   over(menu_line(), size_msg)},
        BackUpCase{"TwiceFromTheMenu", {"a", "x", enter, "3", "6", "0", esc, esc}, target_cell,
                   over(over(menu_line(), size_msg), target_msg)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupDialog, EscOnAMarkLeavesItUnchangedAndShowsItAgain) {
  TestConsole c = scripted({enter, esc});
  FakeDisks d;
  Settings s = earlier_pass();
  s.read_all_mark = "X";
  draw_setup_screen(c);
  // The planted mark proves that Esc writes the setting back to the cell. Without it, an X already
  // on the screen could hide a missing write.
  write_at(c.screen(), read_all_cell.row, read_all_cell.col, "?");
  EXPECT_THROW(setup_dialog(c, d, s), ScriptExhausted);
  EXPECT_EQ(cursor(c), read_drive_cell);
  EXPECT_EQ(s.read_all_mark, "X");
  EXPECT_EQ(cell(c, read_all_cell), "X");
}

TEST(SetupDialog, EscInTheSizeFieldDropsWhatWasTyped) {
  // "7" is typed, Esc goes back to the target, and the last Enter keeps the target and opens the
  // size field afresh.
  TestConsole c = scripted({"a", "x", enter, "7", esc, enter});
  FakeDisks d;
  Settings s;
  run_until_waiting(c, d, s);
  EXPECT_EQ(s.max_kilobytes, 0);
  EXPECT_EQ(message(c).substr(0, size_msg.size()), size_msg);
  // A setting of 0 is shown as three blanks, not as a digit.
  EXPECT_EQ(c.text_at(17, 57, 3), "   ") << "the field starts again from the setting";
}

// ---- the target drive ------------------------------------------------------

TEST(SetupDialog, TargetStartsFromTheCurrentDriveOnTheFirstPass) {
  TestConsole c = scripted({"a", "x"});
  FakeDisks d;
  d.drive = 'E';
  Settings s;
  run_until_waiting(c, d, s);
  EXPECT_EQ(cursor(c), target_cell);
  EXPECT_EQ(cell(c, target_cell), "E");
  EXPECT_EQ(s.target_drive, "E");
  // The toggle prompt is the layer beneath, as it was the last one shown before the target field.
  EXPECT_EQ(message(c), over(over(blank_line, toggle_msg), target_msg));
}

TEST(SetupDialog, TargetStartsFromTheCurrentDriveOnALaterPass) {
  TestConsole c = scripted({enter, enter, enter});
  FakeDisks d;
  d.drive = 'B';
  Settings s = earlier_pass();  // target "F" from before
  run_until_waiting(c, d, s);
  EXPECT_EQ(cursor(c), target_cell);
  EXPECT_EQ(cell(c, target_cell), "B");
  EXPECT_EQ(s.target_drive, "B");
}

TEST(SetupDialog, TargetStartsFromTheCurrentDriveAfterBackingUpToIt) {
  // "g" is accepted and leads to the size field. Esc then enters the target field a second time,
  // where the G is replaced by the current drive again.
  TestConsole c = scripted({"a", "x", "g", esc});
  FakeDisks d;
  d.drive = 'D';
  Settings s;
  run_until_waiting(c, d, s);
  EXPECT_EQ(cursor(c), target_cell);
  EXPECT_EQ(cell(c, target_cell), "D");
  EXPECT_EQ(s.target_drive, "D");
}

TEST(SetupDialog, TargetStartsFromTheCurrentDriveAfterComingForwardToIt) {
  // After the size of 1, three Esc keys go from the menu line through size and target to
  // translate. "x" there returns to the target, which starts from D and not from the earlier "g".
  // Two Enters keep that D and the size, and F2 ends the pass.
  TestConsole c = scripted({"a", "x", "g", "1", enter, esc, esc, esc, "x", enter, enter, f(key::f2)});
  FakeDisks d;
  d.drive = 'D';
  Settings s;
  EXPECT_EQ(run(c, d, s), SetupChoice::read_entire_disk);
  EXPECT_EQ(s.target_drive, "D");
  EXPECT_EQ(s.max_kilobytes, 1);
}

TEST(SetupDialog, TypedTargetLetterIsTakenInUpperCase) {
  TestConsole c = scripted({"a", "x", "f", "9", enter, f(key::f2)});
  FakeDisks d;
  Settings s;
  EXPECT_EQ(run(c, d, s), SetupChoice::read_entire_disk);
  EXPECT_EQ(s.target_drive, "F");
  EXPECT_EQ(cell(c, target_cell), "F");
}

TEST(SetupDialog, CurrentDriveBeyondGIsShownButEnterBeepsUntilALetterIsTyped) {
  // Both Enters are refused because H lies outside A to G, though the field displays it. Only the
  // typed "c" gets the dialog on to the size.
  TestConsole c = scripted({"a", "x", enter, enter, "c"});
  FakeDisks d;
  d.drive = 'H';
  Settings s;
  run_until_waiting(c, d, s);
  EXPECT_EQ(c.beeps(), 2u);
  EXPECT_EQ(s.target_drive, "C");
  EXPECT_EQ(cell(c, target_cell), "C");
  EXPECT_EQ(message(c).substr(0, size_msg.size()), size_msg);
}

TEST(SetupDialog, CurrentDriveBeyondGStaysInTheTargetField) {
  TestConsole c = scripted({"a", "x", enter});
  FakeDisks d;
  d.drive = 'H';
  Settings s;
  run_until_waiting(c, d, s);
  EXPECT_EQ(c.beeps(), 1u);
  EXPECT_EQ(cursor(c), target_cell);
  EXPECT_EQ(cell(c, target_cell), "H");
}

// ---- the maximum file size -------------------------------------------------

struct SizeCase {
  const char* name;
  std::vector<std::string> keys;
  // Zero can stand for a refusal because it is never a valid size. It is also the initial setting,
  // which a refused entry must leave alone.
  int stored;  // 0: refused
};

class Sizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Sizes, OnlyOneTo360IsAccepted) {
  const SizeCase& z = GetParam();
  std::vector<std::string> keys{"a", "x", enter};
  keys.insert(keys.end(), z.keys.begin(), z.keys.end());
  TestConsole c = scripted(keys);
  FakeDisks d;
  Settings s;
  run_until_waiting(c, d, s);
  if (z.stored == 0) {
    EXPECT_EQ(c.beeps(), 1u);
    EXPECT_EQ(s.max_kilobytes, 0);
    EXPECT_EQ(cursor(c).row, 17) << "the size is asked again";
    // The previous value is 0 in this test, so the field comes back blank.
    EXPECT_EQ(c.text_at(17, 57, 3), "   ") << "showing the setting's previous value";
    EXPECT_EQ(message(c).substr(0, size_msg.size()), size_msg);
  } else {
    EXPECT_EQ(c.beeps(), 0u);
    EXPECT_EQ(s.max_kilobytes, z.stored);
    EXPECT_EQ(cursor(c), menu_cell);
    EXPECT_EQ(message(c), menu_line());
  }
}

// Three digits end the field without Enter, so "361" is refused as soon as the 1 is typed. An
// empty field is refused like a zero. Tab, Up, Down and F1 end the field just as Enter does.
INSTANTIATE_TEST_SUITE_P(
    Values, Sizes,
    ::testing::Values(SizeCase{"Zero", {"0", enter}, 0}, SizeCase{"Over360", {"3", "6", "1"}, 0},
                      SizeCase{"Negative", {"-", "5", enter}, 0}, SizeCase{"EmptyField", {enter}, 0},
                      SizeCase{"ZeroByTab", {"0", "\t"}, 0}, SizeCase{"One", {"1", enter}, 1},
                      SizeCase{"Exactly360", {"3", "6", "0"}, 360},
                      SizeCase{"ByTab", {"4", "2", "\t"}, 42}, SizeCase{"ByUp", {"7", f(key::up)}, 7},
                      SizeCase{"ByDown", {"8", f(key::down)}, 8},
                      SizeCase{"ByF1", {"9", f(key::f1)}, 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupDialog, RefusedSizeShowsThePreviousSettingAgain) {
  // The field opens with 50 in it, so Alt-C comes before the digits. The refused 361 then gives
  // way to the setting, right-aligned in its three columns.
  TestConsole c = scripted({enter, enter, enter, enter, f(key::alt_c), "3", "6", "1"});
  FakeDisks d;
  Settings s = earlier_pass();
  run_until_waiting(c, d, s);
  EXPECT_EQ(c.beeps(), 1u);
  EXPECT_EQ(s.max_kilobytes, 50);
  EXPECT_EQ(c.text_at(17, 57, 3), " 50");
}

TEST(SetupDialog, SizeFieldShowsInTheScreensOwnColours) {
  TestConsole c = scripted({"a", "x", enter, "4"});
  FakeDisks d;
  Settings s;
  run_until_waiting(c, d, s);
  EXPECT_EQ(cursor(c).row, 17);
  for (int col = 57; col <= 59; ++col) EXPECT_EQ(c.attr_at(17, col), normal_attr) << col;
  // Digits are right-aligned while they are being typed, not only once the field is finished.
  EXPECT_EQ(c.text_at(17, 57, 3), "  4");
}

TEST(SetupDialog, AfterTheSizeTheColoursAreNormalAndTheCursorShows) {
  TestConsole c = scripted({"a", "x", enter, "1", enter});
  FakeDisks d;
  Settings s;
  run_until_waiting(c, d, s);
  EXPECT_EQ(c.screen().fg, normal_fg);
  EXPECT_EQ(c.screen().bg, normal_bg);
  EXPECT_TRUE(c.screen().cursor.visible);
  // Row 23 is included because the menu line is the first thing written after the size field.
  // Colours left over from the field would show here.
  for (int col = 2; col <= 79; ++col) EXPECT_EQ(c.attr_at(23, col), normal_attr) << col;
}

// ---- the floppy warning box ------------------------------------------------

void expect_floppy_box(const TestConsole& c) {
  EXPECT_EQ(c.char_at(8, 10), 201);
  EXPECT_EQ(c.char_at(8, 70), 187);
  EXPECT_EQ(c.char_at(16, 10), 200);
  EXPECT_EQ(c.char_at(16, 70), 188);
  EXPECT_EQ(c.text_at(11, 18, 45), "FLOPPY DISK USERS REMOVE THE PROGRAM DISK AND");
  EXPECT_EQ(c.text_at(12, 22, 36), "PLACE A FORMATTED DISK IN THE DRIVE.");
  EXPECT_EQ(c.text_at(14, 15, 51), "Close the drive door and press any key to continue.");
  // the setup screen's "Drive [ ]" of row 9 lies under the cleared box
  EXPECT_EQ(c.text_at(9, 11, 59), std::string(59, ' '));
  EXPECT_EQ(c.attr_at(9, 16), normal_attr);
  EXPECT_EQ(c.text_at(17, 46, 11), "Kilobytes [") << "row 17 lies below the box";
}

class FloppyTargets : public ::testing::TestWithParam<std::string> {};

TEST_P(FloppyTargets, ShowTheWarningBeforeTheMenuLine) {
  // The script ends right after the size, so the dialog is left waiting inside the box, with the
  // size stored but the menu line not yet drawn.
  TestConsole c = scripted({"c", "x", GetParam(), "1", enter});
  FakeDisks d;
  Settings s;
  run_until_waiting(c, d, s);
  expect_floppy_box(c);
  EXPECT_EQ(s.max_kilobytes, 1);
  EXPECT_NE(message(c), menu_line());
}

INSTANTIATE_TEST_SUITE_P(Drives, FloppyTargets, ::testing::Values("a", "b", "A", "B"));

TEST(SetupDialog, LaterTargetsGoStraightToTheMenuLine) {
  for (const char* target : {"c", "d", "g"}) {
    TestConsole c = scripted({"a", "x", target, "1", enter});
    FakeDisks d;
    Settings s;
    run_until_waiting(c, d, s);
    EXPECT_EQ(message(c), menu_line()) << target;
    EXPECT_EQ(cursor(c), menu_cell) << target;
    // Part of row 11, where the box would have its first text. Blanks there show that no box was
    // left on the screen.
    EXPECT_EQ(c.text_at(11, 18, 8), "        ") << target;
  }
}

// The key that leaves the box is consumed, and the screen under it comes
// back exactly: the same pass with target C draws the same screen apart
// from that letter.
TEST(SetupDialog, AnyKeyLeavesTheBoxAndRestoresTheScreenUnderIt) {
  // F2 is used to leave the box because it would end the dialog on the menu line. That the dialog
  // still waits afterwards shows the box consumed it.
  TestConsole with_box = scripted({"c", "x", "a", "1", enter, f(key::f2)});
  TestConsole without = scripted({"c", "x", "c", "1", enter});
  FakeDisks d;
  Settings s1, s2;
  run_until_waiting(with_box, d, s1);
  run_until_waiting(without, d, s2);
  EXPECT_EQ(cursor(with_box), menu_cell);
  for (int r = 1; r <= 25; ++r)
    for (int col = 1; col <= 80; ++col) {
      if (Where{r, col} == target_cell) continue;
      // ASSERT stops at the first differing cell. A screen that was not restored would otherwise
      // report a long run of them.
      ASSERT_EQ(with_box.char_at(r, col), without.char_at(r, col)) << "at (" << r << ", " << col << ")";
      ASSERT_EQ(with_box.attr_at(r, col), without.attr_at(r, col)) << "at (" << r << ", " << col << ")";
    }
  EXPECT_EQ(cell(with_box, target_cell), "A");
}

TEST(SetupDialog, BackingUpFromTheMenuLineShowsTheBoxAgain) {
  // The space leaves the first box, Esc goes from the menu line back to the size, and Enter keeps
  // the size of 1 and brings up the box again. On the menu line itself a space would beep.
  TestConsole c = scripted({"c", "x", "b", "1", enter, " ", esc, enter});
  FakeDisks d;
  Settings s;
  run_until_waiting(c, d, s);
  expect_floppy_box(c);
  EXPECT_EQ(c.beeps(), 0u) << "the space only left the box";
}

TEST(SetupDialog, FloppyTargetStillReturnsAfterTheBox) {
  TestConsole c = scripted({"c", "x", "a", "2", "0", enter, "k", f(key::f4)});
  FakeDisks d;
  Settings s;
  EXPECT_EQ(run(c, d, s), SetupChoice::select_sectors);
  EXPECT_EQ(s.target_drive, "A");
  EXPECT_EQ(s.max_kilobytes, 20);
}

// ---- the menu line ---------------------------------------------------------

struct MenuCase {
  const char* name;
  std::string key;
  // How many beeps the key should cause: 1 for a refused key, 0 for one that is ignored.
  unsigned beeps;
};

class MenuKeysThatStay : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuKeysThatStay, KeepTheMenuLine) {
  TestConsole c = scripted({"a", "x", enter, "1", enter, GetParam().key});
  FakeDisks d;
  Settings s;
  run_until_waiting(c, d, s);
  EXPECT_EQ(c.beeps(), GetParam().beeps);
  EXPECT_EQ(cursor(c), menu_cell);
  EXPECT_TRUE(c.screen().cursor.visible);
  EXPECT_EQ(message(c), menu_line());
  EXPECT_EQ(d.closes, 0);
}

// Ordinary characters beep, Enter and Tab among them, while function and cursor keys without a
// meaning here pass silently.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeysThatStay,
    ::testing::Values(MenuCase{"Letter", "q", 1}, MenuCase{"Enter", enter, 1},
                      MenuCase{"Space", " ", 1}, MenuCase{"Digit", "2", 1}, MenuCase{"Tab", "\t", 1},
                      MenuCase{"CursorUp", f(key::up), 0}, MenuCase{"CursorLeft", f(key::left), 0},
                      MenuCase{"F1", f(key::f1), 0}, MenuCase{"F3", f(key::f3), 0},
                      MenuCase{"F9", f(key::f9), 0}, MenuCase{"AltC", f(key::alt_c), 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct MenuEndCase {
  const char* name;
  std::string key;
  SetupChoice choice;
  int closes;
};

class MenuKeysThatEnd : public ::testing::TestWithParam<MenuEndCase> {};

TEST_P(MenuKeysThatEnd, ReturnTheirChoiceAtOnce) {
  // a beep and an ignored key first: the menu keeps polling after both
  TestConsole c = scripted({"a", "x", enter, "1", enter, "z", f(key::down), GetParam().key});
  FakeDisks d;
  Settings s;
  EXPECT_EQ(run(c, d, s), GetParam().choice);
  EXPECT_EQ(d.closes, GetParam().closes);
  // The dialog must return on the deciding key itself, with nothing left unread and without asking
  // for another.
  EXPECT_EQ(c.keys_left(), 0u);
  EXPECT_EQ(c.beeps(), 1u);
}

// Only quitting closes the output file. The two reading choices leave it alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeysThatEnd,
    ::testing::Values(MenuEndCase{"F2", f(key::f2), SetupChoice::read_entire_disk, 0},
                      MenuEndCase{"F4", f(key::f4), SetupChoice::select_sectors, 0},
                      MenuEndCase{"F6", f(key::f6), SetupChoice::quit, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the two field editors on their own ------------------------------------

TEST(DriveLetterField, WorksAtTheCursorAndLeavesALetterOnEsc) {
  TestConsole c = scripted({esc});
  write_at(c.screen(), 5, 5, "#");
  locate(c.screen(), 5, 5);
  std::string letter = "B";
  // The result is 1 when Esc leaves the field and 0 when a letter is taken. The string is both the
  // starting value and the result.
  EXPECT_EQ(drive_letter_field(c, letter), 1);
  EXPECT_EQ(letter, "B");
  EXPECT_EQ(c.text_at(5, 5, 1), "B") << "the current letter is written on entry";
}

TEST(DriveLetterField, EscOnAnEmptyLetterWritesNothing) {
  TestConsole c = scripted({"h", esc});
  write_at(c.screen(), 5, 5, "#");
  locate(c.screen(), 5, 5);
  std::string letter;
  EXPECT_EQ(drive_letter_field(c, letter), 1);
  EXPECT_EQ(letter, "");
  // The planted character survives, since with no current letter nothing is written on entry, and
  // the refused "h" is not echoed either.
  EXPECT_EQ(c.text_at(5, 5, 1), "#");
  EXPECT_EQ(c.beeps(), 1u);
}

TEST(DriveLetterField, TakesATypedLetterAtTheRememberedCell) {
  TestConsole c = scripted({"e"});
  locate(c.screen(), 12, 40);
  std::string letter = "A";
  EXPECT_EQ(drive_letter_field(c, letter), 0);
  EXPECT_EQ(letter, "E");
  // Two columns are read to show that the letter replaces the one in its cell and does not spill
  // into the next.
  EXPECT_EQ(c.text_at(12, 40, 2), "E ");
}

TEST(OptionToggle, EscWritesTheCurrentMarkBackAtTheCursor) {
  TestConsole c = scripted({"q", esc});
  write_at(c.screen(), 6, 30, "?");
  locate(c.screen(), 6, 30);
  std::string mark = "X";
  EXPECT_EQ(option_toggle(c, mark), 1);
  EXPECT_EQ(mark, "X");
  // The mark is written on the way out through Esc, over the planted "?". The refused "q" before
  // it changes neither the mark nor the result.
  EXPECT_EQ(c.text_at(6, 30, 1), "X");
  EXPECT_EQ(c.beeps(), 1u);
  EXPECT_EQ(c.text_at(23, 2, 78), toggle_msg);
}

TEST(OptionToggle, SpaceRemovesTheMark) {
  TestConsole c = scripted({" "});
  write_at(c.screen(), 6, 30, "X");
  locate(c.screen(), 6, 30);
  std::string mark = "X";
  EXPECT_EQ(option_toggle(c, mark), 0);
  // Removing a mark stores a blank, not "". The dialog relies on the difference to tell an option
  // that was left blank from one that was never answered.
  EXPECT_EQ(mark, " ");
  EXPECT_EQ(c.text_at(6, 30, 1), " ");
}

}  // namespace
}  // namespace torvek
