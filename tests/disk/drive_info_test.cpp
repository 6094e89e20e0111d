// What the screens are told of each drive: kind, host path as a person
// would type it, and size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/disk/host_disks.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

// Runs with the working directory in `dir`, and puts the old one back.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(DriveInfo, ImagesFoldersAndLettersWithoutADrive) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.file("out"));
  std::filesystem::create_directory(dir.file("disks"));
  fixtures::write_file(dir.file("disks/short.img"), std::string(1000, 'x'));  // a short second sector
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'A', dir.file("disks/short.img"));
  testing::map_drive(map, 'C', dir.file("out"));
  testing::map_drive(map, 'D', "/");
  HostDisks disks(map);
  InDirectory inside(dir.path());

  const DriveInfo a = disks.drive_info('a');
  EXPECT_EQ(a.kind, DriveKind::image);
  EXPECT_EQ(a.host_path, "disks/short.img");
  EXPECT_EQ(a.sectors, 2u);
  const DriveInfo c = disks.drive_info('C');
  EXPECT_EQ(c.kind, DriveKind::directory);
  EXPECT_EQ(c.host_path, "out");
  EXPECT_FALSE(c.sectors);
  EXPECT_EQ(disks.drive_info('D').host_path, "/");  // outside the working directory: whole
  EXPECT_EQ(disks.drive_info('B').kind, DriveKind::none);
  EXPECT_EQ(disks.drive_info('H').kind, DriveKind::none);
}

TEST(DriveInfo, ABlockDeviceHasTheKernelsSize) {
  testing::TempDir dir;
  fixtures::write_file(dir.file("disk.img"), std::string(2880 * 512, '\0'));
  testing::LoopDevice loop(dir.file("disk.img"), 4096);
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'B', loop.device());
  HostDisks disks(map);
  const DriveInfo b = disks.drive_info('B');
  EXPECT_EQ(b.kind, DriveKind::block_device);
  EXPECT_EQ(b.host_path, loop.device());
  EXPECT_EQ(b.sectors, 2880u);
}

}  // namespace
}  // namespace torvek
