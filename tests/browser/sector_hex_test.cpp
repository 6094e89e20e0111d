// The hex view of the sector selection screen: F8 shows the sector on
// display as offsets, hex and glyphs, Up and Down go through its four parts,
// and F8 again brings back the text view exactly as it was.
#include <gtest/gtest.h>

#include <string>

#include "browser/sector_hex.h"
#include "browser/selection.h"
#include "platform/console/keys.h"
#include "tests/browser/browser_fakes.h"

namespace torvek::testing {
namespace {

constexpr int normal_attr = 112;

// Every byte value, twice: the second half of the sector repeats the first.
std::string every_byte_twice() {
  std::string bytes;
  for (int i = 0; i < sector_size; ++i) bytes.push_back(static_cast<char>(i % 256));
  return bytes;
}

// Hex digits spelt out here, not by the code under test.
std::string hex2(int v) {
  const char* digits = "0123456789ABCDEF";
  return {digits[(v >> 4) & 15], digits[v & 15]};
}

// Row r (0 to 7) of part `part`: the offset, two blanks, the 16 bytes in
// hex with one more blank after the eighth, a blank, the 16 glyphs.
std::string expected_row(const std::string& sector, int part, int r) {
  const int at = part * 128 + r * 16;
  std::string row = hex2(at >> 8) + hex2(at & 255) + "  ";
  for (int i = 0; i < 16; ++i) {
    if (i == 8) row += ' ';
    row += hex2(static_cast<unsigned char>(sector[static_cast<std::size_t>(at + i)])) + ' ';
  }
  return row + ' ' + sector.substr(static_cast<std::size_t>(at), 16);
}

void expect_part(const Screen& s, const std::string& sector, int part) {
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(raw_text(s, 7 + r, 1, 4), "    ") << "row " << 7 + r;
    EXPECT_EQ(raw_text(s, 7 + r, 5, 72), expected_row(sector, part, r)) << "part " << part << " row " << 7 + r;
    EXPECT_EQ(raw_text(s, 7 + r, 77, 4), "    ") << "row " << 7 + r;
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(s.at(7 + r, c).attr, normal_attr) << 7 + r << "," << c;
  }
  EXPECT_EQ(raw_text(s, 15, 1, 80), std::string(80, ' '));
  EXPECT_NE(raw_text(s, 16, 1, 80).find("Up/Down"), std::string::npos) << raw_text(s, 16, 1, 80);
  EXPECT_EQ(raw_text(s, 20, 3, 29), "F8  Shows the sector as TEXT.");
}

struct Browse {
  RecordingConsole console;
  BrowsedDisk disk;
  SectorBound begin{0, 0};
  SectorBound end{719, 0};

  SelectionEnd visit(bool translate = false) {
    return select_sectors(console, disk, begin, end, translate);
  }
  const Screen& seen(std::size_t key_index) const { return console.taken.at(key_index).screen; }
};

TEST(HexView, ShowsEachPartOfTheSectorAndBeepsPastTheEnds) {
  Browse run;
  const std::string sector = every_byte_twice();
  run.disk.put(0, sector);
  run.console.ext(key::f8);
  for (int i = 0; i < 4; ++i) run.console.ext(key::down);  // the fourth is past the end
  for (int i = 0; i < 4; ++i) run.console.ext(key::up);    // and the last one past the start
  run.console.ext(key::f9);
  ASSERT_EQ(run.visit(), SelectionEnd::read);
  // Each screen is the one the next key met.
  expect_part(run.seen(1), sector, 0);
  expect_part(run.seen(2), sector, 1);
  expect_part(run.seen(3), sector, 2);
  expect_part(run.seen(4), sector, 3);
  expect_part(run.seen(5), sector, 3);
  expect_part(run.seen(6), sector, 2);
  expect_part(run.seen(8), sector, 0);
  expect_part(run.seen(9), sector, 0);
  EXPECT_EQ(run.console.beeps(), 2u);  // bytes 7 are glyphs, not beeps
  const Screen& s = run.seen(9);
  EXPECT_EQ(s.at(7, 61 + 7).ch, 7);   // the glyph of byte 7 in its cell
  EXPECT_EQ(s.at(8, 61 + 12).ch, 28);
  EXPECT_TRUE(s.cursor.visible);
  EXPECT_EQ(s.cursor.row, 19);
  EXPECT_EQ(s.cursor.col, 59);
}

// Paging keeps the view; a sector moved to starts at its first part, one
// paged back to at its last, so bytes read on or back follow each other.
// A key that leaves the sector where it is keeps the part. The marks work
// as in the text view.
TEST(HexView, AnotherSectorStartsAtItsFirstPartAndPagingBackAtItsLast) {
  Browse run;
  const std::string zero = std::string(256, 'a') + std::string(256, 'b');
  std::string one = every_byte_twice();
  run.disk.put(0, zero);
  run.disk.put(1, one);
  run.disk.put(5, one);
  run.console.ext(key::f8).ext(key::down).ext(key::page_down).ext(key::f3).ext(key::page_up).ext(key::page_up);
  run.console.ext(key::f5).key("5").key("\r");  // from part 3 of sector 0
  run.console.ext(key::down).ext(key::f5).key("5").key("\r");  // the same sector again
  run.console.ext(key::f9);
  ASSERT_EQ(run.visit(), SelectionEnd::read);
  expect_part(run.seen(2), zero, 1);
  expect_part(run.seen(3), one, 0);  // PgDn from part 1
  EXPECT_EQ(raw_text(run.seen(3), 19, 56, 8), " 1      ");
  expect_part(run.seen(5), zero, 3);  // PgUp from part 0
  expect_part(run.seen(6), zero, 3);  // PgUp refused at sector 0: the part stays
  expect_part(run.seen(9), one, 0);   // the go-to
  expect_part(run.seen(10), one, 1);
  expect_part(run.seen(13), one, 1);  // a go-to that stays on the sector
  EXPECT_EQ(run.end, (SectorBound{1, 0}));
  EXPECT_EQ(run.console.beeps(), 1u);
  EXPECT_EQ(run.disk.sectors_read(), (std::vector<std::uint64_t>{0, 0, 0, 1, 0, 0, 5, 5, 5}));
}

// F8 again gives back the screen the text view had, cell for cell; Up and
// Down in the text view do nothing, as before.
TEST(HexView, BackToTextGivesTheTextViewExactly) {
  Browse run;
  run.disk.put(0, "SOME TEXT\r\nON TWO LINES" + std::string(100, '\x01'));
  run.console.ext(key::up).ext(key::f8).ext(key::down).ext(key::f8).ext(key::down).ext(key::f9);
  ASSERT_EQ(run.visit(), SelectionEnd::read);
  const Screen& text_view = run.seen(0);
  EXPECT_EQ(raw_text(text_view, 7, 1, 21), "SOME TEXTON TWO LINES");
  EXPECT_EQ(run.seen(1).cells, text_view.cells);  // Up did nothing
  EXPECT_EQ(run.seen(4).cells, text_view.cells);
  EXPECT_EQ(run.seen(5).cells, text_view.cells);
  EXPECT_EQ(run.console.beeps(), 0u);
  EXPECT_EQ(run.disk.sectors_read(), (std::vector<std::uint64_t>{0, 0, 0, 0}));
}

// Under "Read & Translate" the hex view shows the bytes the text view and
// the read use: bit 7 cleared.
TEST(HexView, ShowsTheBytesAsTranslated) {
  Browse run;
  std::string sector = every_byte_twice();
  run.disk.put(0, sector);
  run.console.ext(key::f8).ext(key::down).ext(key::f9);
  ASSERT_EQ(run.visit(true), SelectionEnd::read);
  for (char& c : sector) c = static_cast<char>(c & 0x7F);
  expect_part(run.seen(1), sector, 0);
  expect_part(run.seen(2), sector, 1);
}

TEST(HexRowText, ShortRowsLeaveTheirCellsBlank) {
  EXPECT_EQ(hex_row_text(std::string_view("\x00\xff\x41", 3), 0x1f0), "01F0  00 FF 41 " + std::string(13 * 3 + 1, ' ') + " ");
  EXPECT_EQ(hex_parts(512), 4);
  EXPECT_EQ(hex_parts(513), 5);
}

}  // namespace
}  // namespace torvek::testing
