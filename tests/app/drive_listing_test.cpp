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

// Checks the text of one drive's entry at given widths, then the whole listing as drawn on a
// screen. An entry gives up detail as room shrinks, and the listing chooses between one drive a
// row, columns and a tighter packing by what it has to hold. The drawing tests first fill the
// screen with marks and count those that changed outside the allowed rows. Drives come from a fake
// service, so no real disk is needed.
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
  // One byte is one cell here, because the entry is already in the screen's code page.
  EXPECT_LE(got.size(), c.cells);
}

const std::string long_path = "/home/ann/disks/old-floppy.img";

// The steps follow from the widths. With sectors the sample image needs 40 cells, so at 36 it
// shows its size and takes 35. The long path gets 36 - 10 - 2 - 7 = 17 cells beside its size, and
// at 17 cells in all the size goes and 7 are left for the path. Sizes are decimal with three
// digits: 2880 * 512 = 1474560 bytes is 1.47 MB. The two UTF-8 bytes of the last path's umlaut
// become one code page byte.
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
  DriveInfo drive_info(char letter) override {
    // A letter that is not in the map gets an empty DriveInfo, and the listing passes over it.
    const auto it = drives.find(letter);
    return it == drives.end() ? DriveInfo{} : it->second;
  }
};

// Every cell a mark, so a drawing outside the listing shows.
void mark_every_cell(Screen& s) {
  for (Cell& c : s.cells) c = Cell{'#', 0x1E};
}

// Compares character and colour, so even a blank drawn over a mark counts. Rows start at 1, so a
// range of 0 to 0 leaves no row out and checks the whole screen.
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
  // The listing's 76 cells start at column 3 and end at column 78, so the last two columns keep
  // their marks.
  EXPECT_EQ(console.text_at(20, 79, 2), "##");
}

TEST(DriveListing, ThreeOrMoreDrivesSideBySideOverBothRows) {
  ListedDisks disks;
  disks.drives['A'] = {DriveKind::image, "a.img", 720};
  // With its sectors this entry would take 37 cells, one more than the 36 a column gives it.
  disks.drives['B'] = {DriveKind::block_device, "/dev/sdb", 31'116'288};
  disks.drives['C'] = {DriveKind::directory, "/home/ann/salvage/of/the/year/2026/out", std::nullopt};
  TestConsole console;
  draw_drive_listing(console.screen(), disks);
  // Two columns of 38 cells: 36 for each entry and two between. The
  // device's sectors do not fit beside its path; its size does.
  EXPECT_EQ(console.text_at(19, 3, 76), "A  image  a.img  720 sectors" + std::string(10, ' ') +
                                            "B  device  /dev/sdb  15.9 GB" + std::string(10, ' '));
  // The letter, the kind and their spaces take 11 of the 36 cells. The other 25 hold 11 characters
  // from each end of the path and the three dots.
  EXPECT_EQ(console.text_at(20, 3, 36), "C  folder  /home/ann/s...ar/2026/out");
}

TEST(DriveListing, TheDocumentOptionsFollowTheDrives) {
  ListedDisks disks;
  disks.drives['A'] = {DriveKind::image, "a.img", 2880};
  disks.drives['C'] = {DriveKind::directory, "out/", std::nullopt};
  TestConsole console;
  mark_every_cell(console.screen());
  // The note takes a place like a drive's, so two drives and a note already make three items and
  // call for two columns.
  draw_drive_listing(console.screen(), disks, read_options_note(true, true));
  // Two columns of 38 cells.
  EXPECT_EQ(console.text_at(19, 3, 29), "A  image  a.img  2880 sectors");
  // The second column starts at 3 + 38 = 41.
  EXPECT_EQ(console.text_at(19, 41, 15), "C  folder  out/");
  // The note is 24 characters long; the mark after it shows that the rest of the row is not
  // blanked.
  EXPECT_EQ(console.text_at(20, 3, 25), "options  --text  --split#");
  EXPECT_EQ(marked_cells_outside(console.screen(), 19, 20), 0);
}

// Each row ends with a newline, so a search cannot match words that run from one row into the
// next.
std::string rows_text(const TestConsole& console, int top, int bottom) {
  std::string text;
  for (int r = top; r <= bottom; ++r) text += console.text_at(r, 1, 80) + "\n";
  return text;
}

// Four to seven drives: every entry keeps its letter, kind, the file's own
// name (its folder part shortened first, then left out) and its size, each
// note its words; row 18 is taken only when two rows cannot hold them.
TEST(DriveListing, ACrowdedListingKeepsEachNameAndSize) {
  ListedDisks disks;
  disks.drives['A'] = {DriveKind::image, "/home/ann/disks/from/the/drawer/floppy-a.img", 2880};
  disks.drives['B'] = {DriveKind::image, "/home/ann/disks/from/the/drawer/floppy-b.img", 2880};
  disks.drives['C'] = {DriveKind::directory, "out/", std::nullopt};
  disks.drives['D'] = {DriveKind::block_device, "/dev/sdb", 31'116'288};
  TestConsole four;
  mark_every_cell(four.screen());
  const std::string rescued = "B: 99.8% rescued (floppy-b.img.map)";
  // Several notes go in as a list, while a single one may be passed as a plain string.
  draw_drive_listing(four.screen(), disks, std::vector<std::string>{read_options_note(true, false), rescued});
  const std::string two_rows = rows_text(four, 19, 20);
  // These texts have single spaces where the roomier layout has two. They are searched for
  // anywhere in the rows, so the test does not depend on which row an item lands in.
  for (const char* kept : {"A image floppy-a.img 1.47 MB", "B image floppy-b.img 1.47 MB", "C folder out/",
                           "D device sdb 15.9 GB", "options --text", "B: 99.8% rescued (floppy-b.img.map)"})
    EXPECT_NE(two_rows.find(kept), std::string::npos) << kept << "\n" << two_rows;
  EXPECT_EQ(marked_cells_outside(four.screen(), 19, 20), 0);
  for (int c = 1; c <= 2; ++c) EXPECT_EQ(four.text_at(19, c, 1), "#");  // the frame's column and the margin
  for (int c = 79; c <= 80; ++c) EXPECT_EQ(four.text_at(20, c, 1), "#");

  disks.drives['E'] = {DriveKind::image, "/home/ann/disks/from/the/drawer/floppy-e.img", 5760};
  // 3906250 sectors of 512 bytes are exactly 2000000000 bytes, shown as 2.00 GB.
  disks.drives['F'] = {DriveKind::image, "/media/ann/STICK/backup-of-the-card.img", 3'906'250};
  disks.drives['G'] = {DriveKind::directory, "/home/ann/salvage/out", std::nullopt};
  TestConsole seven;
  mark_every_cell(seven.screen());
  draw_drive_listing(seven.screen(), disks, read_options_note(true, true));
  // Seven drives and a note need the third row, so row 18 is read here and allowed to change
  // below.
  const std::string three_rows = rows_text(seven, 18, 20);
  for (const char* kept : {"A image floppy-a.img 1.47 MB", "B image floppy-b.img 1.47 MB", "C folder out/",
                           "D device sdb 15.9 GB", "E image floppy-e.img 2.95 MB",
                           "F image backup-of-the-card.img 2.00 GB", "G folder out", "options --text --split"})
    EXPECT_NE(three_rows.find(kept), std::string::npos) << kept << "\n" << three_rows;
  EXPECT_EQ(marked_cells_outside(seven.screen(), 18, 20), 0);

  // One note more than the rows hold whole: it loses its brackets, not a
  // word, and no name is shortened.
  disks.drives.erase('G');
  disks.drives['E'] = {DriveKind::image, "/home/ann/disks/floppy-e-of-1998.img", 5760};
  disks.drives['F'] = {DriveKind::image, "/media/ann/STICK/card.img", 3'906'250};
  TestConsole crowded;
  draw_drive_listing(crowded.screen(), disks, std::vector<std::string>{read_options_note(true, true), rescued});
  const std::string crowded_rows = rows_text(crowded, 18, 20);
  for (const char* kept : {"A image floppy-a.img 1.47 MB", "E image floppy-e-of-1998.img 2.95 MB", "F image card.img 2.00 GB",
                           "B: 99.8% rescued "})
    EXPECT_NE(crowded_rows.find(kept), std::string::npos) << kept << "\n" << crowded_rows;
  // The bracketed part must go as a whole; a cut piece of it would still be found by this search.
  EXPECT_EQ(crowded_rows.find("(floppy"), std::string::npos) << crowded_rows;
}

// Names too long for the rows: each is shortened in the middle, the
// longest first, as far as it takes, and keeps its size; the note stays
// whole.
TEST(DriveListing, NamesTooLongForTheRowsAreShortenedInTheMiddleAndKeepTheirSizes) {
  ListedDisks disks;
  // These names have no folder part that could be left out. Unshortened, each entry would take 71
  // cells even with single spaces, 497 for the seven, against 3 * 76 = 228 in the three rows.
  for (char letter : std::string("ABCDEFG"))
    disks.drives[letter] = {DriveKind::image, "the-image-of-the-disk-that-came-back-from-the-lab-" +
                                                  std::string(1, letter) + ".img", 2880};
  TestConsole console;
  mark_every_cell(console.screen());
  draw_drive_listing(console.screen(), disks, read_options_note(true, true));
  const std::string rows = rows_text(console, 18, 20);
  // Checks just the start of each shortened name, since how much of it remains depends on the room
  // shared out among all seven.
  for (char letter : std::string("ABCDEFG"))
    EXPECT_NE(rows.find(std::string(1, letter) + " image the..."), std::string::npos) << letter << "\n" << rows;
  EXPECT_NE(rows.find("options --text --split#"), std::string::npos) << rows;
  EXPECT_EQ(marked_cells_outside(console.screen(), 18, 20), 0);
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

// With no option on the note is empty, so there is nothing to list after the drives.
INSTANTIATE_TEST_SUITE_P(Options, OptionsNote,
                         ::testing::Values(NoteCase{"Neither", false, false, ""},
                                           NoteCase{"TextOnly", true, false, "options  --text"},
                                           NoteCase{"Split", false, true, "options  --split"},
                                           NoteCase{"Both", true, true, "options  --text  --split"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DriveListing, ADriveServiceWithoutHostDrivesListsNothing) {
  // The plain fake is used without the drive map added above, so no letter has a drive to show.
  testing::FakeDisks disks;
  TestConsole console;
  mark_every_cell(console.screen());
  draw_drive_listing(console.screen(), disks);
  EXPECT_EQ(marked_cells_outside(console.screen(), 0, 0), 0);
}

}  // namespace
}  // namespace torvek
