/*
 * Drives select_sectors with a scripted console and a fake disk, and checks what the keys do to
 * the screen, the range, the reads and the beeps. A test queues its whole key script first, since
 * visit runs the view to its end in one call, and the script closes with F9 or Esc, the two ways
 * out. The console keeps a copy of the screen for each key it hands out. The view puts the old
 * screen back when it leaves, so checks of the open view use those copies and not the live screen.
 */
#include "browser/selection.h"

#include <gtest/gtest.h>

#include "platform/console/keys.h"
#include "tests/browser/browser_fakes.h"

namespace torvek::testing {
namespace {

// Expected on frames, labels and blanks alike; in the screen test only the title and the cells
// left from before differ from it.
constexpr int normal_attr = 112;

// How one run ended and the range after it, which is the range passed in unless F1 or F3 moved an
// end.
struct Visit {
  SelectionEnd ended;
  SectorBound begin;
  SectorBound end;
};

// begin and end are this function's own copies. select_sectors changes them in place when a mark
// is made, so they go into the Visit after the call, and the caller's values stay as they were.
Visit visit(RecordingConsole& console, BrowsedDisk& disk, SectorBound begin, SectorBound end,
            bool translate = false) {
  const SelectionEnd ended = select_sectors(console, disk, begin, end, translate);
  return {ended, begin, end};
}

// For ranges in whole sectors: the fraction, the second member of each bound, is 0.
Visit visit(RecordingConsole& console, BrowsedDisk& disk, std::uint64_t begin, std::uint64_t end,
            bool translate = false) {
  return visit(console, disk, SectorBound{begin, 0}, SectorBound{end, 0}, translate);
}

// What the sector view must leave in the text area for `bytes`: the bytes
// from 32 up, one cell each from (7, 1), row after row, blanks after them.
void expect_text_area(const Screen& s, const std::string& shown) {
  // Covers all ten rows, 7 to 16, so text left over from a sector shown earlier fails too. With 80
  // columns, i = 100 is row 8, column 21.
  for (int i = 0; i < 10 * screen_cols; ++i) {
    const int row = 7 + i / screen_cols;
    const int col = 1 + i % screen_cols;
    const char want = i < static_cast<int>(shown.size()) ? shown[i] : ' ';
    // Through unsigned char a byte such as 0xC1 compares as 193, not as a negative number where
    // char is signed. ASSERT_EQ leaves only this helper at the first wrong cell; the calling test
    // runs on.
    ASSERT_EQ(s.at(row, col).ch, static_cast<unsigned char>(want)) << "row " << row << " col " << col;
    ASSERT_EQ(s.at(row, col).attr, normal_attr) << "row " << row << " col " << col;
  }
}

// Cuts as well as fills, so width must be at least the length of the text. " 719 " padded to 8
// gains three blanks.
std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The screen as it stood when the last key of the script was handed out.
const Screen& last_seen(const RecordingConsole& console) { return console.taken.back().screen; }

TEST(SelectionScreen, DrawsFramesTitleLabelsAndMarksAndRestoresOnLeaving) {
  RecordingConsole console;
  Screen& s = console.screen();
  // A filling unlike anything the view draws tells untouched cells from blanked ones, and makes an
  // incomplete restore show.
  for (Cell& cell : s.cells) cell = Cell{'x', 0x1E};
  const CellGrid before = s.cells;
  console.ext(key::f9);
  BrowsedDisk disk;

  const Visit v = visit(console, disk, 0, 719);
  ASSERT_EQ(v.ended, SelectionEnd::read);
  EXPECT_EQ(s.cells, before);

  // The live screen is already restored here, so the drawing is checked on the copy taken when F9
  // was handed out.
  const Screen& open = last_seen(console);
  // A run of text going right from (row, col), with one attribute for all its cells.
  struct Expect {
    int row, col;
    std::string text;
    int attr;
  };
  // Row 1 is covered without a gap: the bars fill columns 2 to 32, the 15 characters of the title
  // 33 to 47, and the second bars 48 to 79, between corners at 1 and 80.
  const std::vector<Expect> expected = {
      {1, 1, "\xC9", normal_attr}, {1, 80, "\xBB", normal_attr},
      {4, 1, "\xC8", normal_attr}, {4, 80, "\xBC", normal_attr},
      {17, 1, "\xC9", normal_attr}, {17, 80, "\xBB", normal_attr},
      {25, 1, "\xC8", normal_attr}, {25, 80, "\xBC", normal_attr},
      {2, 1, "\xBA", normal_attr}, {3, 80, "\xBA", normal_attr},
      {20, 1, "\xBA", normal_attr}, {24, 80, "\xBA", normal_attr},
      {1, 2, std::string(31, '\xCD'), normal_attr},
      {1, 33, " TORVEKANDRIS! ", 7},
      {1, 48, std::string(32, '\xCD'), normal_attr},
      {4, 2, std::string(78, '\xCD'), normal_attr},
      {25, 2, std::string(78, '\xCD'), normal_attr},
      {18, 3, "BEGIN READING AT SECTOR", normal_attr},
      {19, 3, "END READING AT SECTOR", normal_attr},
      {18, 48, "SECTOR CURRENTLY ON SCREEN", normal_attr},
      {21, 3, "F1  Marks the sector to BEGIN reading.", normal_attr},
      {22, 3, "F3  Marks the sector to END reading.", normal_attr},
      {23, 3, "F5  Display sector# ?", normal_attr},
      {24, 3, "F7  Searches for a sector by word or phrase.", normal_attr},
      {21, 48, "F9    BEGIN READING DISK.", normal_attr},
      {22, 48, "PgUp  Displays previous sector.", normal_attr},
      {23, 48, "PgDn  Displays next sector.", normal_attr},
      {24, 48, "Esc   Returns to setup screen.", normal_attr},
      {18, 27, " 0 ", normal_attr},
      {19, 27, " 719 ", normal_attr},
      {19, 56, padded(" 0 ", 8), normal_attr},
      // Rows 2 and 3 keep what the setup screen showed inside the frame.
      {2, 2, std::string(78, 'x'), 0x1E},
      {3, 2, std::string(78, 'x'), 0x1E},
      {5, 1, std::string(80, ' '), normal_attr},
      {6, 1, std::string(80, ' '), normal_attr},
      {20, 2, std::string(78, ' '), normal_attr},
  };
  for (const Expect& e : expected) {
    EXPECT_EQ(raw_text(open, e.row, e.col, static_cast<int>(e.text.size())), e.text)
        << "at " << e.row << "," << e.col;
    // The comparison above covers characters only, so the attributes are checked cell by cell.
    for (int c = e.col; c < e.col + static_cast<int>(e.text.size()); ++c)
      EXPECT_EQ(open.at(e.row, c).attr, e.attr) << "at " << e.row << "," << c;
  }
  EXPECT_TRUE(open.cursor.visible);
  EXPECT_EQ(open.cursor.row, 19);
  // " 0 " takes columns 56 to 58, which leaves the cursor at 59, right after it.
  EXPECT_EQ(open.cursor.col, 59);
  EXPECT_EQ(disk.sectors_read(), std::vector<std::uint64_t>{0});
  EXPECT_EQ(console.beeps(), 0u);
}

// The bytes go into sector 0; shown is the text expected from them, without the blanks that fill
// the rest of the area.
struct TextCase {
  const char* name;
  std::string bytes;  // the start of sector 0, zero bytes after it
  bool translate;
  std::string shown;
};

// Each value is 32 plus a remainder below 224, so none is a control byte and the whole sector must
// show. For i = 33, 231 % 224 is 7, which gives byte 39.
std::string every_byte_from_32() {
  std::string bytes;
  for (int i = 0; i < sector_size; ++i) bytes.push_back(static_cast<char>(32 + (i * 7) % 224));
  return bytes;
}

// Works out the expected text of an untranslated sector. Without the cast, bytes from 128 up would
// be negative where char is signed and would be dropped with the control bytes.
std::string filtered(const std::string& bytes) {
  std::string out;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 32) out.push_back(c);
  return out;
}

// Repeats the values 0 to 63, so in each run of 64 bytes the first 32 take no cell and the next 32
// must close up behind the text before them.
std::string every_low_and_high_byte() {
  std::string bytes;
  for (int i = 0; i < sector_size; ++i) bytes.push_back(static_cast<char>(i % 64));
  return bytes;
}

class SectorText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SectorText, ShowsTheBytesFrom32UpAndSkipsTheRest) {
  const TextCase& c = GetParam();
  RecordingConsole console;
  console.ext(key::f9);
  BrowsedDisk disk;
  disk.put(0, c.bytes);
  visit(console, disk, 0, 719, c.translate);
  expect_text_area(last_seen(console), c.shown);
}

// Each sector is named because its case needs it twice, as the bytes on the disk and as the source
// of the expected text.
const std::string full_sector = every_byte_from_32();
const std::string mixed_sector = every_low_and_high_byte();

// In the translated cases the expected byte is the stored one less 128, and the control byte test
// comes after that: 0xC1 (193) becomes 65, an A, 0xA0 becomes 32, a blank, and 0x8D becomes 13,
// which takes no cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectorText,
    ::testing::Values(
        TextCase{"LinesRunTogether", "FIRST LINE\r\nSECOND\tLINE\x1a", false,
                 "FIRST LINESECONDLINE"},
        TextCase{"AllBelow32", std::string(sector_size, '\x01'), false, ""},
        TextCase{"ZeroSector", "", false, ""},
        TextCase{"FullSectorWrapsToRow13", full_sector, false, full_sector},
        TextCase{"ControlBytesTakeNoCell", mixed_sector, false, filtered(mixed_sector)},
        TextCase{"TranslateShows193AsA", "X\xC1Y", true, "XAY"},
        TextCase{"ReadAllDataShows193", "X\xC1Y", false, "X\xC1Y"},
        TextCase{"TranslatedToControlByteIsSkipped", "X\x8DY", true, "XY"},
        TextCase{"UntranslatedHighByteShown", "X\x8DY", false, "X\x8DY"},
        TextCase{"Translate160BecomesBlank", "X\xA0Y", true, "X Y"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectionScreen, UnreadableSectorShowsEmptyTextAndItsNumber) {
  RecordingConsole console;
  console.ext(key::page_down).ext(key::f9);
  BrowsedDisk disk;
  disk.put(0, "SECTOR ZERO TEXT");
  disk.put(1, "NEVER SHOWN");
  disk.make_unreadable(1);
  visit(console, disk, 0, 719);
  // The helper also wants blanks past the end of the string, so this asks for an area that is
  // blank throughout: neither the text of sector 0 nor that of the failed sector may remain.
  expect_text_area(last_seen(console), std::string(sector_size - 1, ' '));
  EXPECT_EQ(raw_text(last_seen(console), 19, 56, 8), padded(" 1 ", 8));
  EXPECT_EQ(console.beeps(), 0u);
}

// The scans are sent before a closing F9; shown is the number of the sector on display at that
// moment.
struct PagingCase {
  const char* name;
  SectorBound end;
  std::vector<int> scans;
  // Starts with the read made on opening. Each paging key adds one more, even a refused one, which
  // reads the current sector again.
  std::vector<std::uint64_t> reads;
  unsigned beeps;
  long shown;
};

class Paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Paging, PagesWithinTheBoundsAndBeepsAtThem) {
  const PagingCase& c = GetParam();
  RecordingConsole console;
  for (int scan : c.scans) console.ext(scan);
  console.ext(key::f9);
  BrowsedDisk disk;
  // Every sector names itself, so the text area proves which one was drawn, apart from the number
  // beside the label.
  for (int n = 0; n <= 12; ++n) disk.put(static_cast<std::uint64_t>(n), "SECTOR-" + std::to_string(n));
  visit(console, disk, SectorBound{}, c.end);
  EXPECT_EQ(disk.sectors_read(), c.reads);
  EXPECT_EQ(console.beeps(), c.beeps);
  const Screen& s = last_seen(console);
  EXPECT_EQ(raw_text(s, 19, 56, 8), padded(number_form(c.shown), 8));
  expect_text_area(s, "SECTOR-" + std::to_string(c.shown));
}

// In PgDnOnUpperBound the opening reads 0, two keys read 1 and 2, and the third beeps and reads 2
// again. The fractional ends act as their whole part: with {2, 60} sector 2 is still the last, and
// with {0, 40} PgDn is refused on sector 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Paging,
    ::testing::Values(
        PagingCase{"PgUpOnZero", {719, 0}, {key::page_up}, {0, 0}, 1, 0},
        PagingCase{"PgDnOnUpperBound", {2, 0}, {key::page_down, key::page_down, key::page_down},
                   {0, 1, 2, 2}, 1, 2},
        PagingCase{"DownAndBack", {719, 0}, {key::page_down, key::page_up}, {0, 1, 0}, 0, 0},
        PagingCase{"UpperBoundZero", {0, 0}, {key::page_down, key::page_up}, {0, 0, 0}, 2, 0},
        // A size typed with a decimal can leave a fraction on the end sector.
        PagingCase{"FractionalUpperBound", {2, 60}, {key::page_down, key::page_down, key::page_down},
                   {0, 1, 2, 2}, 1, 2},
        PagingCase{"UpperBoundJustAboveZero", {0, 40}, {key::page_down}, {0, 0}, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys are whole key strings here, not scan codes, because Esc is a single character while the
// others are extended keys. begin and end are the range expected after the run.
struct MarkCase {
  const char* name;
  std::vector<std::string> keys;
  SelectionEnd ended;
  std::uint64_t begin;
  std::uint64_t end;
};

class Marks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(Marks, F1AndF3MarkTheCurrentSectorWithEitherWayOut) {
  const MarkCase& c = GetParam();
  RecordingConsole console;
  for (const std::string& k : c.keys) console.key(k);
  BrowsedDisk disk;
  const Visit v = visit(console, disk, 0, 719);
  EXPECT_EQ(v.ended, c.ended);
  EXPECT_EQ(v.begin, (SectorBound{c.begin, 0}));
  EXPECT_EQ(v.end, (SectorBound{c.end, 0}));
  EXPECT_EQ(console.beeps(), 0u);
  // Taken before the closing key acts, so the marks must be on screen as soon as they are made,
  // not only in the returned range.
  const Screen& s = last_seen(console);
  EXPECT_EQ(raw_text(s, 18, 27, 8), padded(number_form(static_cast<long>(c.begin)), 8));
  EXPECT_EQ(raw_text(s, 19, 27, 8), padded(number_form(static_cast<long>(c.end)), 8));
}

const std::string pg_dn = key::extended(key::page_down);
const std::string pg_up = key::extended(key::page_up);
const std::string f1 = key::extended(key::f1);
const std::string f3 = key::extended(key::f3);
const std::string f9 = key::extended(key::f9);
const std::string esc = "\x1b";

// EndBeforeBeginAccepted pages to 3 and marks the begin, goes back to 2 and marks the end: the
// range comes back as 3 to 2, neither swapped nor refused with a beep. The Esc cases show that
// leaving this way does not undo a mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, Marks,
    ::testing::Values(MarkCase{"F9AtOnceKeepsTheRange", {f9}, SelectionEnd::read, 0, 719},
                      MarkCase{"EscAtOnce", {esc}, SelectionEnd::esc, 0, 719},
                      MarkCase{"SameSectorBothEnds", {pg_dn, pg_dn, f1, f3, f9}, SelectionEnd::read, 2, 2},
                      MarkCase{"EndBeforeBeginAccepted", {pg_dn, pg_dn, pg_dn, f1, pg_up, f3, f9},
                               SelectionEnd::read, 3, 2},
                      MarkCase{"EscAfterF1KeepsNewBegin", {pg_dn, pg_dn, pg_dn, pg_dn, pg_dn, f1, esc},
                               SelectionEnd::esc, 5, 719},
                      MarkCase{"EscAfterF3KeepsNewEnd", {pg_dn, f3, esc}, SelectionEnd::esc, 0, 1},
                      MarkCase{"LastF1Counts", {pg_dn, f1, pg_dn, f1, f9}, SelectionEnd::read, 2, 719}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectionScreen, MarkPutsTheVisibleCursorBackAfterTheSectorNumber) {
  RecordingConsole console;
  console.ext(key::page_down).ext(key::f3).ext(key::f9);
  BrowsedDisk disk;
  visit(console, disk, 0, 719);
  const Screen& s = last_seen(console);
  EXPECT_TRUE(s.cursor.visible);
  EXPECT_EQ(s.cursor.row, 19);
  EXPECT_EQ(s.cursor.col, 56 + static_cast<int>(number_form(1).size()));
  // Only the opening and PgDn read; marking a sector must not read it again.
  EXPECT_EQ(disk.sectors_read(), (std::vector<std::uint64_t>{0, 1}));
}

// A long sector number marked first and a short one after it: the short
// one leaves nothing of the long one behind, beside either mark or the
// number on display.
TEST(SelectionScreen, AShortNumberWipesALongOneOnEveryLine) {
  RecordingConsole console;
  const std::string f5 = key::extended(key::f5);
  console.key(f5).type("123456789");
  console.ext(key::f1).ext(key::f3);
  console.key(f5).type("5").enter();
  console.ext(key::f1).ext(key::f3).ext(key::f9);
  BrowsedDisk disk;
  // The end has to lie above 123456789, or the long number would be out of range.
  const Visit v = visit(console, disk, 0, 999999999);
  EXPECT_EQ(v.begin, (SectorBound{5, 0}));
  EXPECT_EQ(v.end, (SectorBound{5, 0}));
  const Screen& s = last_seen(console);
  // 21 cells from column 27 reach column 47, just short of the label at 48.
  EXPECT_EQ(raw_text(s, 18, 27, 21), padded(" 5 ", 21));
  EXPECT_EQ(raw_text(s, 19, 27, 21), padded(" 5 ", 21));
  // 24 cells from column 56 reach column 79, just short of the frame at 80.
  EXPECT_EQ(raw_text(s, 19, 56, 24), padded(" 5 ", 24));
  EXPECT_EQ(console.beeps(), 0u);
}

class OneCharacterKey : public ::testing::TestWithParam<std::string> {};

TEST_P(OneCharacterKey, BeepsAndChangesNothing) {
  RecordingConsole console;
  // PgDn comes first so that a key which wrongly moved back to sector 0 or read again would show
  // in the reads.
  console.ext(key::page_down).key(GetParam()).ext(key::f9);
  BrowsedDisk disk;
  const Visit v = visit(console, disk, 0, 719);
  EXPECT_EQ(console.beeps(), 1u);
  EXPECT_EQ(v.ended, SelectionEnd::read);
  EXPECT_EQ(v.begin, (SectorBound{0, 0}));
  EXPECT_EQ(v.end, (SectorBound{719, 0}));
  EXPECT_EQ(disk.sectors_read(), (std::vector<std::uint64_t>{0, 1}));
  // taken[1] is the screen as the tested key was handed out and taken[2] the one at F9, after the
  // key was handled. Only the cells are compared, not the cursor.
  EXPECT_EQ(console.taken[1].screen.cells, console.taken[2].screen.cells);
}

// Enter, Tab and Backspace count as ordinary characters here. Esc is left out because it ends the
// view.
INSTANTIATE_TEST_SUITE_P(Keys, OneCharacterKey,
                         ::testing::Values("a", "Q", "1", " ", "\r", "\t", "\x08", "\xC1"));

class ExtendedKey : public ::testing::TestWithParam<int> {};

TEST_P(ExtendedKey, OtherExtendedKeysDoNothing) {
  RecordingConsole console;
  console.ext(key::page_down).ext(GetParam()).ext(key::f9);
  BrowsedDisk disk;
  const Visit v = visit(console, disk, 0, 719);
  // The difference from one-character keys: an extended key without a use here is ignored in
  // silence.
  EXPECT_EQ(console.beeps(), 0u);
  EXPECT_EQ(v.ended, SelectionEnd::read);
  EXPECT_EQ(v.begin, (SectorBound{0, 0}));
  EXPECT_EQ(v.end, (SectorBound{719, 0}));
  EXPECT_EQ(disk.sectors_read(), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(console.taken[1].screen.cells, console.taken[2].screen.cells);
}

// F8 is the hex view's key (sector_hex_test); Up and Down move only in it.
INSTANTIATE_TEST_SUITE_P(Keys, ExtendedKey,
                         ::testing::Values(key::home, key::end, key::up, key::down, key::left,
                                           key::right, key::insert, key::del, key::f2, key::f4,
                                           key::f6, key::alt_c, key::shift_tab));

}  // namespace
}  // namespace torvek::testing
