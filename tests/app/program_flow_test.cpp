// The main loop against the test console and in-memory drives: the drive
// checks, the size of the read drive and where each pass goes next.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/console/keys.h"
#include "tests/app/fake_disks.h"
#include "tests/app/program_script.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::after_read;
using testing::FakeDisks;
using testing::first_pass;
using testing::same_again;
using testing::ScriptExhausted;
using testing::TestConsole;

// All four edges are inclusive: the frame test and the loop over the cleared area both run up to
// and including `bottom` and `right`.
struct Rect {
  int top, left, bottom, right;
};

// The text expected on the screen, with its first character at `row`, `col`.
struct Text {
  int row, col;
  std::string text;
};

// Runs the program until it ends or waits past its script.
void run_until_wait(TestConsole& console, FakeDisks& disks, RunState& state) {
  // The script has no key left for the next wait, so the test console's throw is what ends the
  // program here. The screen, the disks and `state` then stand as they were at that wait, which is
  // what the callers inspect. A program that ends by itself fails the expectation.
  EXPECT_THROW(run_program(console, disks, disks, state), ScriptExhausted);
}

// `last` is included, so the list has `last` + 1 entries: 719 gives 720 of them, and 0 gives the
// single sector 0.
std::vector<std::uint64_t> sectors_up_to(std::uint64_t last) {
  std::vector<std::uint64_t> v;
  for (std::uint64_t n = 0; n <= last; ++n) v.push_back(n);
  return v;
}

// The corners and their glyphs are parallel arrays: top left, top right, bottom left, bottom
// right. One cell beside the top left corner and one above the bottom right corner stand for the
// horizontal and vertical lines between them.
void expect_double_frame(const TestConsole& c, const Rect& r, int attr) {
  const std::pair<int, int> corners[] = {{r.top, r.left}, {r.top, r.right}, {r.bottom, r.left},
                                         {r.bottom, r.right}};
  const int glyphs[] = {201, 187, 200, 188};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c.char_at(corners[i].first, corners[i].second), glyphs[i])
        << "corner " << corners[i].first << "," << corners[i].second;
    EXPECT_EQ(c.attr_at(corners[i].first, corners[i].second), attr);
  }
  EXPECT_EQ(c.char_at(r.top, r.left + 1), 205);
  EXPECT_EQ(c.char_at(r.bottom - 1, r.right), 186);
}

// The bounds are tested first because sharing a row or column with an edge is not enough. For the
// frame 10,15 to 15,65 the cell 10,14 lies on the top row but left of the frame, and is not
// border.
bool on_border(const Rect& f, int row, int col) {
  const bool inside = row >= f.top && row <= f.bottom && col >= f.left && col <= f.right;
  return inside && (row == f.top || row == f.bottom || col == f.left || col == f.right);
}

// The columns form a half-open range: a text of 5 characters at column 17 covers 17 to 21. The
// cast keeps the comparison between signed numbers.
bool under_text(const std::vector<Text>& texts, int row, int col) {
  return std::any_of(texts.begin(), texts.end(), [&](const Text& t) {
    return t.row == row && col >= t.col && col < t.col + static_cast<int>(t.text.size());
  });
}

// ---- the three check messages

struct CheckCase {
  const char* name;
  std::string read_drive;
  int probe_result;
  bool reads_sectors;
  // The area the box must have blanked, apart from its frame and texts. Without a value the blank
  // check is skipped.
  std::optional<Rect> cleared;
  std::vector<Text> texts;
  Rect frame;
  // How often the target is probed before the message appears. The cases fix the order of the
  // checks: equal drives are refused with no probe at all, while an invalid read drive is found
  // only after the target has been probed once.
  int probes;
};

// GoogleTest finds this overload through the namespace of its argument and prints the case's name
// instead of the raw bytes of the struct.
void PrintTo(const CheckCase& k, std::ostream* os) { *os << k.name; }

class CheckMessage : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckMessage, BeepsAndShowsItsTextsInsideItsFrame) {
  const CheckCase& k = GetParam();
  FakeDisks disks;
  disks.read_letter = k.read_drive[0];
  disks.probe_result = k.probe_result;
  disks.read_size.reads_sectors = k.reads_sectors;
  TestConsole c;
  // The F2 on the menu line is the last scripted key, so the run stops while the message is still
  // waiting for one and its box can be examined.
  first_pass(c, k.read_drive, false, "10", key::f2);
  RunState state;
  run_until_wait(c, disks, state);

  EXPECT_EQ(c.beeps(), 1u);
  EXPECT_EQ(disks.probes, k.probes);
  // A refused pass must leave no trace on either side: no sector read, no output file created.
  EXPECT_TRUE(disks.reads.empty());
  EXPECT_TRUE(disks.files.empty());
  for (const Text& t : k.texts) {
    EXPECT_EQ(c.text_at(t.row, t.col, static_cast<int>(t.text.size())), t.text);
    EXPECT_EQ(c.attr_at(t.row, t.col), normal_attr);
  }
  expect_double_frame(c, k.frame, normal_attr);
  if (k.cleared) {
    for (int r = k.cleared->top; r <= k.cleared->bottom; ++r)
      for (int col = k.cleared->left; col <= k.cleared->right; ++col) {
        // Frame and texts were checked above, so they are left out here and every other cell of
        // the area must be a blank in the normal attribute. In the TargetNotWritable case the area
        // reaches one cell beyond the frame on each side, so that margin is checked too.
        if (on_border(k.frame, r, col) || under_text(k.texts, r, col)) continue;
        EXPECT_EQ(c.char_at(r, col), ' ') << r << "," << col;
        EXPECT_EQ(c.attr_at(r, col), normal_attr) << r << "," << col;
      }
  }
}

TEST_P(CheckMessage, AKeyRestoresTheSetupScreenAndRunsTheDialogAgain) {
  const CheckCase& k = GetParam();
  FakeDisks disks;
  disks.read_letter = k.read_drive[0];
  disks.probe_result = k.probe_result;
  disks.read_size.reads_sectors = k.reads_sectors;
  TestConsole c;
  first_pass(c, k.read_drive, false, "10", key::f2);
  // One key answers the message. The dialog that follows finds the script empty, so the run stops
  // there with the setup screen showing.
  c.key("z");
  RunState state;
  run_until_wait(c, disks, state);

  // Restored, not drawn anew: the size field still shows the value.
  EXPECT_EQ(c.text_at(17, 56, 5), "[ 10]");
  for (const Text& t : k.texts)
    EXPECT_EQ(c.row_text(t.row).find(t.text), std::string::npos) << t.text;
  EXPECT_EQ(c.text_at(9, 23, 1), k.read_drive);
  EXPECT_EQ(state.settings.max_kilobytes, 10);
}

// The fake service knows no host drive behind any letter: the notes on
// the rows each box leaves blank say so.
INSTANTIATE_TEST_SUITE_P(
    Program, CheckMessage,
    ::testing::Values(
        CheckCase{"SameDrive", "C", -1, true, Rect{10, 15, 15, 65},
                  {{12, 17, "TARGET drive and READ drive must be different!"},
                   {13, 28, "Press any key to restart."},
                   {11, 27, "C: no drive for this letter"},
                   {14, 21, "a disk that is read is never written to"}},
                  Rect{10, 15, 15, 65}, 0},
        CheckCase{"TargetNotWritable", "A", 0, true, Rect{9, 11, 17, 69},
                  {{12, 31, "TARGET DRIVE ERROR!"},
                   {13, 18, "Drive not valid, disk protected or door open."},
                   {14, 28, "Press any key to continue."},
                   {11, 27, "C: no drive for this letter"},
                   {15, 17, "give it a folder on the command line: C=FOLDER"}},
                  Rect{10, 12, 16, 68}, 1},
        CheckCase{"InvalidReadDrive", "A", -1, false, std::nullopt,
                  {{12, 6, "Invalid READ Drive"},
                   {13, 6, "Press any key to continue"},
                   {11, 6, "A: no drive for this letter"},
                   {14, 6, "give one: A=IMAGE or DEVICE"}},
                  Rect{10, 4, 15, 33}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the size of the read drive

struct LadderCase {
  std::uint64_t sectors;  // the drive has
  // The last sector the read must reach, which for small or odd sizes lies beyond the drive's own
  // last sector.
  std::uint64_t last_sector;
};

void PrintTo(const LadderCase& k, std::ostream* os) { *os << k.sectors << " sectors"; }

class Ladder : public ::testing::TestWithParam<LadderCase> {};

TEST_P(Ladder, AWholeDiskReadEndsAtTheLastSectorOfTheLadder) {
  const LadderCase& k = GetParam();
  FakeDisks disks;
  disks.read_size.sectors = k.sectors;
  TestConsole c;
  first_pass(c, "A", false, "360", key::f2);
  // The space is held back for more polls than the largest case has sectors, so the sector loop
  // cannot take it and it answers the prompt after the read. Esc then leaves the dialog, which
  // lets `run_program` return normally instead of running out of script.
  c.key(" ", after_read).esc();
  RunState state;
  run_program(c, disks, disks, state);
  // Comparing the whole list catches a skipped, repeated or misplaced sector as well as a wrong
  // end.
  EXPECT_EQ(disks.reads, sectors_up_to(k.last_sector));
  EXPECT_EQ(state.last_sector, (SectorBound{k.last_sector, 0}));
}

// A last sector that falls between two steps is raised to the next one: 1300 sectors end at 1299,
// which becomes 1439. Above 2879 nothing is rounded, so 2881 sectors end at 2880.
INSTANTIATE_TEST_SUITE_P(Program, Ladder,
                         ::testing::Values(LadderCase{720, 719},    // 360 KB diskette
                                           LadderCase{1440, 1439},  // 720 KB
                                           LadderCase{2400, 2399},  // 1.2 MB
                                           LadderCase{2880, 2879},  // 1.44 MB
                                           LadderCase{721, 720},    // a last sector of exactly 720 stays
                                           LadderCase{1, 719},      // a drive of one sector
                                           LadderCase{1300, 1439},
                                           LadderCase{2881, 2880},  // above 2879: its own last sector
                                           LadderCase{5760, 5759},  // 2.88 MB
                                           LadderCase{65536, 65535}));

// Past 65535 a 16-bit read would wrap round to the boot sector.
TEST(Ladder, ADiskPast65535SectorsIsReadToItsEndEverySectorOnce) {
  FakeDisks disks;
  // The last sector is 70000, which cut to 16 bits would be 4464. The read polls about 70,000
  // times, still far fewer than the key is held back for.
  disks.read_size.sectors = 70001;
  TestConsole c;
  first_pass(c, "A", false, "360", key::f2);
  c.key(" ", after_read).esc();
  RunState state;
  run_program(c, disks, disks, state);
  EXPECT_EQ(disks.reads, sectors_up_to(70000));
  EXPECT_EQ(c.screen().beeps, 1u);  // the completion, not a refusal
}

// Calls the size rule directly, so disks far too large to read in a test can be covered. A drive
// reporting 0 sectors gives 719, so the subtraction of one must not wrap round. The value of 2 to
// the 40th is built in 64 bits before the shift.
TEST(Ladder, LastSectorOfADriveOfEverySize) {
  const struct {
    std::uint64_t sectors, last;
  } cases[] = {{0, 719},           {720, 719},         {1440, 1439},         {1441, 2399},
               {2399, 2399},       {2401, 2879},       {32768, 32767},       {131072, 131071},
               {204800, 204799},   {16777218, 16777217}, {18874368, 18874367},
               {std::uint64_t{1} << 40, (std::uint64_t{1} << 40) - 1}};
  for (const auto& k : cases) EXPECT_EQ(last_sector_of(k.sectors), k.last) << k.sectors;
}

// ---- the type of read reaches the dump

TEST(ReadType, TheMarksSetTheTranslateSwitchOfTheRead) {
  for (const bool translate : {false, true}) {
    SCOPED_TRACE(translate ? "Read & Translate" : "Read All Data");
    FakeDisks disks;
    disks.read_size.sectors = 720;
    TestConsole c;
    first_pass(c, "A", translate, "100", key::f2);
    RunState state;
    run_until_wait(c, disks, state);  // at "Press any key to continue."
    // Both strings have the same length. The blank after ON shows that no letter of a longer word
    // is left standing there.
    const std::string shown = translate ? "TRANSLATE IS:   ON " : "TRANSLATE IS:   OFF";
    EXPECT_EQ(c.text_at(12, 30, static_cast<int>(shown.size())), shown);
    EXPECT_EQ(state.read.translate, translate);
    const std::vector<std::string> want =
        testing::expected_output(testing::fake_sectors(719), translate, 100);
    ASSERT_EQ(disks.files.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(disks.files[testing::output_path('C', static_cast<int>(i) + 1)], want[i])
          << "file " << i + 1;
  }
}

// ---- the range of a read chosen on the selection screen

struct SelectionCase {
  const char* name;
  std::vector<int> scans;  // typed on the selection screen, before F9
  std::uint64_t begin, end;  // the range the read must cover, inclusive
};

void PrintTo(const SelectionCase& k, std::ostream* os) { *os << k.name; }

class SelectedRange : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectedRange, F9ReadsTheMarkedRangeFromTheLadderEnd) {
  const SelectionCase& k = GetParam();
  FakeDisks disks;
  // The drive's own last sector would be 2299. A range without a marked end must run to 2399, so
  // the two cannot be confused.
  disks.read_size.sectors = 2300;  // the ladder gives 2399
  TestConsole c;
  // F4 opens the selection screen instead of starting the read. A size of 1 kilobyte puts only two
  // kept sectors in each file, so even the three-sector range has to be cut.
  first_pass(c, "A", false, "1", key::f4);
  for (const int scan : k.scans) c.ext(scan);
  c.ext(key::f9);
  RunState state;
  run_until_wait(c, disks, state);  // at "Press any key to continue."

  EXPECT_EQ(state.read.range.first, k.begin);
  EXPECT_EQ(state.last_sector, (SectorBound{k.end, 0}));
  // The figure shown is the number of the last sector, not a count: the range 3 to 5 shows 5. The
  // blank at the end keeps a longer number that merely starts with the same digits from matching.
  const std::string total = "TOTAL SECTORS:  " + std::to_string(k.end) + " ";
  EXPECT_EQ(c.text_at(14, 30, static_cast<int>(total.size())), total);
  std::vector<std::string> marked;
  // The model is fed only the marked sectors, so a read that starts at 0 despite a marked begin
  // gives different files.
  for (std::uint64_t n = k.begin; n <= k.end; ++n) marked.push_back(testing::fake_sector(n));
  const std::vector<std::string> want = testing::expected_output(marked, false, 1);
  ASSERT_EQ(disks.files.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(disks.files[testing::output_path('C', static_cast<int>(i) + 1)], want[i])
        << "file " << i + 1;
}

// Each Page Down moves on by one sector from sector 0, F1 marks the begin and F3 the end. In
// BothEndsMarked three moves reach 3 for F1 and two more reach 5 for F3. An end left unmarked
// falls back to 0 or to the ladder's last sector.
INSTANTIATE_TEST_SUITE_P(
    Program, SelectedRange,
    ::testing::Values(
        SelectionCase{"NothingMarked", {}, 0, 2399},
        SelectionCase{"BothEndsMarked",
                      {key::page_down, key::page_down, key::page_down, key::f1, key::page_down,
                       key::page_down, key::f3},
                      3, 5},
        SelectionCase{"OnlyTheBeginMarked", {key::page_down, key::page_down, key::f1}, 2, 2399},
        SelectionCase{"OnlyTheEndMarked", {key::page_down, key::f3}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- where a pass goes next

TEST(ReturnPoints, ACompletedReadGoesBackToTheDialogOnTheRestoredScreen) {
  FakeDisks disks;
  TestConsole c;
  first_pass(c, "B", false, "10", key::f2);
  c.key(" ", after_read);
  RunState state;
  // The fake must answer for the drive typed in the dialog, and this has to be set before the run
  // starts.
  disks.read_letter = 'B';
  run_until_wait(c, disks, state);
  EXPECT_EQ(c.text_at(17, 56, 5), "[ 10]");
  EXPECT_EQ(c.text_at(9, 64, 1), "X");
  EXPECT_EQ(c.row_text(18).find("DISK READ IS COMPLETED!"), std::string::npos);
  EXPECT_EQ(disks.reads, sectors_up_to(2879));
}

TEST(ReturnPoints, EscDuringTheReadRestartsWithTheSettingsKept) {
  FakeDisks disks;
  TestConsole c;
  first_pass(c, "A", true, "1", key::f2);
  c.esc();  // taken by the sector loop at once
  RunState state;
  run_until_wait(c, disks, state);
  // Drawn anew: the brackets are empty again, the dialog shows the letter.
  EXPECT_EQ(c.text_at(17, 56, 5), "[   ]");
  EXPECT_EQ(c.text_at(10, 64, 1), " ");
  EXPECT_EQ(c.text_at(9, 23, 1), "A");
  // The sector loop reads before it polls for a key, so the Esc already waiting stops it after
  // sector 0.
  EXPECT_EQ(disks.reads, sectors_up_to(0));
  EXPECT_EQ(state.settings.translate_mark, "X");
  EXPECT_EQ(state.settings.max_kilobytes, 1);
  // The file keeps the sector read before the Esc.
  EXPECT_EQ(disks.files[testing::output_path('C', 1)],
            testing::expected_output(testing::fake_sectors(0), true, 1)[0]);
}

TEST(ReturnPoints, AnEscFromAnEarlierSelectionScreenDoesNotCancelAWholeDiskRead) {
  FakeDisks disks;
  TestConsole c;
  first_pass(c, "A", false, "360", key::f4);
  c.esc();                           // leaves the selection screen: restart
  // The Enter keys accept the settings kept from the first pass, and F2 replaces F4. If the Esc
  // that left the selection screen were still remembered, this read would stop early and its files
  // would differ from the model of all 2880 sectors.
  same_again(c, false, key::f2);     // the whole disk this time
  c.key(" ", after_read).esc();
  RunState state;
  run_program(c, disks, disks, state);
  const std::vector<std::string> want =
      testing::expected_output(testing::fake_sectors(2879), false, 360);
  ASSERT_EQ(disks.files.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(disks.files[testing::output_path('C', static_cast<int>(i) + 1)], want[i]);
}

}  // namespace
}  // namespace torvek
