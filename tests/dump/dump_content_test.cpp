// What the dump writes into TORVEK1.DAT, TORVEK2.DAT, ... for given disks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dump/dump.h"
#include "platform/disk/host_disks.h"
#include "tests/dump/dump_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/fsync_probe.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

using testing::DumpDrives;
using testing::expected_files;
using testing::TestConsole;

// Each test writes a disk image into a temporary drive setup, scripts the keys, runs the dump
// until its completion message and compares the output files byte for byte with what should have
// been kept. Nearly all runs go through run_to_completion, which also checks the number of key
// polls and the final screen. The parameterised suites cover what is kept of a single sector, a
// cut-off last sector, the split into files by quota and the sector range. The other tests cover
// file numbering, syncing, removal of old output and a whole floppy image.
testing::ScreenRequest request_for(std::uint64_t start, SectorBound last, int max_kb = 360, std::string translate = "OFF") {
  return testing::ScreenRequest{.read_drive = "A",
                     .target_drive = "C",
                     .max_kilobytes = max_kb,
                     .translate = std::move(translate),
                     .start_sector = start,
                     .last_sector = last};
}

// Shorthand for a whole-number last sector: the second member of SectorBound holds the fraction,
// so {2, 60} is shown as 2.6 and {2, 0} as 2.
testing::ScreenRequest request_for(std::uint64_t start, std::uint64_t last, int max_kb = 360, std::string translate = "OFF") {
  return request_for(start, SectorBound{last, 0}, max_kb, std::move(translate));
}

// Runs a dump that is expected to reach the completion message after one
// key poll per sector of the range; returns the console with the final screen.
TestConsole run_to_completion(const DumpDrives& drives, const testing::ScreenRequest& request, int sectors_in_range,
                              const std::set<std::uint64_t>& unreadable = {}) {
  HostDisks disks(drives.map(unreadable));
  TestConsole console;
  // The first sectors_in_range polls find no key, and the x comes only after them. A dump that
  // polled more often would take the x during the read and leave none for the completion message.
  console.key("x", sectors_in_range);  // the key that leaves the completion message
  EXPECT_EQ(testing::screen_dump(console, disks, request), ReadEnd::completed);
  // A key still waiting here would mean that the completion message was left without one.
  EXPECT_EQ(console.keys_left(), 0u);
  EXPECT_EQ(console.text_at(18, 29, 23), "DISK READ IS COMPLETED!");
  return console;
}

// One image sector and the whole content of the single file it gives. An empty expected string
// still means that the file exists.
struct OneSectorCase {
  const char* name;
  std::string sector;
  std::string translate;
  // Marks sector 0 as a read error. The sector then holds ordinary text, so an empty output can
  // come only from the skip.
  bool unreadable;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure, in
// place of the raw bytes of the struct.
void PrintTo(const OneSectorCase& c, std::ostream* os) { *os << c.name; }

std::string repeat(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s;
}

class OneSector : public ::testing::TestWithParam<OneSectorCase> {};

TEST_P(OneSector, WritesTheKeptBytesOnly) {
  const OneSectorCase& c = GetParam();
  DumpDrives drives;
  drives.write_image({c.sector});
  run_to_completion(drives, request_for(0, 0, 360, c.translate), 1,
                    c.unreadable ? std::set<std::uint64_t>{0} : std::set<std::uint64_t>{});
  // Comparing the whole list also checks that there is exactly one file. A list with one empty
  // string differs from an empty list, which would mean no file.
  EXPECT_EQ(drives.output_files(), std::vector<std::string>{c.expected});
}

// The fill is 511 blanks and a zero. Both skip tests look at the raw bytes: 0x41 and 0xC1 in turn
// become 512 times A only after bit 7 is cleared, so that sector is kept, as are 511 bytes of 0xA0
// and a zero. Dropping 26 shortens the output: 193, 141, 154, 26, 66 with translation become 65,
// 13, 26, 26, 66, and 3 of the 5 bytes remain before the 507 blanks. The literal before "B" is
// split because B would otherwise be read as another hex digit of \x9A.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneSector,
    ::testing::Values(
        OneSectorCase{"UniformSectorGivesEmptyFile", testing::filled_sector(246), "OFF", false, ""},
        OneSectorCase{"UniformEndOfFileMarks", testing::filled_sector(26), "OFF", false, ""},
        OneSectorCase{"UniformButForTheLastByteIsKept", std::string(511, '\xF6') + 'A', "OFF", false,
                      std::string(511, '\xF6') + 'A'},
        OneSectorCase{"UniformButForTheFirstByteIsKept", 'A' + std::string(511, '\xF6'), "OFF", false,
                      'A' + std::string(511, '\xF6')},
        OneSectorCase{"SectorEqualToTheFillIsSkipped", testing::fill_pattern(), "OFF", false, ""},
        OneSectorCase{"UnreadableSectorIsSkipped", testing::text_sector(3), "OFF", true, ""},
        OneSectorCase{"AlmostTheFillIsKept", std::string(511, ' ') + '\x01', "OFF", false,
                      std::string(511, ' ') + '\x01'},
        OneSectorCase{"TheFillWithItsZeroFirstIsKept", '\0' + std::string(511, ' '), "OFF", false,
                      '\0' + std::string(511, ' ')},
        OneSectorCase{"TheFillWithItsZeroInTheMiddleIsKept",
                      std::string(255, ' ') + '\0' + std::string(256, ' '), "OFF", false,
                      std::string(255, ' ') + '\0' + std::string(256, ' ')},
        OneSectorCase{"TheFillButForItsFirstBlankIsKept", 'A' + std::string(510, ' ') + '\0', "OFF", false,
                      'A' + std::string(510, ' ') + '\0'},
        OneSectorCase{"TranslateTestsTheFillBeforeClearing", std::string(511, '\xA0') + '\0', "ON", false,
                      std::string(511, ' ') + '\0'},
        OneSectorCase{"MarkDroppedLineEndsKept", testing::bytes_then_blanks({65, 26, 66, 13, 10}), "OFF",
                      false, "AB\r\n" + std::string(507, ' ')},
        OneSectorCase{"TranslateClearsBit7ThenDrops26", testing::bytes_then_blanks({193, 141, 154, 26, 66}),
                      "ON", false, "A\rB" + std::string(507, ' ')},
        OneSectorCase{"NoTranslateKeepsHighBytes", testing::bytes_then_blanks({193, 141, 154, 26, 66}), "OFF",
                      false, "\xC1\x8D\x9A" "B" + std::string(507, ' ')},
        OneSectorCase{"TranslateTestsUniformBeforeClearing", repeat("\x41\xC1", 256), "ON", false,
                      std::string(512, 'A')}),
    [](const ::testing::TestParamInfo<OneSectorCase>& info) { return std::string(info.param.name); });

// An image whose size is no multiple of 512 (a dump cut short): its last
// sector has 188 bytes on the disk, and only those can reach the output.
struct ShortTailCase {
  const char* name;
  std::string tail;  // the 188 bytes after the one whole sector
  std::string translate;
  std::string from_tail;  // what the output holds after the whole sector
};

class ShortLastSector : public ::testing::TestWithParam<ShortTailCase> {};

// The image has 512 + 188 = 700 bytes, so the range 0 to 1 takes in the short sector and costs two
// polls.
TEST_P(ShortLastSector, GivesOnlyTheBytesOnTheDisk) {
  const ShortTailCase& c = GetParam();
  // Guards the table below: a tail of another length would no longer test the sector size that the
  // cases describe.
  ASSERT_EQ(c.tail.size(), 188u);
  DumpDrives drives;
  const std::string whole = testing::text_sector(5);
  fixtures::write_file(drives.image, whole + c.tail);
  run_to_completion(drives, request_for(0, 1, 360, c.translate), 2);
  // Padding of the tail up to 512 bytes would show here as extra bytes at the end.
  EXPECT_EQ(drives.output_files(), std::vector<std::string>{whole + c.from_tail});
}

// The uniform test must look at the 188 bytes alone: with padding of another value after them, the
// z case would no longer be uniform and would be kept. In the mark case 188 bytes shrink to 187.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortLastSector,
    ::testing::Values(
        ShortTailCase{"VariedBytesAreKeptAlone", repeat("tail of a cut dump. ", 10).substr(0, 188), "OFF",
                      repeat("tail of a cut dump. ", 10).substr(0, 188)},
        ShortTailCase{"MarksAreDroppedFromThem", "AB\x1A" + std::string(185, 'C'), "OFF", "AB" + std::string(185, 'C')},
        ShortTailCase{"TranslateClearsBit7OnThem", "\xC1\xC2" + std::string(186, 'q'), "ON", "AB" + std::string(186, 'q')},
        ShortTailCase{"OneValueThroughoutIsUniform", std::string(188, 'z'), "OFF", ""}),
    [](const ::testing::TestParamInfo<ShortTailCase>& info) { return std::string(info.param.name); });

// Text, one value throughout, or text that the drive fails to read. Only the first kind reaches
// the output and counts towards the quota.
enum Kind { kept, uniform, unreadable };

struct QuotaCase {
  const char* name;
  int max_kb;
  // The position in the list is the sector number.
  std::vector<Kind> sectors;
};

class Quota : public ::testing::TestWithParam<QuotaCase> {};

// Builds the image and, beside it, the sectors as the dump gets to see them, from which
// expected_files works out the files independently of the dump.
TEST_P(Quota, FilesHoldTwoKeptSectorsPerKilobyte) {
  const QuotaCase& c = GetParam();
  DumpDrives drives;
  std::vector<std::string> image;
  std::vector<std::optional<std::string>> as_read;
  std::set<std::uint64_t> bad;
  for (std::size_t i = 0; i < c.sectors.size(); ++i) {
    // An unreadable sector gets text too, so it would appear in the output if it were not skipped.
    image.push_back(c.sectors[i] == uniform ? testing::filled_sector(0xF6) : testing::text_sector(i));
    if (c.sectors[i] == unreadable) bad.insert(i);
    // An empty optional stands for a sector that could not be read.
    as_read.push_back(c.sectors[i] == unreadable ? std::nullopt : std::optional(image.back()));
  }
  drives.write_image(image);
  // The list must not be empty, as size() - 1 would wrap around. Skipped sectors are polled for a
  // key like the others, so the poll count is the full size.
  run_to_completion(drives, request_for(0, c.sectors.size() - 1, c.max_kb), c.sectors.size(), bad);
  const std::vector<std::string> files = drives.output_files();
  // A kilobyte is two sectors of 512 bytes, hence max_kb * 2 sectors to a file.
  EXPECT_EQ(files, expected_files(as_read, false, c.max_kb * 2));
  for (const std::string& f : files) EXPECT_LE(f.size(), static_cast<std::size_t>(c.max_kb) * 1024);
}

// In OnlyKeptSectorsCount sectors 0, 2 and 4 are kept: 0 and 2 fill the first file and 4 goes into
// the second. In the last case seven sectors at four to a file split into 4 and 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, Quota,
    ::testing::Values(QuotaCase{"ThirdSectorStartsTheNextFile", 1, {kept, kept, kept}},
                      QuotaCase{"ExactlyFullLastFileIsFollowedByAnEmptyOne", 1, {kept, kept, kept, kept}},
                      QuotaCase{"OnlyKeptSectorsCount", 1, {kept, uniform, kept, unreadable, kept, uniform}},
                      QuotaCase{"NothingKeptGivesOneEmptyFile", 1, {uniform, unreadable, uniform}},
                      QuotaCase{"TwoKilobytesHoldFourSectors", 2, {kept, kept, kept, kept, kept, kept, kept}}),
    [](const ::testing::TestParamInfo<QuotaCase>& info) { return std::string(info.param.name); });

// At 1 KB a file takes two sectors, so 201 sectors give 100 full files and one with a single
// sector.
TEST(DumpFiles, AHundredthFileGoesOnWithThreeDigits) {
  DumpDrives drives;
  std::vector<std::string> image;
  for (unsigned i = 0; i < 201; ++i) image.push_back(testing::text_sector(i));
  drives.write_image(image);
  const TestConsole console = run_to_completion(drives, request_for(0, 200, 1), 201);
  const std::vector<std::string> files = drives.output_files();
  // Stops the test on a wrong count, since the lines below index up to files[100].
  ASSERT_EQ(files.size(), 101u);
  // Relies on output_files returning the files by number. By name, TORVEK100.DAT would come before
  // TORVEK2.DAT.
  EXPECT_EQ(files[99], image[198] + image[199]);  // TORVEK100.DAT
  EXPECT_EQ(files[100], image[200]);
  EXPECT_EQ(console.text_at(10, 30, 32), "WRITING TO:     C:\\TORVEK101.DAT");
}

// And the folder after its last file, so that their names last too.
TEST(DumpFiles, EachFileIsSyncedOnceWhenItIsComplete) {
  // Five sectors at two to a file give three files, the last with one sector.
  DumpDrives drives;
  std::vector<std::string> image;
  for (unsigned i = 0; i < 5; ++i) image.push_back(testing::text_sector(i));
  drives.write_image(image);
  testing::FsyncProbe probe;
  run_to_completion(drives, request_for(0, 4, 1), 5);
  std::vector<testing::SyncedFile> expected;
  for (const char* name : {"TORVEK1.DAT", "TORVEK2.DAT", "TORVEK3.DAT"})
    expected.push_back(testing::file_at((drives.target + "/" + name).c_str()));
  // The entries are taken after the run and so carry the final sizes; 512 confirms that the last
  // file holds just one sector.
  EXPECT_EQ(expected[2].size, 512);
  const testing::SyncedFile folder = testing::file_at(drives.target.c_str());
  std::vector<testing::SyncedFile> files;
  // Leaves out the folder by inode, wherever it stands in the calls. Its place is checked
  // separately at the end.
  for (const testing::SyncedFile& f : probe.calls())
    if (!testing::same_inode(f, folder)) files.push_back(f);
  // The files are synced on several threads at once, in any order.
  const auto by_inode = [](const testing::SyncedFile& a, const testing::SyncedFile& b) { return a.inode < b.inode; };
  std::sort(files.begin(), files.end(), by_inode);
  std::sort(expected.begin(), expected.end(), by_inode);
  // Equality of the sorted lists also fails if a file was synced twice or not at all.
  EXPECT_EQ(files, expected);
  // Must hold before back() is called below, which is undefined on an empty list.
  ASSERT_FALSE(probe.calls().empty());
  EXPECT_TRUE(testing::same_inode(probe.calls().back(), folder)) << "the folder was not synced last";
}

// Only names the dump itself gives go: the user's files that merely start
// with TORVEK and end in .DAT stay, whatever their case.
TEST(DumpFiles, OldOutputFilesGoAndOthersStay) {
  DumpDrives drives;
  drives.write_image({testing::text_sector(7)});
  // A name counts as the dump's own if its number has no leading zero and is at least 1, in upper
  // or lower case.
  const std::vector<std::string> own = {"TORVEK1.DAT", "TORVEK12.DAT", "TORVEK100.DAT", "torvek7.dat", "Torvek3.Dat"};
  // Near misses: no number, zero, a leading zero, a space, or text after the number. TORVEK.DAT
  // and torvek.dat are two files only where the file system tells case apart.
  const std::vector<std::string> users = {
      "NOTES.TXT",  "TORVEK 1.DAT", "TORVEK.DAT",   "TORVEK0.DAT",      "TORVEK01.DAT",     "TORVEK1-saved.DAT",
      "TORVEK1.BAK", "TORVEKA.DAT", "Torvek.Notes.Dat", "torvek-keep.dat", "torvek.dat",
      "torvek1.dat.dat"};
  // 3000 bytes are more than the 512 of the new TORVEK1.DAT, so an old file overwritten without
  // being cut would show its tail.
  for (const std::string& name : own) fixtures::write_file(drives.target + "/" + name, std::string(3000, 'o'));
  for (const std::string& name : users) fixtures::write_file(drives.target + "/" + name, "mine: " + name);
  run_to_completion(drives, request_for(0, 0), 1);
  std::vector<std::string> left = users;
  left.push_back("TORVEK1.DAT");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(drives.target_names(), left);
  // Each file holds its own name, so a changed or swapped file is noticed as well as a missing
  // one.
  for (const std::string& name : users) EXPECT_EQ(fixtures::read_file(drives.target + "/" + name), "mine: " + name);
  EXPECT_EQ(fixtures::read_file(drives.target + "/TORVEK1.DAT"), testing::text_sector(7));
}

// Look-alikes only, and the dump has nothing to delete: it goes on with
// TORVEK1.DAT and leaves them all.
TEST(DumpFiles, LookAlikeNamesAloneAreNoOldOutputFiles) {
  DumpDrives drives;
  drives.write_image({testing::text_sector(7)});
  for (const char* name : {"torvek.dat", "TORVEK-old.DAT"}) fixtures::write_file(drives.target + "/" + name, name);
  run_to_completion(drives, request_for(0, 0), 1);
  // The order is by byte value: the hyphen comes before 1, and lower case after upper case.
  EXPECT_EQ(drives.target_names(), (std::vector<std::string>{"TORVEK-old.DAT", "TORVEK1.DAT", "torvek.dat"}));
}

TEST(DumpFiles, AFloppyImageDumpsAsItsSectors) {
  DumpDrives drives;
  std::string text;
  // The high bytes and the 0x1A in each line make the output differ between translation off and
  // on.
  for (int i = 0; i < 400; ++i) text += "Line " + std::to_string(i) + " of a letter \xE9t\xE9\x1A\r\n";
  const std::string image = fixtures::build_floppy(fixtures::FloppySize::kb360,
                                                   {{"LETTER.TXT", text}, {"NOTES.TXT", text.substr(5000)}});
  fixtures::write_file(drives.image, image);
  // One lone bad sector and two in a row.
  const std::set<std::uint64_t> bad = {1, 30, 31};
  std::vector<std::optional<std::string>> as_read;
  for (std::size_t at = 0; at < image.size(); at += testing::sector_bytes)
    as_read.push_back(bad.count(at / testing::sector_bytes) ? std::nullopt
                                                            : std::optional(image.substr(at, testing::sector_bytes)));
  // Both rounds use the same drives, so the second also has to replace the files of the first.
  for (const char* translate : {"OFF", "ON"}) {
    SCOPED_TRACE(translate);
    run_to_completion(drives, request_for(0, as_read.size() - 1, 7, translate), as_read.size(), bad);
    // The std::string makes this a comparison of text rather than of pointers. A quota of 7 KB is
    // 14 sectors to a file.
    EXPECT_EQ(drives.output_files(), expected_files(as_read, translate == std::string("ON"), 14));
  }
}

// Sectors with text of their own; all others read as zeros and are skipped.
const std::map<unsigned, std::string>& high_sectors() {
  // Built once on first use and shared by the cases.
  static const std::map<unsigned, std::string> sectors = [] {
    std::map<unsigned, std::string> m;
    // Has numbers on both sides of 32768 and 65536. Sectors 0 and 1 have text too, so a number
    // that wrapped round to them would bring wrong bytes into the output instead of skipped zeros.
    for (unsigned n : {0u, 1u, 2u, 3u, 4u, 7232u, 32767u, 32768u, 40000u, 65534u, 65535u, 65536u, 65537u})
      m[n] = testing::text_sector(n);
    return m;
  }();
  return sectors;
}

struct RangeCase {
  const char* name;
  std::uint64_t start;
  SectorBound last;
  // Each number must be a key of high_sectors, as at() throws for others.
  std::vector<unsigned> sectors_read;
  // The blanks on both sides are part of the check, so that an extra digit before or after the
  // number is noticed.
  std::string total_shown;
};

class Range : public ::testing::TestWithParam<RangeCase> {};

// No range here has more than five sectors, far below the default 360 KB, so the output is one
// file.
TEST_P(Range, ReadsExactlyTheSectorsOfTheRange) {
  const RangeCase& c = GetParam();
  DumpDrives drives;
  drives.write_sparse_image(65540, high_sectors());
  std::string expected;
  for (unsigned n : c.sectors_read) expected += high_sectors().at(n);
  // Every sector of these ranges has text, so the polls are as many.
  const TestConsole console =
      run_to_completion(drives, request_for(c.start, c.last), c.sectors_read.size());
  EXPECT_EQ(drives.output_files(), std::vector<std::string>{expected});
  // The label is 15 characters long. The figure after it is the last sector of the request, not a
  // count: the range 40000 to 40000 shows 40000.
  EXPECT_EQ(console.text_at(14, 30, 15 + c.total_shown.size()), "TOTAL SECTORS: " + c.total_shown);
}

// With a last sector of 2.6, sector 2 is still read and 3 is not. Start 5 above last 3 reads and
// polls nothing but still leaves one empty file.
INSTANTIATE_TEST_SUITE_P(
    Cases, Range,
    ::testing::Values(RangeCase{"FromTheBootSector", 0, {4, 0}, {0, 1, 2, 3, 4}, " 4 "},
                      RangeCase{"FractionalLastSector", 0, {2, 60}, {0, 1, 2}, " 2.6 "},
                      RangeCase{"StartAboveLastReadsNothing", 5, {3, 0}, {}, " 3 "},
                      RangeCase{"LastSignedSector", 32767, {32768, 0}, {32767, 32768}, " 32768 "},
                      RangeCase{"SectorAbove32767", 40000, {40000, 0}, {40000}, " 40000 "},
                      // A 16-bit read would wrap to sectors 0 and 1 here.
                      RangeCase{"RangeAcross65535", 65534, {65537, 0}, {65534, 65535, 65536, 65537}, " 65537 "},
                      RangeCase{"RangeWhollyAbove65535", 65536, {65537, 0}, {65536, 65537}, " 65537 "}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
