// Text-only reads and one output file per document, on small images whose
// every sector is chosen: which sectors are kept, where a file ends, and
// what of a document's last sector reaches it.
#include <gtest/gtest.h>

#include <random>

#include "dump/dump.h"
#include "platform/disk/host_disks.h"
#include "tests/dump/dump_test_support.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::DumpDrives;
using testing::TestConsole;

std::string text(unsigned n) { return testing::text_sector(n); }

// A document's last sector: its last line, then the slack of the sector.
const std::string last_line = "Yours faithfully,\r\nJ. Smith\r\n";
// The line is 29 bytes long, so 483 NULs of slack follow it.
std::string last_sector() {
  std::string s = last_line;
  s.resize(512, '\0');
  return s;
}

// Program bytes: NULs among them, and a NUL at the end as well; no byte
// 26, which every read leaves out.
std::string binary() {
  // The fixed seed makes each call return the same 512 bytes; the tables call this once for the
  // disk and again for the expected file.
  std::mt19937 random(77);
  std::string s(512, '\0');
  // Even positions get values from 30 to 229, which keeps 26 out; odd positions, the last one
  // (511) among them, stay NUL.
  for (std::size_t i = 0; i < s.size(); i += 2) s[i] = static_cast<char>(random() % 200 + 30);
  return s;
}

// One byte value throughout. The reads below leave such a sector out of the output even with both
// options off.
const std::string uniform = testing::filled_sector(0xF6);

// Repeats the line and cuts the last copy at 512 bytes. `line` must not be empty, or the loop
// would not end.
std::string filled_with(const std::string& line) {
  std::string s;
  while (s.size() < 512) s += line;
  s.resize(512);
  return s;
}

// Bit 7 on the last letter of each word, as word processors wrote it.
std::string bit7_line_sector() { return filled_with("Dea\xF2 Si\xF2 I writ\xE5 abou\xF4 th\xE5 bil\xEC\x8D\n"); }
// The line has 27 bytes: 18 whole copies and 26 bytes of another make 512, so the cut falls
// between characters and the sector stays valid UTF-8. The literal is split before the "e" because
// a hex escape would otherwise take that letter as a further digit.
std::string utf8_sector() { return filled_with("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, se\xC3\xB1or.\n"); }
std::string cp437_sector() { return filled_with("Gr\x81\xE1" "e aus K\x94ln, se\xA4or.\r\n"); }

std::string bit7_cleared(std::string s) {
  // For example 0xF2 becomes 0x72, the letter r, and 0x8D becomes a carriage return.
  for (char& c : s) c = static_cast<char>(c & 0x7F);
  return s;
}

// One small disk, the options of the read and the files it must leave. The two flags stand side by
// side as plain bools, so a row that swaps them still compiles.
struct DocumentCase {
  const char* name;
  std::vector<std::string> sectors;
  // Sector numbers counted from 0, the same as indexes into `sectors`: {1} makes the second one
  // fail.
  std::set<std::uint64_t> unreadable;
  bool text_only;
  bool split;
  // At 1, two sectors of 512 bytes fill a file; 360 is far more than any disk in the table holds,
  // so there the limit plays no part.
  int max_kb;
  std::string translate;
  std::vector<std::string> files;
};

// Lets GoogleTest name the case in its messages instead of dumping the sectors' raw bytes.
void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

class Documents : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(Documents, GoIntoTheirFiles) {
  const DocumentCase& c = GetParam();
  DumpDrives drives;
  drives.write_image(c.sectors);
  HostDisks disks(drives.map(c.unreadable));
  TestConsole console;
  console.key("x", static_cast<int>(c.sectors.size()));  // the key that leaves the completion message
  // The last sector is inclusive, so three sectors are read as 0 to 2. A case needs at least one
  // sector, or the subtraction would wrap around.
  const testing::ScreenRequest request{.read_drive = "A",
                            .target_drive = "C",
                            .max_kilobytes = c.max_kb,
                            .translate = c.translate,
                            .start_sector = 0,
                            .last_sector = SectorBound{c.sectors.size() - 1, 0},
                            .text_only = c.text_only,
                            .split = c.split};
  EXPECT_EQ(testing::screen_dump(console, disks, request), ReadEnd::completed);
  EXPECT_EQ(console.text_at(18, 29, 23), "DISK READ IS COMPLETED!");
  // Compares the whole list, so a surplus empty file or a wrong order fails as surely as wrong
  // bytes.
  EXPECT_EQ(drives.output_files(), c.files);
}

// Names for the table's two bool columns, so that a row shows which option is on; `false` in the
// same place means off.
const bool text_only = true, split = true;

// What a last sector leaves depends on the split: without it the slack stays and text(1) with the
// last sector gives 1024 bytes; with it the slack is dropped and the file ends after 512 + 29 =
// 541. In the full-file case, with a maximum of 1 KB, the size limit and the document's end fall
// on the same sector, and the next document must still follow without an empty file between. In
// the combined case the slack and the uniform sector each end a document, and the binary sector
// reaches no file, which leaves three files.
INSTANTIATE_TEST_SUITE_P(
    Cases, Documents,
    ::testing::Values(
        DocumentCase{"TextOnlySkipsBinarySectors", {text(1), binary(), text(2)}, {}, text_only, false, 360, "OFF",
                     {text(1) + text(2)}},
        DocumentCase{"TextOnlyKeepsALastSectorWithItsSlack", {text(1), last_sector()}, {}, text_only, false, 360,
                     "OFF", {text(1) + last_sector()}},
        DocumentCase{"TranslateClearsBitSevenOfEveryKeptSector", {bit7_line_sector(), cp437_sector()}, {},
                     text_only, false, 360, "ON", {bit7_cleared(bit7_line_sector() + cp437_sector())}},
        // Without --translate, bit 7 is decided sector by sector.
        DocumentCase{"TextOnlyClearsBitSevenOfWordProcessorText", {bit7_line_sector(), utf8_sector(), cp437_sector()},
                     {}, text_only, false, 360, "OFF",
                     {bit7_cleared(bit7_line_sector()) + utf8_sector() + cp437_sector()}},
        DocumentCase{"PlainReadLeavesBitSevenAlone", {bit7_line_sector()}, {}, false, false, 360, "OFF",
                     {bit7_line_sector()}},
        DocumentCase{"TextOnlyWithNothingTextGivesOneEmptyFile", {binary(), binary()}, {}, text_only, false, 360,
                     "OFF", {""}},
        DocumentCase{"SplitAfterTheSlackOfALastSector", {text(1), last_sector(), text(2)}, {}, false, split, 360,
                     "OFF", {text(1) + last_line, text(2)}},
        DocumentCase{"SplitWhereAUniformSectorBreaksTheRun", {text(1), uniform, text(2)}, {}, false, split, 360,
                     "OFF", {text(1), text(2)}},
        DocumentCase{"SplitWhereAnUnreadableSectorBreaksTheRun", {text(1), text(2), text(3)}, {1}, false, split,
                     360, "OFF", {text(1), text(3)}},
        DocumentCase{"SplitStartsNoFileBeforeTheFirstKeptSector", {uniform, text(1)}, {}, false, split, 360, "OFF",
                     {text(1)}},
        DocumentCase{"SplitAddsNoEmptyFileAfterTheLastDocument", {text(1), last_sector(), uniform}, {}, false,
                     split, 360, "OFF", {text(1) + last_line}},
        DocumentCase{"SplitKeepsABinaryRunWholeWithItsZeros", {binary(), binary()}, {}, false, split, 360, "OFF",
                     {binary() + binary()}},
        // Clearing bit 7 makes a byte 128 a NUL; it is no padding.
        DocumentCase{"SplitLooksForPaddingBeforeTranslating", {std::string(511, 'a') + '\x80', text(2)}, {}, false,
                     split, 360, "ON", {std::string(511, 'a') + '\0' + text(2)}},
        DocumentCase{"TextAndSplitTogether",
                     {text(1), last_sector(), binary(), text(2), text(3), uniform, text(4)}, {}, text_only, split,
                     360, "OFF", {text(1) + last_line, text(2) + text(3), text(4)}},
        DocumentCase{"SplitKeepsTheMaximumSize", {text(1), text(2), text(3)}, {}, false, split, 1, "OFF",
                     {text(1) + text(2), text(3)}},
        DocumentCase{"FullFileAtADocumentsEndIsFollowedByTheNextDocument", {text(1), last_sector(), text(2)}, {},
                     false, split, 1, "OFF", {text(1) + last_line, text(2)}},
        DocumentCase{"WithoutTheOptionsEverySectorAsBefore", {text(1), last_sector(), binary(), uniform, text(2)},
                     {}, false, false, 360, "OFF", {text(1) + last_sector() + binary() + text(2)}}),
    [](const ::testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

struct OptionsCase {
  const char* name;
  bool text_only, split;
  // Without trailing blanks; the test pads it.
  std::string row_6;  // columns 30 to 79
};

void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class ProgressScreenOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ProgressScreenOptions, StandOnARowThatIsBlankOtherwise) {
  const OptionsCase& c = GetParam();
  DumpDrives drives;
  drives.write_image({text(1)});
  HostDisks disks(drives.map());
  TestConsole console;
  console.key("x", 1);
  testing::screen_dump(console, disks,
               {.read_drive = "A", .target_drive = "C", .max_kilobytes = 360, .translate = "OFF",
                .start_sector = 0, .last_sector = SectorBound{0, 0}, .text_only = c.text_only, .split = c.split});
  std::string want = c.row_6;
  // Pads to the full 50 columns, so stray characters behind the text fail too, and "Neither"
  // demands a blank row. The longest text has 48 characters, so nothing is cut off.
  want.resize(50, ' ');
  EXPECT_EQ(console.text_at(6, 30, 50), want);
  // Columns 2 to 29, left of the options, stay blank in every case.
  EXPECT_EQ(console.text_at(6, 2, 28), std::string(28, ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressScreenOptions,
    ::testing::Values(OptionsCase{"Neither", false, false, ""},
                      OptionsCase{"TextOnly", true, false, "OPTIONS:        TEXT ONLY"},
                      OptionsCase{"Split", false, true, "OPTIONS:        ONE FILE PER DOCUMENT"},
                      OptionsCase{"Both", true, true, "OPTIONS:        TEXT ONLY, ONE FILE PER DOCUMENT"}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

// The summary counts the sectors skipped as no text.
TEST(TextOnlyRead, CountsWhatWasNoText) {
  // Each sector lands in one count: the text is kept, the two binary ones are not text, and the
  // uniform one counts as empty although text only is on. That is 1 + 2 + 1 = 4, with 512 bytes
  // written.
  DumpDrives drives;
  drives.write_image({text(1), binary(), binary(), uniform});
  HostDisks disks(drives.map());
  TestConsole console;
  console.key("x", 4);
  testing::screen_dump(console, disks,
               {.read_drive = "A", .target_drive = "C", .max_kilobytes = 360, .translate = "OFF",
                .start_sector = 0, .last_sector = SectorBound{3, 0}, .text_only = true});
  // Looks for the counts anywhere in the row, so its other content does not matter here.
  EXPECT_NE(console.row_text(20).find("1 sector kept, 1 empty, 0 unreadable, 2 not text: 1 file, 512 bytes"),
            std::string::npos)
      << console.row_text(20);
}

}  // namespace
}  // namespace torvek
