// The real program on disks of sizes and kinds the small fixtures are not:
// a sparse 3 TiB image read around sector 2^32 and at its very end, an
// ext2 image with a stale ISO 9660 signature that libblkid finds
// ambivalent, and a target folder on btrfs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/report_check.h"
#include "tests/support/torvek_process.h"
#include "tests/disk/disk_test_support.h"
#include "tests/disk/failing_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using fixtures::marker_sector;
using fixtures::read_file;
using fixtures::write_bytes_at;
using fixtures::write_file;
using testing::Finished;
using testing::TempDir;

const std::string torvek_binary = TORVEK_BINARY;

Finished dump(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all{"dump"};
  all.insert(all.end(), args.begin(), args.end());
  return testing::run_torvek(torvek_binary, all, dir.path());
}

std::string all_output(const std::string& dir) {
  std::string all;
  for (int n = 1; fs::exists(dir + "/TORVEK" + std::to_string(n) + ".DAT"); ++n)
    all += read_file(dir + "/TORVEK" + std::to_string(n) + ".DAT");
  return all;
}

std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// ---- 3 TiB, sparse: a few KB on the disk

constexpr std::uint64_t huge_sectors = 3ull << 31;  // 3 TiB in 512-byte sectors
constexpr std::uint64_t two_to_32 = 1ull << 32;

// Markers at sector 0, around 2^32 and in the last sector: a sector
// number cut to 32 bits reads sector 0's marker where 2^32's belongs.
std::string huge_image(const TempDir& dir) {
  const std::string path = dir.file("huge.img");
  write_file(path, marker_sector(0));
  EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(huge_sectors * 512)), 0);
  for (std::uint64_t n : {two_to_32 - 1, two_to_32, two_to_32 + 1, huge_sectors - 1})
    write_bytes_at(path, n * 512, marker_sector(n));
  return path;
}

struct HugeRange {
  const char* name;
  std::vector<std::string> range;
  std::uint64_t first, last;         // what the map must cover
  std::vector<std::uint64_t> kept;   // the markers the files must hold, in order
};

void PrintTo(const HugeRange& k, std::ostream* os) { *os << k.name; }

class HugeImage : public ::testing::TestWithParam<HugeRange> {};

TEST_P(HugeImage, IsReadAtTheSectorsAskedForAndMappedWithTheirWholeNumbers) {
  const HugeRange& k = GetParam();
  TempDir dir;
  const std::string image = huge_image(dir);
  const std::string out = dir.file("out");
  fs::create_directory(out);
  std::vector<std::string> args = k.range;
  args.insert(args.end(), {"--report", dir.file("huge.map"), image, out});
  const Finished run = dump(dir, args);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string want;
  for (std::uint64_t n : k.kept) want += marker_sector(n);
  EXPECT_TRUE(all_output(out) == want) << "the files do not hold the markers of the range in order";

  const testing::ParsedReport map = testing::parse_report(read_file(dir.file("huge.map")));
  ASSERT_EQ(map.error, "");
  ASSERT_FALSE(map.lines.empty());
  EXPECT_EQ(map.lines.front().first, k.first);
  EXPECT_EQ(map.lines.back().last, k.last);
  EXPECT_EQ(map.header.at("range"), std::to_string(k.first) + " to " + std::to_string(k.last));
  std::vector<std::uint64_t> mapped_kept;
  for (const testing::ReportLine& l : map.lines)
    if (l.fate == "kept")
      for (std::uint64_t n = l.first; n <= l.last; ++n) mapped_kept.push_back(n);
  EXPECT_EQ(mapped_kept, k.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, HugeImage,
    ::testing::Values(HugeRange{"AroundTwoTo32",
                                {"--first", std::to_string(two_to_32 - 2), "--last", std::to_string(two_to_32 + 2)},
                                two_to_32 - 2,
                                two_to_32 + 2,
                                {two_to_32 - 1, two_to_32, two_to_32 + 1}},
                      HugeRange{"StartingAtTwoTo32",
                                {"--first", std::to_string(two_to_32), "--last", std::to_string(two_to_32)},
                                two_to_32,
                                two_to_32,
                                {two_to_32}},
                      // No --last: the disk's own size, 6,442,450,944 sectors.
                      HugeRange{"ToTheEndOfTheDisk",
                                {"--first", std::to_string(huge_sectors - 3)},
                                huge_sectors - 3,
                                huge_sectors - 1,
                                {huge_sectors - 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- ext2 with a stale ISO 9660 signature

// An 8 MiB ext2 file system on which the primary volume descriptor of a
// CD image, written there before, survives at byte 32768. libblkid finds
// both and calls the probe ambivalent: a known layout all the same, so the
// disk is not corrupt and its size is its own.
std::string ext2_with_iso_signature(const TempDir& dir, std::string& why_not) {
  const std::string path = dir.file("ext2-iso.img");
  why_not = fixtures::make_image(path, {"truncate -s 8M \"$IMG\" && mke2fs -q -F -t ext2 \"$IMG\"", {"mke2fs"}});
  if (!why_not.empty()) return "";
  std::string descriptor(2048, '\0');
  descriptor.replace(0, 7, "\x01" "CD001" "\x01");
  write_bytes_at(path, 32768, descriptor);
  return path;
}

TEST(AmbivalentLayout, TheFullScreenReadTakesTheDisksOwnSizeWithoutTheDialog) {
  if (!testing::tmux_available()) return testing::skip_or_fail("tmux is not installed");
  TempDir dir;
  std::string why_not;
  const std::string image = ext2_with_iso_signature(dir, why_not);
  if (!why_not.empty()) return testing::skip_or_fail(why_not);
  const std::string out = dir.file("out");
  fs::create_directory(out);
  testing::TmuxSession pane(shell_quoted(torvek_binary) + " " + shell_quoted("A=" + image) + " " +
                            shell_quoted("C=" + out) + "; exec sleep 600");
  ASSERT_TRUE(pane.wait_for_text("Esc to quit.")) << pane.capture_text();
  pane.send_keys({"a", "x", "Enter", "3", "6", "0", "F2"});
  ASSERT_TRUE(pane.wait_for([](const std::string& s) {
    return s.find("DISK READ IS COMPLETED!") != std::string::npos || s.find("cannot be determined") != std::string::npos;
  })) << pane.capture_text();
  const std::string screen = pane.capture_text();
  EXPECT_EQ(screen.find("cannot be determined"), std::string::npos) << screen;
  EXPECT_NE(screen.find("TOTAL SECTORS:  16383 "), std::string::npos) << screen;
}

TEST(AmbivalentLayout, TorvekDumpReadsEverySectorOfTheDisk) {
  TempDir dir;
  std::string why_not;
  const std::string image = ext2_with_iso_signature(dir, why_not);
  if (!why_not.empty()) return testing::skip_or_fail(why_not);
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const Finished run = dump(dir, {"--report", dir.file("ext2.map"), image, out});
  ASSERT_EQ(run.status, 0) << run.err;
  const testing::ParsedReport map = testing::parse_report(read_file(dir.file("ext2.map")));
  EXPECT_EQ(map.header.at("range"), "0 to 16383");
  EXPECT_EQ(testing::check_report_against_disk(map, {read_file(image), {}, false, out}, 0, 16383), "");
}

// ---- a target on btrfs

// A subvolume of a btrfs on a loop device: its folders have a device
// number of their own that no mount lists. It is not the disk being read,
// so the read goes there like anywhere else.
TEST(BtrfsTarget, TakesTheFilesAndTheMapOfARead) {
  if (!testing::running_as_root()) return testing::skip_or_fail("a loop device and a mount need root");
  if (!fixtures::missing_tool({"mkfs.btrfs", "btrfs"}).empty())
    return testing::skip_or_fail("btrfs-progs is not installed");
  TempDir dir;
  const std::string fs_image = dir.file("btrfs.img");
  ASSERT_EQ(fixtures::make_image(fs_image, {"truncate -s 128M \"$IMG\" && mkfs.btrfs -q -f \"$IMG\"", {"mkfs.btrfs"}}),
            "");
  testing::LoopDevice loop(fs_image, 512);
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  testing::DeviceMount mounted(loop.device(), "btrfs");
  if (!mounted.mounted()) return testing::skip_or_fail(mounted.why_not());
  const std::string target = mounted.path() + "/salvage";
  ASSERT_TRUE(testing::run_quietly("btrfs subvolume create " + shell_quoted(target)));

  std::string image(2880 * 512, '\0');
  for (std::uint64_t n = 1; n < 2880; n += 3) image.replace(n * 512, 512, marker_sector(n));
  write_file(dir.file("floppy.img"), image);
  const std::string map = target + "/floppy.map";
  const Finished run = dump(dir, {"--max-kb", "100", "--report", map, dir.file("floppy.img"), target});
  ASSERT_EQ(run.status, 0) << run.err;
  const testing::ParsedReport parsed = testing::parse_report(read_file(map));
  EXPECT_EQ(parsed.header.at("ended"), "completed");
  EXPECT_EQ(testing::check_report_against_disk(parsed, {image, {}, false, target}, 0, 2879), "");
  std::string want;
  for (std::uint64_t n = 1; n < 2880; n += 3) want += marker_sector(n);
  EXPECT_TRUE(all_output(target) == want);
}

// ---- a disk whose damaged sectors are slow to fail

// A damaged sector may take the disk seconds to give up on. While it is
// read, the terminal shows that sector's number: the number a frame shows
// is drawn and sent before the read that follows, not after it, when the
// read has moved on (here, in a few milliseconds, to the end of the disk).
// The disk holds that read until the screen was seen.
TEST(SlowDamagedSectors, TheTerminalShowsTheSectorWhileItIsRead) {
  if (!testing::tmux_available()) return testing::skip_or_fail("tmux is not installed");
  if (!testing::running_as_root()) return testing::skip_or_fail("a FUSE mount needs root");
  TempDir dir;
  std::string image;
  for (int n = 0; n < 4096; ++n) {
    std::string sector = "Sector " + std::to_string(n) + " of a letter that was on this disk.\r\n";
    while (sector.size() < 512) sector += sector;
    image += sector.substr(0, 512);
  }
  const auto failure_wait = std::chrono::milliseconds(1500);
  testing::FailingImageMount disk(image, {1000, 1001, 1002, 1003}, failure_wait);
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  // The last damaged sector's own read is held until the screen was seen,
  // however long that takes on a busy machine.
  disk.hold_read_at(1003);
  const std::string out = dir.file("out");
  fs::create_directory(out);
  testing::TmuxSession pane(shell_quoted(torvek_binary) + " " + shell_quoted("A=" + disk.image_path()) + " " +
                            shell_quoted("C=" + out) + "; exec sleep 600");
  ASSERT_TRUE(pane.wait_for_text("Esc to quit.")) << pane.capture_text();
  pane.send_keys({"a", "x", "Enter", "3", "6", "0", "F2"});
  ASSERT_TRUE(pane.wait_for_text("SIZE cannot be determined!")) << pane.capture_text();
  pane.send_key("Enter");  // the whole drive
  ASSERT_TRUE(disk.wait_until_held(std::chrono::seconds(60))) << pane.capture_text();
  const std::string last_damaged = "NOW READING SECTOR:  1003 ";
  const bool shown = pane.wait_for_text(last_damaged);
  const std::string a_while_later = pane.capture_text();
  disk.let_go();
  ASSERT_TRUE(shown) << a_while_later;
  EXPECT_NE(a_while_later.find(last_damaged), std::string::npos) << a_while_later;
  EXPECT_EQ(a_while_later.find("COMPLETED"), std::string::npos) << "the read of 1003 was over when it was shown";
  ASSERT_TRUE(pane.wait_for_text("DISK READ IS COMPLETED!")) << pane.capture_text();
  EXPECT_NE(pane.capture_text().find(" 4 unreadable"), std::string::npos) << pane.capture_text();
}

}  // namespace
}  // namespace torvek
