// The size of a read drive: what the host counts, what the boot sector says
// where the host cannot tell, what counts as recognised, and the drives
// that cannot be opened at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/base/failure.h"
#include "platform/disk/drive_size.h"
#include "platform/disk/host_disks.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Every other field stays at its default, so the cases below differ in sector size and sector
// count alone.
FatLayout boot_sector_of(unsigned bytes_per_sector, std::uint64_t total_sectors) {
  FatLayout l;
  l.bytes_per_sector = bytes_per_sector;
  l.total_sectors = total_sectors;
  return l;
}

// Results are in 512-byte sectors whatever size the boot sector names: 4096 sectors of 4096 bytes
// become 4096 * 8 = 32768. Host bytes are rounded up, so 1474560 + 100 bytes are 2880 full sectors
// and one begun, 2881. A host count of 0 is still an answer and gives 0, while nullopt leaves the
// question to the boot sector.
TEST(SectorsOfDrive, TheHostsCountFirstAndTheBootSectorOnlyWhereTheHostCannotTell) {
  const struct {
    const char* name;
    std::optional<std::uint64_t> host_bytes;
    std::optional<FatLayout> boot;
    std::optional<std::uint64_t> sectors;
  } cases[] = {
      {"diskette image", 1474560, boot_sector_of(512, 2880), 2880},
      {"a short last sector counts", 1474560 + 100, boot_sector_of(512, 2880), 2881},
      // 32 MB made with mkfs.fat: its boot sector's total is the disk's, but
      // an image cut or grown after the format is as long as it is.
      {"host beats the boot sector", 65536 * 512, boot_sector_of(512, 65000), 65536},
      {"no boot sector needed", 131072 * 512, std::nullopt, 131072},
      {"an empty drive", 0, std::nullopt, 0},
      {"boot sector alone", std::nullopt, boot_sector_of(512, 204800), 204800},
      {"boot sector of 4096-byte sectors", std::nullopt, boot_sector_of(4096, 4096), 32768},
      {"nothing to go by", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& k : cases) EXPECT_EQ(sectors_of_drive(k.host_bytes, k.boot), k.sectors) << k.name;
}

// The path is made from the directory, so `dir` has to stay declared before `path`.
struct Drive1 {
  TempDir dir;
  std::string path = dir.file("disk.img");

  // The kind is taken from what is at the path at this moment, so a test writes its image before
  // it calls this.
  DriveMap map() const {
    DriveMap m = testing::empty_map();
    testing::map_drive(m, 'A', path);
    return m;
  }
};

// Recognition survives zeroed FATs but not a zeroed boot sector. The size is 2880 in all three
// cases, because it follows from the length of the file, which the damage does not change.
TEST(ReadDriveSize, AFatDisketteIsRecognisedAndAWipedOneIsNot) {
  Drive1 drive;
  const struct {
    fixtures::Damage damage;
    bool recognised;
  } cases[] = {{fixtures::Damage::none, true},
               {fixtures::Damage::fats_zeroed, true},
               {fixtures::Damage::boot_sector_zeroed, false}};
  for (const auto& k : cases) {
    fixtures::write_file(drive.path, fixtures::build_floppy(fixtures::FloppySize::mb1_44, {}, k.damage));
    HostDisks disks(drive.map());
    const DriveSize size = disks.read_drive_size("A");
    EXPECT_TRUE(size.reads_sectors);
    EXPECT_EQ(size.recognised, k.recognised) << static_cast<int>(k.damage);
    EXPECT_EQ(size.sectors, 2880u);
  }
}

TEST(ReadDriveSize, AnUnreadableBootSectorIsNotRecognisedButTheSizeIsKnown) {
  Drive1 drive;
  fixtures::write_file(drive.path, fixtures::build_floppy(fixtures::FloppySize::kb720, {}));
  DriveMap map = drive.map();
  // The image itself is whole; sector 0 is only marked unreadable in the map. The 1440 sectors
  // expected below (720 * 1024 / 512) therefore have to come from the host's count.
  map['A'].unreadable = {0};
  HostDisks disks(map);
  const DriveSize size = disks.read_drive_size("A");
  EXPECT_FALSE(size.recognised);
  EXPECT_EQ(size.sectors, 1440u);
}

// These drives are answered with a flag, not with a Failure: an exception from any of the three
// calls would fail the test.
TEST(ReadDriveSize, DrivesThatAreReadBySectorsOnly) {
  TempDir dir;
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'C', dir.path());
  HostDisks disks(map);
  EXPECT_FALSE(disks.read_drive_size("C").reads_sectors);  // a directory
  EXPECT_FALSE(disks.read_drive_size("E").reads_sectors);  // no drive
  EXPECT_FALSE(disks.read_drive_size("Z").reads_sectors);  // no drive letter
}

// The error number and the host's reason a size determination raised.
std::pair<int, std::string> failure_of_size(HostDisks& disks, std::string_view drive) {
  try {
    disks.read_drive_size(drive);
  } catch (const Failure& f) {
    return {f.number(), f.host_reason()};
  }
  // Reached when nothing was raised. The empty reason matches none of the expected pairs, so a
  // failure that did not happen shows up as a plain mismatch.
  return {0, ""};
}

// For zero bytes sectors_of_drive answers 0, but read_drive_size raises a failure for an empty
// drive and does not report a size of 0.
TEST(ReadDriveSize, AnEmptyImageHasNoMedium) {
  Drive1 drive;
  fixtures::write_file(drive.path, "");
  HostDisks disks(drive.map());
  EXPECT_EQ(failure_of_size(disks, "A"), std::make_pair(err::disk_not_ready, drive.path + ": No medium found"));
}

TEST(ReadDriveSize, AnImageRemovedAfterTheStartIsNotFound) {
  Drive1 drive;
  fixtures::write_file(drive.path, fixtures::build_floppy(fixtures::FloppySize::kb360, {}));
  HostDisks disks(drive.map());
  // Removed only after the map has recorded the path's kind, so it is read_drive_size that meets
  // the missing file.
  fs::remove(drive.path);
  EXPECT_EQ(failure_of_size(disks, "A"),
            std::make_pair(err::path_not_found, drive.path + ": No such file or directory"));
}

TEST(ReadDriveSize, AnEmptyLoopDeviceHasNoMedium) {
  Drive1 drive;
  fixtures::write_file(drive.path, "");
  testing::LoopDevice loop(drive.path, 512);
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'B', loop.device());
  // An image kind would lead to the same "No medium found" as the empty file above, so the test
  // makes sure first that it is a block device being asked.
  ASSERT_EQ(map['B'].kind, DriveKind::block_device);
  HostDisks disks(map);
  EXPECT_EQ(failure_of_size(disks, "B"), std::make_pair(err::disk_not_ready, loop.device() + ": No medium found"));
}

// A partitioned stick as a block device, read direct in 512- and
// 4096-byte logical blocks: its size comes from the kernel.
class PartitionedDevice : public ::testing::TestWithParam<unsigned> {};

TEST_P(PartitionedDevice, IsRecognisedAndReadToItsLastSector) {
  Drive1 drive;
  // 64 MB are 131072 sectors. The partition starts at 2048, and 64512 blocks of 1024 bytes are
  // 129024 sectors, so the file system ends exactly where the image does: 2048 + 129024 = 131072.
  const std::string why = fixtures::make_image(
      drive.path, {"truncate -s 64M \"$IMG\" && printf 'label: dos\\nstart=2048, type=6\\n' | sfdisk -q \"$IMG\""
                   " && mkfs.fat --offset 2048 \"$IMG\" 64512",
                   {"truncate", "sfdisk", "mkfs.fat"}});
  if (!why.empty()) return testing::skip_or_fail(why);
  // Written after the formatting and before the loop device is attached, so the marker is in the
  // last sector when the device is read.
  fixtures::write_bytes_at(drive.path, 131071ull * 512, fixtures::marker_sector(131071));
  testing::LoopDevice loop(drive.path, GetParam());
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'B', loop.device());
  HostDisks disks(map);
  const DriveSize size = disks.read_drive_size("B");
  EXPECT_TRUE(size.recognised);
  EXPECT_EQ(size.sectors, 131072u);
  std::string buffer(512, '\0');
  const std::unique_ptr<SectorDevice> device = disks.open_device('B');
  // Sector numbers stay in units of 512 bytes with either block size. With 4096-byte blocks,
  // sector 131071 is the last eighth of block 16383, so one sector has to be picked out of a
  // larger block.
  EXPECT_EQ(device->read(131071, 1, buffer.data()).bytes, 512u);
  EXPECT_EQ(buffer, fixtures::marker_sector(131071));
  // One sector past the end gives 0 bytes, not an error.
  EXPECT_EQ(device->read(131072, 1, buffer.data()).bytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(LogicalSectors, PartitionedDevice, ::testing::Values(512u, 4096u));

}  // namespace
}  // namespace torvek
