// The host sector device: image files and block devices read by ranges,
// the short last sector, the bad-sector list and the errno of a read that
// failed for real.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/disk/open_device.h"
#include "tests/disk/disk_test_support.h"
#include "tests/disk/failing_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using testing::TempDir;

constexpr std::size_t sector = device_sector_bytes;

// The sector numbers in `unreadable` go to the device as its bad-sector list. A failed open is
// reported with the text of its errno, and the caller owns the device returned.
std::unique_ptr<SectorDevice> open_image(const std::string& path, std::set<std::uint64_t> unreadable = {}) {
  DeviceOpen opened = open_sector_device(path, DriveKind::image, {.unreadable = std::move(unreadable)});
  EXPECT_TRUE(opened.device) << std::strerror(opened.error);
  return std::move(opened.device);
}

// The buffer is filled with 0x55 beforehand and cut to the byte count the device reports, so a
// count larger than what was really written shows up as wrong bytes in the comparison. Each call
// overwrites `got`, so a check after a loop sees the last read only.
std::string read_range(SectorDevice& device, std::uint64_t first, std::size_t count, DeviceRead& got) {
  std::string out(count * sector, '\x55');
  got = device.read(first, count, out.data());
  return out.substr(0, got.bytes);
}

TEST(HostSectorDevice, ARangeAcrossWindowsGivesTheImageBytes) {
  TempDir dir;
  const std::string bytes = testing::patterned_bytes(5000 * sector, 7);
  fixtures::write_file(dir.file("disk.img"), bytes);
  const auto device = open_image(dir.file("disk.img"));
  EXPECT_EQ(device->sectors(), 5000u);
  EXPECT_EQ(device->block_size(), sector);
  DeviceRead got;
  // One read spanning windows, then sector by sector as the engine reads.
  EXPECT_EQ(read_range(*device, 1000, 3000, got), bytes.substr(1000 * sector, 3000 * sector));
  EXPECT_EQ(got.error, 0);
  std::string one_by_one;
  for (std::uint64_t s = 0; s < 5000; ++s) one_by_one += read_range(*device, s, 1, got);
  EXPECT_EQ(one_by_one, bytes);
}

TEST(HostSectorDevice, TheShortLastSectorGivesOnlyItsBytesAndTheEndNoError) {
  TempDir dir;
  // Three whole sectors and 100 bytes: the part sector counts as one, which makes four.
  const std::string bytes = testing::patterned_bytes(3 * sector + 100, 3);
  fixtures::write_file(dir.file("disk.img"), bytes);
  const auto device = open_image(dir.file("disk.img"));
  EXPECT_EQ(device->sectors(), 4u);
  DeviceRead got;
  // Sectors 2 and 3 are asked for, but only one whole sector and 100 bytes are left. The read
  // comes back short, with error 0.
  EXPECT_EQ(read_range(*device, 2, 2, got), bytes.substr(2 * sector));
  EXPECT_EQ(got.bytes, sector + 100);
  EXPECT_EQ(got.error, 0);
  // Sector 4 is the first past the end: no bytes and no error, which tells the end from a failed
  // read.
  EXPECT_EQ(read_range(*device, 4, 1, got), "");
  EXPECT_EQ(got.error, 0);
  // Far past the end, where a byte offset would wrap round to the start.
  EXPECT_EQ(read_range(*device, UINT64_MAX, 1, got), "");
  // The first sector's byte offset still fits in 64 bits; the second's would be 2^64, which wraps
  // to 0.
  EXPECT_EQ(read_range(*device, UINT64_MAX / sector, 2, got), "");
}

TEST(HostSectorDevice, AListedBadSectorEndsTheReadThereWithEio) {
  TempDir dir;
  const std::string bytes = testing::patterned_bytes(40 * sector, 11);
  fixtures::write_file(dir.file("disk.img"), bytes);
  const auto device = open_image(dir.file("disk.img"), {17});
  DeviceRead got;
  // Sectors 10 to 29 are asked for and 17 is bad, so the seven before it arrive together with the
  // error.
  EXPECT_EQ(read_range(*device, 10, 20, got), bytes.substr(10 * sector, 7 * sector));
  EXPECT_EQ(got.error, EIO);
  // The failure does not stick: the sector right after the bad one reads normally.
  EXPECT_EQ(read_range(*device, 18, 1, got), bytes.substr(18 * sector, sector));
  EXPECT_EQ(got.error, 0);
}

TEST(HostSectorDevice, ARealFailedReadTellsTheHostsErrno) {
  if (!testing::running_as_root()) return testing::skip_or_fail("FUSE mounts need root");
  const std::string bytes = testing::patterned_bytes(64 * sector, 5);
  testing::FailingImageMount fuse(bytes, {40});
  if (!fuse.mounted()) return testing::skip_or_fail(fuse.why_not());
  // No bad-sector list is given here, so the EIO below has to come from the host's own read.
  const auto device = open_image(fuse.image_path());
  DeviceRead got;
  std::string all;
  // Every sector up to the failing one must still arrive, even the one directly before it.
  for (std::uint64_t s = 0; s < 40; ++s) all += read_range(*device, s, 1, got);
  EXPECT_EQ(all, bytes.substr(0, 40 * sector));
  EXPECT_EQ(read_range(*device, 40, 1, got), "");
  EXPECT_EQ(got.error, EIO);
  EXPECT_EQ(read_range(*device, 41, 23, got), bytes.substr(41 * sector));
  EXPECT_EQ(got.error, 0);
}

// The parameter is the logical block size of the loop device, in bytes.
class HostBlockDevice : public ::testing::TestWithParam<unsigned> {};

TEST_P(HostBlockDevice, ReadsDirectInLogicalBlocksAndGivesEverySector) {
  if (!testing::running_as_root()) return testing::skip_or_fail("loop devices need root");
  TempDir dir;
  const std::string bytes = testing::patterned_bytes(2048 * sector, 13);
  fixtures::write_file(dir.file("disk.img"), bytes);
  // Declared after `dir`, so it is destroyed before the folder that holds its image; `opened`
  // below goes before both.
  testing::LoopDevice loop(dir.file("disk.img"), GetParam());
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  DeviceOpen opened = open_sector_device(loop.device(), DriveKind::block_device);
  ASSERT_TRUE(opened.device) << std::strerror(opened.error);
  SectorDevice& device = *opened.device;
  EXPECT_EQ(device.sectors(), 2048u);
  EXPECT_EQ(device.block_size(), GetParam());
  DeviceRead got;
  // Ranges that start and end inside a logical block.
  EXPECT_EQ(read_range(device, 3, 5, got), bytes.substr(3 * sector, 5 * sector));
  // With 4096-byte blocks of eight sectors, 1001 is the second sector of block 125, and 1001 +
  // 1047 = 2048 ends the read exactly at the end of the disk.
  EXPECT_EQ(read_range(device, 1001, 1047, got), bytes.substr(1001 * sector));
  EXPECT_EQ(got.error, 0);
  std::string one_by_one;
  for (std::uint64_t s = 0; s < 2048; ++s) one_by_one += read_range(device, s, 1, got);
  EXPECT_EQ(one_by_one, bytes);
}

// At 512 every sector is a block of its own; at 4096 a single sector is an eighth of one.
INSTANTIATE_TEST_SUITE_P(LogicalSectors, HostBlockDevice, ::testing::Values(512u, 4096u));

}  // namespace
}  // namespace torvek
