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

struct Rect {
  int top, left, bottom, right;
};

struct Text {
  int row, col;
  std::string text;
};

// Runs the program until it ends or waits past its script.
void run_until_wait(TestConsole& console, FakeDisks& disks, RunState& state) {
  EXPECT_THROW(run_program(console, disks, state), ScriptExhausted);
}

std::vector<unsigned> sectors_up_to(unsigned last) {
  std::vector<unsigned> v;
  for (unsigned n = 0; n <= last; ++n) v.push_back(n);
  return v;
}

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

bool on_border(const Rect& f, int row, int col) {
  const bool inside = row >= f.top && row <= f.bottom && col >= f.left && col <= f.right;
  return inside && (row == f.top || row == f.bottom || col == f.left || col == f.right);
}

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
  std::int16_t sectors_per_cluster;
  std::optional<Rect> cleared;
  std::vector<Text> texts;
  Rect frame;
  int probes;
};

void PrintTo(const CheckCase& k, std::ostream* os) { *os << k.name; }

class CheckMessage : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckMessage, BeepsAndShowsItsTextsInsideItsFrame) {
  const CheckCase& k = GetParam();
  FakeDisks disks;
  disks.read_letter = k.read_drive[0];
  disks.probe_result = k.probe_result;
  disks.read_geometry.sectors_per_cluster = k.sectors_per_cluster;
  TestConsole c;
  first_pass(c, k.read_drive, false, "10", key::f2);
  RunState state;
  run_until_wait(c, disks, state);

  EXPECT_EQ(c.beeps(), 1u);
  EXPECT_EQ(disks.probes, k.probes);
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
  disks.read_geometry.sectors_per_cluster = k.sectors_per_cluster;
  TestConsole c;
  first_pass(c, k.read_drive, false, "10", key::f2);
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

INSTANTIATE_TEST_SUITE_P(
    Program, CheckMessage,
    ::testing::Values(
        CheckCase{"SameDrive", "C", -1, 1, Rect{10, 15, 15, 65},
                  {{12, 17, "TARGET drive and READ drive must be different!"},
                   {13, 28, "Press any key to restart."}},
                  Rect{10, 15, 15, 65}, 0},
        CheckCase{"TargetNotWritable", "A", 0, 1, Rect{9, 11, 17, 69},
                  {{12, 31, "TARGET DRIVE ERROR!"},
                   {13, 18, "Drive not valid, disk protected or door open."},
                   {14, 28, "Press any key to continue."}},
                  Rect{10, 12, 16, 68}, 1},
        CheckCase{"InvalidReadDrive", "A", -1, -1, std::nullopt,
                  {{12, 6, "Invalid READ Drive"}, {13, 6, "Press any key to continue"}},
                  Rect{10, 4, 15, 33}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the size of the read drive

struct LadderCase {
  std::int16_t total_clusters;
  std::int16_t sectors_per_cluster;
  unsigned last_sector;
};

void PrintTo(const LadderCase& k, std::ostream* os) {
  *os << k.total_clusters << " x " << k.sectors_per_cluster;
}

class Ladder : public ::testing::TestWithParam<LadderCase> {};

TEST_P(Ladder, AWholeDiskReadEndsAtTheLastSectorOfTheLadder) {
  const LadderCase& k = GetParam();
  FakeDisks disks;
  disks.read_geometry.total_clusters = k.total_clusters;
  disks.read_geometry.sectors_per_cluster = k.sectors_per_cluster;
  TestConsole c;
  first_pass(c, "A", false, "360", key::f2);
  c.key(" ", after_read).esc();
  RunState state;
  run_program(c, disks, state);
  EXPECT_EQ(disks.reads, sectors_up_to(k.last_sector));
  EXPECT_EQ(state.last_sector, static_cast<float>(k.last_sector));
}

INSTANTIATE_TEST_SUITE_P(Program, Ladder,
                         ::testing::Values(LadderCase{354, 2, 719},    // 360 KB diskette
                                           LadderCase{713, 2, 1439},   // 720 KB
                                           LadderCase{2371, 1, 2399},  // 1.2 MB
                                           LadderCase{2847, 1, 2879},  // 1.44 MB
                                           LadderCase{360, 2, 720},    // exactly 720 stays
                                           LadderCase{721, 1, 1439},
                                           LadderCase{1439, 1, 1439},
                                           LadderCase{2399, 1, 2399},
                                           LadderCase{1500, 2, 3000},  // above 2879: as computed
                                           LadderCase{-25536, 1, 719}  // 40000 clusters
                                           ));

TEST(Ladder, ALastSectorBeyondTheReadIsLoweredTo65535) {
  FakeDisks disks;
  disks.read_geometry.total_clusters = 32767;
  disks.read_geometry.sectors_per_cluster = 64;
  TestConsole c;
  first_pass(c, "A", false, "360", key::f2);
  c.key(" ", after_read).esc();
  RunState state;
  run_program(c, disks, state);
  ASSERT_EQ(disks.reads.size(), 65536u);
  EXPECT_EQ(disks.reads.back(), 65535u);
  // A wrap past 65535 would read the boot sector a second time.
  EXPECT_EQ(std::count(disks.reads.begin(), disks.reads.end(), 0u), 1);
  EXPECT_EQ(state.last_sector, 65535.0f);
}

TEST(Ladder, LastSectorOfTheGeometryAlone) {
  struct Case {
    std::int16_t total, per_cluster;
    int last;
  } cases[] = {{0, 1, 719}, {720, 1, 720}, {721, 1, 1439}, {2400, 1, 2879}, {2879, 1, 2879},
               {2880, 1, 2880}, {16384, 4, 65535}, {-1, 1, 719}};
  for (const Case& k : cases) {
    Geometry g;
    g.total_clusters = k.total;
    g.sectors_per_cluster = k.per_cluster;
    EXPECT_EQ(last_sector_of(g), k.last) << k.total << " x " << k.per_cluster;
  }
}

// ---- the type of read reaches the dump

TEST(ReadType, TheMarksSetTheTranslateSwitchOfTheRead) {
  for (const bool translate : {false, true}) {
    SCOPED_TRACE(translate ? "Read & Translate" : "Read All Data");
    FakeDisks disks;
    disks.read_geometry = Geometry{512, 2, 0, 354};
    TestConsole c;
    first_pass(c, "A", translate, "100", key::f2);
    RunState state;
    run_until_wait(c, disks, state);  // at "Press any key to continue."
    const std::string shown = translate ? "TRANSLATE IS:   ON " : "TRANSLATE IS:   OFF";
    EXPECT_EQ(c.text_at(12, 30, static_cast<int>(shown.size())), shown);
    EXPECT_EQ(state.translate, translate ? "ON" : "OFF");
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
  unsigned begin, end;     // the range the read must cover, inclusive
};

void PrintTo(const SelectionCase& k, std::ostream* os) { *os << k.name; }

class SelectedRange : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectedRange, F9ReadsTheMarkedRangeFromTheLadderEnd) {
  const SelectionCase& k = GetParam();
  FakeDisks disks;
  disks.read_geometry = Geometry{512, 1, 0, 2371};  // 1.2 MB: the ladder gives 2399
  TestConsole c;
  first_pass(c, "A", false, "1", key::f4);
  for (const int scan : k.scans) c.ext(scan);
  c.ext(key::f9);
  RunState state;
  run_until_wait(c, disks, state);  // at "Press any key to continue."

  EXPECT_EQ(state.start_sector, static_cast<float>(k.begin));
  EXPECT_EQ(state.last_sector, static_cast<float>(k.end));
  const std::string total = "TOTAL SECTORS:  " + std::to_string(k.end) + " ";
  EXPECT_EQ(c.text_at(14, 30, static_cast<int>(total.size())), total);
  std::vector<std::string> marked;
  for (unsigned n = k.begin; n <= k.end; ++n) marked.push_back(testing::fake_sector(n));
  const std::vector<std::string> want = testing::expected_output(marked, false, 1);
  ASSERT_EQ(disks.files.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(disks.files[testing::output_path('C', static_cast<int>(i) + 1)], want[i])
        << "file " << i + 1;
}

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
  same_again(c, false, key::f2);     // the whole disk this time
  c.key(" ", after_read).esc();
  RunState state;
  run_program(c, disks, state);
  const std::vector<std::string> want =
      testing::expected_output(testing::fake_sectors(2879), false, 360);
  ASSERT_EQ(disks.files.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(disks.files[testing::output_path('C', static_cast<int>(i) + 1)], want[i]);
}

}  // namespace
}  // namespace torvek
