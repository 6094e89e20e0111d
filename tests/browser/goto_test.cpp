/*
 * Drives goto_sector_prompt with scripted keys on a RecordingConsole and checks what is left
 * behind: the sector variable, the beep count, the untaken keys and the screen. The keys are
 * queued before the call, because the prompt takes them as it runs and returns when one of them
 * ends it. prepare() lays marks over the field's place first, so the checks can tell how far the
 * prompt drew and wiped. The later tests also look at screens the console kept as keys were taken.
 */
#include <gtest/gtest.h>

#include "browser/goto_search.h"
#include "platform/console/keys.h"
#include "tests/browser/browser_fakes.h"

namespace torvek::testing {
namespace {

// Foreground 0 on background 7 as one attribute, 7 * 16 + 0 = 112. The open field has the two
// swapped, which gives 7.
constexpr int normal_attr = 112;

// Puts the screen in the selection screen's colours, with marks on the
// cells after the prompt so a wipe that runs too far shows.
void prepare(RecordingConsole& console) {
  Screen& s = console.screen();
  set_colours(s, 0, 7);
  write_at(s, 23, 26, "xxxxxxxxxx");
}

// Holds for bounds of up to five digits: 5 cells and 2 more are wiped, columns 26 to 32, and the
// marks in 33 to 35 stay. Wider fields are checked in TheFieldGrowsWithTheUpperBound.
void expect_prompt_wiped(const RecordingConsole& console) {
  const Screen& s = console.screen();
  EXPECT_EQ(raw_text(s, 23, 26, 10), "       xxx");
  for (int c = 26; c < 33; ++c) EXPECT_EQ(s.at(23, c).attr, normal_attr) << "col " << c;
  EXPECT_EQ(s.fg, 0);
  EXPECT_EQ(s.bg, 7);
  EXPECT_FALSE(s.cursor.visible);
}

struct GotoCase {
  const char* name;
  long upper;
  std::vector<std::string> keys;
  long sector;  // handed back, from 7 on entry
  unsigned beeps;
};

class GotoPrompt : public ::testing::TestWithParam<GotoCase> {};

TEST_P(GotoPrompt, HandsBackAnAcceptedNumberOrTheSectorUnchanged) {
  const GotoCase& c = GetParam();
  RecordingConsole console;
  for (const std::string& k : c.keys) console.key(k);
  prepare(console);
  // No accepted number in the cases is 7, so a 7 afterwards means the variable was left alone.
  long sector = 7;
  goto_sector_prompt(console, sector, c.upper);
  EXPECT_EQ(sector, c.sector);
  EXPECT_EQ(console.beeps(), c.beeps);
  EXPECT_EQ(console.keys_left(), 0u);
  expect_prompt_wiped(console);
}

const std::string esc = "\x1b";
const std::string tab = "\t";
const std::string up = key::extended(key::up);
const std::string down = key::extended(key::down);
const std::string f1 = key::extended(key::f1);

// In FullFieldAbove 65536 fills the five cells and is refused without Enter, then 1 and Enter are
// accepted. The lower end is not tested by the prompt: -3 is handed back as it is, and the caller
// has to turn it down.
INSTANTIATE_TEST_SUITE_P(
    Cases, GotoPrompt,
    ::testing::Values(GotoCase{"EnterOnEmptyGivesZero", 719, {"\r"}, 0, 0},
                      GotoCase{"Number", 719, {"4", "2", "\r"}, 42, 0},
                      GotoCase{"UpperBoundAccepted", 719, {"7", "1", "9", "\r"}, 719, 0},
                      GotoCase{"AboveUpperThenEsc", 719, {"7", "2", "0", "\r", esc}, 7, 1},
                      GotoCase{"AboveUpperThenAccepted", 719, {"7", "2", "0", "\r", "3", "\r"}, 3, 1},
                      GotoCase{"TwiceAbove", 10, {"1", "1", "\r", "9", "9", "\r", "\r"}, 0, 2},
                      GotoCase{"FullFieldEndsByItself", 65535, {"6", "5", "5", "3", "5"}, 65535, 0},
                      GotoCase{"FullFieldAbove", 65535, {"6", "5", "5", "3", "6", "1", "\r"}, 1, 1},
                      GotoCase{"NegativeHandedBack", 719, {"-", "3", "\r"}, -3, 0},
                      GotoCase{"EscKeepsSector", 719, {"1", "2", esc}, 7, 0},
                      GotoCase{"TabKeepsSector", 719, {"1", "2", tab}, 7, 0},
                      GotoCase{"UpKeepsSector", 719, {"1", "2", up}, 7, 0},
                      GotoCase{"DownKeepsSector", 719, {"1", "2", down}, 7, 0},
                      GotoCase{"F1KeepsSector", 719, {"1", "2", f1}, 7, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GotoPrompt, RefusedNumberStartsAnEmptyFieldInFieldColours) {
  RecordingConsole console;
  console.type("999").enter().esc();
  prepare(console);
  long sector = 7;
  goto_sector_prompt(console, sector, 719);
  // 999, Enter and Esc make five keys; the index 4 below needs them.
  ASSERT_EQ(console.taken.size(), 5u);
  // When Esc is handed out the field has been drawn afresh after the beep.
  const Screen& again = console.taken[4].screen;
  EXPECT_EQ(raw_text(again, 23, 26, 5), "     ");
  for (int c = 26; c <= 30; ++c) EXPECT_EQ(again.at(23, c).attr, 7) << "col " << c;
  EXPECT_EQ(again.cursor.row, 23);
  // The empty field spans columns 26 to 30 and the cursor stands on its last cell, not its first.
  EXPECT_EQ(again.cursor.col, 30);
  EXPECT_EQ(sector, 7);
}

// The field is as wide as the upper bound needs, 5 digits at least, and
// the blanks that wipe it are 2 more: the 7 of the diskettes.
TEST(GotoPrompt, TheFieldGrowsWithTheUpperBound) {
  const struct {
    long upper;
    int width;
    std::string typed;  // fills the field, which then ends by itself
    long sector;
  } cases[] = {{719, 5, "00042", 42},
               {99999, 5, "99999", 99999},
               {100000, 6, "100000", 100000},
               {18874367, 8, "16777217", 16777217},
               {1099511627775, 13, "1099511627775", 1099511627775}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.upper);
    RecordingConsole console;
    console.type(k.typed);
    prepare(console);
    // The ten marks of prepare() end at column 35; the widest case wipes 13 + 2 cells, up to
    // column 40, and needs a mark after them.
    write_at(console.screen(), 23, 26, std::string(20, 'x'));
    long sector = 7;
    goto_sector_prompt(console, sector, k.upper);
    EXPECT_EQ(sector, k.sector);
    EXPECT_EQ(console.keys_left(), 0u);
    const Screen& open = console.taken.front().screen;
    for (int c = 26; c < 26 + k.width; ++c) EXPECT_EQ(open.at(23, c).attr, 7) << "col " << c;
    EXPECT_EQ(open.at(23, 26 + k.width).ch, 'x');
    const Screen& s = console.screen();
    EXPECT_EQ(raw_text(s, 23, 26, k.width + 3), std::string(static_cast<std::size_t>(k.width) + 2, ' ') + "x");
  }
}

}  // namespace
}  // namespace torvek::testing
