// The drive map on rows 19 and 20 of the setup screen.
#include <gtest/gtest.h>

#include <map>

#include "app/drive_listing.h"
#include "app/setup.h"
#include "tests/app/fake_disks.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::TestConsole;

// The name becomes the suffix of the generated test name, so it must be unique and hold only
// characters gtest accepts there.
struct EntryCase {
  const char* name;
  char letter;
  DriveInfo info;
  std::size_t cells;
  std::string want;
};

class Entry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entry, NamesTheLetterKindPathAndSize) {
  const EntryCase& c = GetParam();
  const std::string got = drive_entry(c.letter, c.info, c.cells);
  EXPECT_EQ(got, c.want);
  // One byte fills one cell here, since the entry is in the screen's code page, so the string's
  // size can stand for its width.
  EXPECT_LE(got.size(), c.cells);
}

// At 30 characters it is longer than the path space left in either case that uses it, so both must
// cut it.
const std::string long_path = "/home/ann/disks/old-floppy.img";

// A size counts 512 bytes to a sector in decimal units: 2880 sectors are 1,474,560 bytes, shown as
// 1.47 MB. In 36 cells the sample image's entry would need 40 with its sectors but only 35 with
// its size. The long path there has 36 - 10 - 2 - 7 = 17 cells left, so it keeps 7 characters at
// each end around the dots. In 17 cells the size goes too and the path gets 7. The last case turns
// two UTF-8 bytes into the one byte 0x81.
INSTANTIATE_TEST_SUITE_P(
    Drives, Entry,
    ::testing::Values(
        EntryCase{"Image", 'A', {DriveKind::image, "build/sample.img", 2880}, 76,
                  "A  image  build/sample.img  2880 sectors"},
        EntryCase{"Folder", 'C', {DriveKind::directory, "out/", std::nullopt}, 76, "C  folder  out/"},
        EntryCase{"Device", 'B', {DriveKind::block_device, "/dev/sdb", 31'116'288}, 76,
                  "B  device  /dev/sdb  31116288 sectors"},
        EntryCase{"DeviceOfUnknownSize", 'B', {DriveKind::block_device, "/dev/fd0", std::nullopt}, 76,
                  "B  device  /dev/fd0"},
        EntryCase{"TheSectorsGiveWayToTheSizeBesideTheWholePath", 'A',
                  {DriveKind::image, "build/sample.img", 2880}, 36, "A  image  build/sample.img  1.47 MB"},
        EntryCase{"ATooLongPathShortenedInTheMiddleBesideTheSize", 'A', {DriveKind::image, long_path, 2880}, 36,
                  "A  image  /home/a...ppy.img  1.47 MB"},
        EntryCase{"KilobytesOfASmallDisk", 'A', {DriveKind::image, "a.img", 720}, 23, "A  image  a.img  369 KB"},
        EntryCase{"GigabytesOfAStick", 'B', {DriveKind::block_device, "/dev/sdb", 31'116'288}, 36,
                  "B  device  /dev/sdb  15.9 GB"},
        EntryCase{"TerabytesOfADisk", 'B', {DriveKind::block_device, "/dev/nvme0n1", 3'907'029'168}, 36,
                  "B  device  /dev/nvme0n1  2.00 TB"},
        EntryCase{"NoRoomForAnySize", 'A', {DriveKind::image, long_path, 2880}, 17, "A  image  /h...mg"},
        EntryCase{"PathInTheCodePage", 'D', {DriveKind::directory, "/m\xC3\xBCll", std::nullopt}, 76,
                  "D  folder  /m\x81ll"}),
    [](const auto& info) { return std::string(info.param.name); });

class ListedDisks : public testing::FakeDisks {
 public:
  std::map<char, DriveInfo> drives;
  // A letter the test did not set gets a default DriveInfo, which the listing must take as no
  // drive. Using find keeps a mere query from adding the letter to the map.
  DriveInfo drive_info(char letter) override {
    const auto it = drives.find(letter);
    return it == drives.end() ? DriveInfo{} : it->second;
  }
};

// Every cell a mark, so a drawing outside the listing shows.
void mark_every_cell(Screen& s) {
  for (Cell& c : s.cells) c = Cell{'#', 0x1E};
}

// Counts the cells outside rows top to bottom that no longer hold the mark in both character and
// colour, so mark_every_cell must run first. Rows count from 1, so bounds of 0 and 0 check the
// whole screen.
int marked_cells_outside(const Screen& s, int top, int bottom) {
  int changed = 0;
  for (int r = 1; r <= screen_rows; ++r)
    for (int c = 1; c <= screen_cols; ++c)
      if ((r < top || r > bottom) && s.at(r, c) != Cell{'#', 0x1E}) ++changed;
  return changed;
}

TEST(DriveListing, TwoDrivesOneARowAndNothingElseTouched) {
  ListedDisks disks;
  disks.drives['A'] = {DriveKind::image, "build/sample.img", 2880};
  disks.drives['C'] = {DriveKind::directory, "out/", std::nullopt};
  TestConsole console;
  mark_every_cell(console.screen());
  draw_drive_listing(console.screen(), disks);
  EXPECT_EQ(console.text_at(19, 3, 40), "A  image  build/sample.img  2880 sectors");
  EXPECT_EQ(console.text_at(20, 3, 15), "C  folder  out/");
  EXPECT_EQ(console.attr_at(19, 3), normal_attr);
  EXPECT_EQ(marked_cells_outside(console.screen(), 19, 20), 0);
  EXPECT_EQ(console.text_at(19, 1, 2), "##");  // the frame's column and the margin
  // Columns 79 and 80 stay marked as well, which leaves columns 3 to 78, the 76 cells of a
  // full-width entry.
  EXPECT_EQ(console.text_at(20, 79, 2), "##");
}

TEST(DriveListing, ThreeOrMoreDrivesSideBySideOverBothRows) {
  ListedDisks disks;
  disks.drives['A'] = {DriveKind::image, "a.img", 720};
  disks.drives['B'] = {DriveKind::block_device, "/dev/sdb", 31'116'288};
  // The path has 36 - 11 = 25 cells, so 11 characters stay at each end of the dots.
  disks.drives['C'] = {DriveKind::directory, "/home/ann/salvage/of/the/year/2026/out", std::nullopt};
  TestConsole console;
  // The screen is not marked here, so the gaps after the entries read as spaces. With its sectors
  // the device would need 37 cells, one too many.
  draw_drive_listing(console.screen(), disks);
  // Two columns of 38 cells: 36 for each entry and two between. The
  // device's sectors do not fit beside its path; its size does.
  EXPECT_EQ(console.text_at(19, 3, 76), "A  image  a.img  720 sectors" + std::string(10, ' ') +
                                            "B  device  /dev/sdb  15.9 GB" + std::string(10, ' '));
  EXPECT_EQ(console.text_at(20, 3, 36), "C  folder  /home/ann/s...ar/2026/out");
}

TEST(DriveListing, TheDocumentOptionsFollowTheDrives) {
  ListedDisks disks;
  disks.drives['A'] = {DriveKind::image, "a.img", 2880};
  disks.drives['C'] = {DriveKind::directory, "out/", std::nullopt};
  TestConsole console;
  mark_every_cell(console.screen());
  // The note counts as a third entry, so two drives that would otherwise take a row each now share
  // row 19.
  draw_drive_listing(console.screen(), disks, read_options_note(true, true));
  // Two columns of 38 cells.
  EXPECT_EQ(console.text_at(19, 3, 29), "A  image  a.img  2880 sectors");
  EXPECT_EQ(console.text_at(19, 41, 15), "C  folder  out/");
  // The note is 24 characters long; the 25th cell still holds its mark, so the rest of the row is
  // not blanked.
  EXPECT_EQ(console.text_at(20, 3, 25), "options  --text  --split#");
  EXPECT_EQ(marked_cells_outside(console.screen(), 19, 20), 0);
}

struct NoteCase {
  const char* name;
  bool text_only, split;
  std::string want;
};

class OptionsNote : public ::testing::TestWithParam<NoteCase> {};

TEST_P(OptionsNote, NamesTheOptionsThatAreOn) {
  EXPECT_EQ(read_options_note(GetParam().text_only, GetParam().split), GetParam().want);
}

// With neither option on the note is empty, without even the leading word.
INSTANTIATE_TEST_SUITE_P(Options, OptionsNote,
                         ::testing::Values(NoteCase{"Neither", false, false, ""},
                                           NoteCase{"TextOnly", true, false, "options  --text"},
                                           NoteCase{"Split", false, true, "options  --split"},
                                           NoteCase{"Both", true, true, "options  --text  --split"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DriveListing, ADriveServiceWithoutHostDrivesListsNothing) {
  testing::FakeDisks disks;
  TestConsole console;
  mark_every_cell(console.screen());
  draw_drive_listing(console.screen(), disks);
  // Bounds of 0 and 0 exclude no row, so rows 19 and 20 must be untouched too.
  EXPECT_EQ(marked_cells_outside(console.screen(), 0, 0), 0);
}

}  // namespace
}  // namespace torvek
