// A whole-disk read (F2) of real disk images over the real disk services:
// images as mkfs.fat, sfdisk and mke2fs make them and the diskettes of the
// project's own builder. Each has a marker in its last sector, which the
// read must reach and write last.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/program.h"
#include "platform/console/keys.h"
#include "platform/disk/host_disks.h"
#include "tests/app/program_script.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using fixtures::ImageRecipe;
using testing::first_pass;
using testing::ScriptExhausted;
using testing::TempDir;
using testing::TestConsole;

// A read drive A on an image in a temporary directory, and the target C.
struct Salvage {
  // This member has to come before the two paths: members are initialized in the order they are
  // declared, and both paths are made by calling dir.file().
  TempDir dir;
  std::string image = dir.file("disk.img");
  std::string target = dir.file("out");

  // Only the target folder is made here; each test puts a file or a folder at the image path
  // itself before it starts the read.
  Salvage() { fs::create_directory(target); }

  DriveMap map() const {
    DriveMap m;
    // The kind is looked up when map() is called, so the image must be in place by then. A path
    // where nothing exists would count as an image.
    m['A'] = Drive{image, fs::is_directory(image) ? DriveKind::directory : DriveKind::image, {}};
    m['C'] = Drive{target, DriveKind::directory, {}};
    m.current = 'C';
    return m;
  }

  // The output files, in number order, as one text.
  std::string output() const {
    // Counting stops at the first number without a file, so files behind a gap are left out, and a
    // target without a first file gives an empty text.
    std::string all;
    for (int n = 1; fs::exists(target + "/TORVEK" + std::to_string(n) + ".DAT"); ++n)
      all += fixtures::read_file(target + "/TORVEK" + std::to_string(n) + ".DAT");
    return all;
  }
};

// Runs a whole-disk read with "Read All Data" and 360 KB files, then
// `then` from the first key after F2; returns the screen where the script
// ran out (the completion message, when `then` is empty and the read ends).
TestConsole read_whole_disk(const Salvage& salvage, RunState& state, const std::vector<std::string>& then = {}) {
  TestConsole c;
  first_pass(c, "A", false, "360", key::f2);
  // Each string is one key press, so a typed number comes as one string per digit.
  for (const std::string& k : then) c.key(k);
  HostDisks disks(salvage.map());
  // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in a
  // function that returns a screen.
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
  return c;
}

bool ends_with(const std::string& text, const std::string& tail) {
  // The sizes are compared first because the subtraction is unsigned: with a tail longer than the
  // text it would wrap round to a huge position, and compare() would throw.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ---- every sector of every disk

struct DiskCase {
  const char* name;
  // Builds the image at the path; "" when built, else why not.
  std::function<std::string(const std::string&)> build;
  std::uint64_t sectors;      // the disk has, by the tool's own size
  // This is one less than sectors except for the diskette cut to 2850 sectors, which still counts
  // as a full one of 2880 and shows 2879.
  std::uint64_t last_shown;   // after "TOTAL SECTORS:"
};

void PrintTo(const DiskCase& k, std::ostream* os) { *os << k.name; }

// The function returned keeps its own copies of both arguments, since it is called only when the
// test runs, after the arguments themselves are gone.
std::function<std::string(const std::string&)> tools(std::string commands, std::vector<std::string> needed) {
  return [=](const std::string& path) { return fixtures::make_image(path, ImageRecipe{commands, needed}); };
}

std::function<std::string(const std::string&)> diskette(fixtures::FloppySize size, std::size_t keep_sectors = 0) {
  return [=](const std::string& path) {
    std::string image = fixtures::build_floppy(size, {{"LETTER.TXT", std::string(3000, 'l')}});
    // A count of 0 keeps the whole image. Keeping 2850 sectors leaves 1459200 bytes, 30 sectors
    // fewer than the full diskette.
    if (keep_sectors != 0) image.resize(keep_sectors * 512);
    fixtures::write_file(path, image);
    return std::string();
  };
}

const std::vector<std::string> fat = {"mkfs.fat"};
const std::vector<std::string> fat_and_partitions = {"mkfs.fat", "sfdisk", "truncate"};

class WholeDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(WholeDisk, IsReadToItsLastSector) {
  const DiskCase& k = GetParam();
  Salvage salvage;
  if (const std::string why = k.build(salvage.image); !why.empty()) return testing::skip_or_fail(why);
  // The place of the marker is worked out from this number, so with another size it would miss the
  // last sector or make the image longer.
  ASSERT_EQ(fs::file_size(salvage.image), k.sectors * 512) << "the image is not the size the case says";
  const std::uint64_t last = k.sectors - 1;
  // The marker is written once the image is finished and replaces what was there. On the GPT disk
  // that is the backup header; the primary one near the start is left alone.
  fixtures::write_bytes_at(salvage.image, last * 512, fixtures::marker_sector(last));

  RunState state;
  const TestConsole c = read_whole_disk(salvage, state);
  ASSERT_EQ(c.text_at(18, 29, 23), "DISK READ IS COMPLETED!") << c.screen_text();
  // The number is shown with a space on each side, which makes two in front of it.
  const std::string total = "TOTAL SECTORS:  " + std::to_string(k.last_shown) + " ";
  EXPECT_EQ(c.text_at(14, 30, static_cast<int>(total.size())), total);
  EXPECT_EQ(state.last_sector, (SectorBound{k.last_shown, 0}));
  // On the cut diskette the marker is in sector 2849 while the read goes on to 2879, so the
  // sectors behind the end of the image must add nothing to the output.
  EXPECT_TRUE(ends_with(salvage.output(), fixtures::marker_sector(last))) << "the last sector was not written last";
}

// The tools are given sizes in KB, two sectors each: 32768 KB are 65536 sectors with 65535 as the
// last. The 64 MB stick has 131072 sectors, and its partition fills them to the end: 2048 in front
// and 64512 KB, or 129024 sectors, behind. Sectors of 4096 bytes change nothing, as the count
// stays in units of 512.
INSTANTIATE_TEST_SUITE_P(
    Disks, WholeDisk,
    ::testing::Values(
        DiskCase{"Fat16Of32MB", tools("mkfs.fat -C \"$IMG\" 32768", fat), 65536, 65535},
        DiskCase{"Fat16Of16MB", tools("mkfs.fat -C \"$IMG\" 16384", fat), 32768, 32767},
        DiskCase{"Fat12Of8MB", tools("mkfs.fat -F 12 -C \"$IMG\" 8192", fat), 16384, 16383},
        DiskCase{"DisketteOf2880KB", tools("mkfs.fat -C \"$IMG\" 2880", fat), 5760, 5759},
        DiskCase{"Fat16Of32MBInOneSectorClusters", tools("mkfs.fat -s 1 -C \"$IMG\" 32768", fat), 65536,
                 65535},
        DiskCase{"Fat32Of100MB", tools("mkfs.fat -F 32 -C \"$IMG\" 102400", fat), 204800, 204799},
        DiskCase{"FatOf16MBIn4096ByteSectors", tools("mkfs.fat -S 4096 -C \"$IMG\" 16384", fat), 32768, 32767},
        DiskCase{"StickOf64MBWithAnMbrAndFat16At2048",
                 tools("truncate -s 64M \"$IMG\" && printf 'label: dos\\nstart=2048, type=6\\n' | sfdisk -q \"$IMG\""
                       " && mkfs.fat --offset 2048 \"$IMG\" 64512",
                       fat_and_partitions),
                 131072, 131071},
        DiskCase{"MbrWithTwoPartitionsAndNoFileSystem",
                 tools("truncate -s 20M \"$IMG\" && printf 'label: dos\\n,8M,c\\n,,83\\n' | sfdisk -q \"$IMG\"",
                       {"sfdisk", "truncate"}),
                 40960, 40959},
        DiskCase{"GptWithOnePartition",
                 tools("truncate -s 40M \"$IMG\" && printf 'label: gpt\\n,\\n' | sfdisk -q \"$IMG\"",
                       {"sfdisk", "truncate"}),
                 81920, 81919},
        DiskCase{"Ext4OnTheWholeDisk", tools("truncate -s 16M \"$IMG\" && mke2fs -q -t ext4 -F \"$IMG\"",
                                             {"mke2fs", "truncate"}),
                 32768, 32767},
        // The diskettes keep the ladder's last sectors.
        DiskCase{"Diskette360KB", diskette(fixtures::FloppySize::kb360), 720, 719},
        DiskCase{"Diskette720KB", diskette(fixtures::FloppySize::kb720), 1440, 1439},
        DiskCase{"Diskette1200KB", diskette(fixtures::FloppySize::mb1_2), 2400, 2399},
        DiskCase{"Diskette1440KB", diskette(fixtures::FloppySize::mb1_44), 2880, 2879},
        DiskCase{"Diskette1440KBCutShort", diskette(fixtures::FloppySize::mb1_44, 2850), 2850, 2879}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WholeDisk, AShortLastSectorOfAnImageIsReadToo) {
  Salvage salvage;
  std::string image = fixtures::build_floppy(fixtures::FloppySize::mb1_44, {});
  // The full image ends with sector 2879, so these 21 bytes begin sector 2880 and do not fill it.
  // The total must rise to 2880 and the bytes must reach the output.
  image += "THE TAIL OF THE IMAGE";
  fixtures::write_file(salvage.image, image);
  RunState state;
  const TestConsole c = read_whole_disk(salvage, state);
  EXPECT_EQ(c.text_at(14, 30, 21), "TOTAL SECTORS:  2880 ");
  EXPECT_NE(salvage.output().find("THE TAIL OF THE IMAGE"), std::string::npos);
}

// ---- a diskette whose boot sector was wiped: the disk-size dialog

struct WipedCase {
  const char* name;
  std::vector<std::string> keys;  // at the dialog
  // Enter gives 2879, the sector that really is the last; the typed sizes give 2880, one past the
  // end of the image.
  SectorBound last;
};

void PrintTo(const WipedCase& k, std::ostream* os) { *os << k.name; }

class WipedDiskette : public ::testing::TestWithParam<WipedCase> {};

// The read is run twice on the same image. The first run has no keys for the dialog and stops
// there, which shows the question and the offer; the second answers it and must complete.
TEST_P(WipedDiskette, IsReadAsFarAsTheDialogSays) {
  const WipedCase& k = GetParam();
  Salvage salvage;
  fixtures::write_file(salvage.image, fixtures::build_floppy(fixtures::FloppySize::mb1_44, {},
                                                             fixtures::Damage::boot_sector_zeroed));
  // Only the boot sector was wiped, so the marker can still be found at the end once the dialog
  // has supplied the size.
  fixtures::write_bytes_at(salvage.image, 2879 * 512, fixtures::marker_sector(2879));
  {
    RunState state;
    const TestConsole c = read_whole_disk(salvage, state);
    EXPECT_EQ(c.text_at(9, 12, 55), "The structure of the READ disk is so CORRUPTED that the");
    EXPECT_EQ(c.text_at(15, 26, 36), "Enter  the whole drive, 2880 sectors");
  }
  RunState state;
  const TestConsole c = read_whole_disk(salvage, state, k.keys);
  ASSERT_EQ(c.text_at(18, 29, 23), "DISK READ IS COMPLETED!") << c.screen_text();
  EXPECT_EQ(state.last_sector, k.last);
  // This holds for a last sector of 2880 too: the attempt to read past the image must leave the
  // marker as the final bytes written.
  EXPECT_TRUE(ends_with(salvage.output(), fixtures::marker_sector(2879)));
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, WipedDiskette,
    ::testing::Values(WipedCase{"EnterTakesTheWholeDrive", {"\r"}, {2879, 0}},
                      // 1440 KB ends one past the drive's last sector: the drive's end is taken.
                      WipedCase{"FourDigitKilobytes", {"k", "1", "4", "4", "0", "\r"}, {2879, 0}},
                      WipedCase{"MegabytesWithTwoDecimals", {"m", "1", ".", "4", "4"}, {2879, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- read drives that are no disk

TEST(ReadDrive, ADirectoryGivesTheInvalidReadDriveMessage) {
  Salvage salvage;
  // A folder at the image path makes map() enter drive A as a directory, which has no sectors to
  // read.
  fs::create_directory(salvage.image);
  RunState state;
  const TestConsole c = read_whole_disk(salvage, state);
  EXPECT_EQ(c.text_at(12, 6, 18), "Invalid READ Drive");
  EXPECT_EQ(c.text_at(13, 6, 25), "Press any key to continue");
  EXPECT_TRUE(salvage.output().empty());
  EXPECT_FALSE(fs::exists(salvage.target + "/TORVEK1.DAT"));
}

TEST(ReadDrive, AnEmptyImageShowsTheErrorBoxWithTheReason) {
  Salvage salvage;
  // A file of no bytes is treated like a drive without a medium: it gets the error box, not the
  // disk-size dialog, and no output file is begun.
  fixtures::write_file(salvage.image, "");
  RunState state;
  const TestConsole c = read_whole_disk(salvage, state);
  EXPECT_EQ(c.text_at(7, 3, 57), "THERE IS NO DISK IN THE DRIVE OR THE LATCH IS NOT CLOSED.");
  const std::string reason = salvage.image + ": No medium found";
  // The comparison is exact, so the path must be short enough for the row; a longer reason would
  // be shortened in the middle.
  EXPECT_EQ(c.text_at(14, 3, static_cast<int>(reason.size())), reason);
  EXPECT_FALSE(fs::exists(salvage.target + "/TORVEK1.DAT"));
}

// Root reads any file, so the test drops to another user for the read.
TEST(ReadDrive, AnImageTheUserMayNotReadShowsTheErrorBoxWithTheReason) {
  Salvage salvage;
  fixtures::write_file(salvage.image, fixtures::build_floppy(fixtures::FloppySize::mb1_44, {}));
  fs::permissions(salvage.image, fs::perms::none);
  // The other user may still reach the folders and write the output.
  fs::permissions(salvage.dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // The output file is created by whichever user performs the read, so the target must be open to
  // everyone.
  fs::permissions(salvage.target, fs::perms::all);
  RunState state;
  TestConsole c;
  first_pass(c, "A", false, "360", key::f2);
  HostDisks disks(salvage.map());
  const bool as_root = ::geteuid() == 0;
  // Only the effective user changes, so root can be taken back afterwards. The group stays as it
  // was, and for a folder of that group the group's permission bits count, not those for others.
  if (as_root && ::seteuid(65534) != 0) return testing::skip_or_fail("cannot drop to another user");
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
  if (as_root) {
    // Root is restored before anything else is checked, because the tests that follow and the
    // removal of the temporary folder run in this same process.
    ASSERT_EQ(::seteuid(0), 0);
  }
  // The refusal is shown under the write-protect text, as for every failure of that number, and
  // row 14 names the image and the real reason.
  EXPECT_EQ(c.text_at(7, 3, 44), "THIS DISK HAS A WRITE PROTECT TAB INSTALLED.");
  const std::string reason = salvage.image + ": Permission denied";
  EXPECT_EQ(c.text_at(14, 3, static_cast<int>(reason.size())), reason);
  EXPECT_EQ(c.row_text(9).find("CORRUPTED"), std::string::npos);
}

}  // namespace
}  // namespace torvek
