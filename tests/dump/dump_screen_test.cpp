// The progress screen, the target-full prompt and the completion message,
// cell by cell over a stand-in for the setup screen.
#include <gtest/gtest.h>

#include "dump/dump.h"
#include "platform/disk/host_disks.h"
#include "tests/dump/dump_test_support.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::DumpDrives;
using testing::ExpectedScreen;
using testing::ScriptExhausted;
using testing::TestConsole;

// Each sector carries its own number in its text, so none is dropped as blank and the file counts
// in the tests follow from the sector counts alone.
std::vector<std::string> text_sectors(unsigned count) {
  std::vector<std::string> sectors;
  for (unsigned i = 0; i < count; ++i) sectors.push_back(testing::text_sector(i));
  return sectors;
}

// The progress screen as it stands after the texts drawn at the start.
// The target directory is short enough to show whole.
ExpectedScreen progress_screen(const CellGrid& background, const std::string& translate,
                               const std::string& total, const DumpDrives& drives) {
  // Background, blank rectangle and texts go on in this order, each over the one before. Cells
  // outside the cleared areas keep the background, so anything the read draws there shows up as a
  // difference.
  ExpectedScreen e{background};
  e.clear(4, 2, 20, 79);
  e.text(8, 30, "READING DRIVE:  A");
  e.text(10, 30, "WRITING TO:     ");
  // The path has columns 46 to 79, 34 in all; a longer one would run past the cleared area.
  e.text(11, 46, drives.target);
  e.text(12, 30, "TRANSLATE IS:   " + translate);
  // The figure is the number of the last sector, not a count: a read of the 12 sectors 0 to 11
  // shows 11.
  e.text(14, 30, "TOTAL SECTORS: " + total);
  e.text(16, 30, "NOW READING SECTOR:");
  e.clear(23, 2, 23, 79);
  e.text(23, 27, "Press Esc to END disk read.");
  return e;
}

// Row 23 has to be cleared first: the Esc hint starts in column 27 and the new text in column 28,
// so the old P would stay in front of it.
void show_completion(ExpectedScreen& e) {
  e.text(18, 29, "DISK READ IS COMPLETED!");
  e.clear(23, 2, 23, 79);
  e.text(23, 28, "Press any key to continue.");
}

TEST(ProgressScreen, StandsOverTheSetupScreenWhileReading) {
  DumpDrives drives;
  drives.write_image(text_sectors(12));
  TestConsole console;
  testing::paint_background(console.screen());
  const CellGrid background = console.screen().cells;
  HostDisks disks(drives.map());
  // A copy of the screen as it was when sector 7 was read.
  std::optional<Screen> seen;
  const auto keep_screen = [&](std::uint64_t sector) {
    if (sector == 7) seen = console.screen();
  };
  // The polls for sectors 0 to 11 find no key; x is left for the wait after the completion
  // message, where the script would otherwise run out.
  console.key("x", 12);  // after a poll for each sector
  EXPECT_EQ(testing::screen_dump(console, disks,
                         {.read_drive = "A", .target_drive = "C", .max_kilobytes = 360,
                          .translate = "ON", .start_sector = 0, .last_sector = {11, 0}},
                                 {.before_read = keep_screen}),
            ReadEnd::completed);
  ASSERT_TRUE(seen);
  ASSERT_LE(drives.target.size(), 34u) << "a temporary directory too long for this test";
  ExpectedScreen e = progress_screen(background, "ON", " 11 ", drives);
  // Drawn before the first read; the clock stands still, so not again.
  e.text(20, 3, std::string(40, '\xB0') + "    0%");
  e.text(10, 46, "C:\\TORVEK1.DAT");
  e.text(16, 50, " 7 ");
  EXPECT_EQ(testing::screen_differences(e.cells, seen->cells), "");
  EXPECT_FALSE(seen->cursor.visible);
  EXPECT_EQ(seen->beeps, 0u);
}

TEST(ProgressScreen, CompletionBeepsShowsTheMessageAndWaitsForAKey) {
  DumpDrives drives;
  // The image holds four sectors more than the range. The read must stop after sector 20, the
  // whole part of the bound, while the screen shows the bound as 20.6.
  drives.write_image(text_sectors(25));
  TestConsole console;
  testing::paint_background(console.screen());
  const CellGrid background = console.screen().cells;
  HostDisks disks(drives.map());
  const testing::ScreenRequest request{.read_drive = "A", .target_drive = "C", .max_kilobytes = 4,
                            .translate = "OFF", .start_sector = 0, .last_sector = {20, 60}};
  // With no key to give, the wait at the end is where the script runs out.
  EXPECT_THROW(testing::screen_dump(console, disks, request), ScriptExhausted);

  ExpectedScreen e = progress_screen(background, "OFF", " 20.6 ", drives);
  e.text(10, 46, "C:\\TORVEK3.DAT");  // 21 sectors, 8 to a file
  e.text(16, 50, " 20 ");
  show_completion(e);
  // The summary is centred in the 78 columns 2 to 79: 61 characters leave 17 over, 8 of them on
  // the left, so it starts in column 10.
  e.text(20, 10, "21 sectors kept, 0 empty, 0 unreadable: 3 files, 10,752 bytes");
  EXPECT_EQ(testing::screen_differences(e.cells, console.screen().cells), "");
  EXPECT_EQ(console.beeps(), 1u);
  EXPECT_TRUE(console.screen().cursor.visible);
  EXPECT_EQ(drives.output_files().size(), 3u);
}

TEST(ProgressScreen, TargetFullPromptAsksForANewDisk) {
  DumpDrives drives;
  drives.write_image(text_sectors(3));
  TestConsole console;
  testing::paint_background(console.screen());
  const CellGrid background = console.screen().cells;
  HostDisks disks(drives.map());
  // The first question about room is answered with none, and no key is scripted, so the wait at
  // the prompt throws and leaves the prompt on the screen to be compared.
  testing::TargetSpace target(disks, {0});
  EXPECT_THROW(testing::screen_dump(console, disks,
                            {.read_drive = "A", .target_drive = "C", .max_kilobytes = 1,
                             .translate = "OFF", .start_sector = 0, .last_sector = {2, 0}},
                                    {.target = &target}),
               ScriptExhausted);
  ExpectedScreen e = progress_screen(background, "OFF", " 2 ", drives);
  // These 21 characters cover the 19 of the sector label in the same place. Row 10 has no file
  // name and row 20 no bar, because nothing has been read yet.
  e.text(16, 30, "TARGET DRIVE IS FULL!");
  e.text(18, 15, "Place new disk in target drive, then press Return.");
  EXPECT_EQ(testing::screen_differences(e.cells, console.screen().cells), "");
}

TEST(ProgressScreen, ThreeFullAnswersEndWithTheCompletionMessage) {
  DumpDrives drives;
  drives.write_image(text_sectors(3));
  TestConsole console;
  testing::paint_background(console.screen());
  const CellGrid background = console.screen().cells;
  HostDisks disks(drives.map());
  // The fourth zero keeps the target full if a fourth question is asked, so that a read which
  // fails to give up cannot go on to succeed.
  testing::TargetSpace target(disks, {0, 0, 0, 0});
  // The keys a, b and c answer the three prompts and d leaves the completion message, hence no key
  // may be left over.
  console.type("abc").key("d");
  EXPECT_EQ(testing::screen_dump(console, disks,
                         {.read_drive = "A", .target_drive = "C", .max_kilobytes = 1,
                          .translate = "OFF", .start_sector = 0, .last_sector = {2, 0}},
                                 {.target = &target}),
            ReadEnd::completed);
  EXPECT_EQ(console.keys_left(), 0u);
  EXPECT_EQ(target.queries, 3);
  EXPECT_TRUE(drives.target_names().empty());
  ExpectedScreen e = progress_screen(background, "OFF", " 2 ", drives);
  // Both prompt rows go blank from column 15, the sector label with them. This comes before the
  // completion text, which is written into row 18.
  e.clear(16, 15, 18, 79);
  show_completion(e);
  e.text(20, 13, "stopped at sector 0 of 2: target full; 0 files, 0 bytes");
  EXPECT_EQ(testing::screen_differences(e.cells, console.screen().cells), "");
}

}  // namespace
}  // namespace torvek
