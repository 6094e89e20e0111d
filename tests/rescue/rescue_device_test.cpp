// torvek rescue of real block devices: loop devices with 512- and
// 4096-byte sectors (read with O_DIRECT), and an image that would land on
// the disk being read. Root, losetup and mke2fs needed.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/rescue/rescue_process.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using fixtures::read_file;
using fixtures::write_file;
using testing::LoopDevice;
using testing::RescueProcess;
using testing::TempDir;

// Three MiB is a whole number of sectors at both sizes (768 of 4096 bytes), so no short last
// sector comes into play. Each round gets its own folder, since a finished map left by the first
// would tell the second that nothing remains to be read.
TEST(RescueDevice, ALoopDeviceIsCopiedWholeWithEitherSectorSize) {
  for (const unsigned sector_size : {512u, 4096u}) {
    TempDir dir;
    const std::string disk = testing::disk_bytes(3 * 1024 * 1024, sector_size);
    write_file(dir.file("disk.img"), disk);
    LoopDevice loop(dir.file("disk.img"), sector_size);
    if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
    RescueProcess p(dir, {loop.device(), dir.file("copy.img")});
    ASSERT_EQ(p.status(), 0) << sector_size << ": " << p.err_text();
    EXPECT_TRUE(read_file(dir.file("copy.img")) == disk) << sector_size;
    EXPECT_EQ(testing::read_map(dir.file("copy.img.map")).blocks,
              (std::vector<MapBlock>{{{0, disk.size()}, BlockStatus::finished}}))
        << sector_size;
  }
}

TEST(RescueDevice, AnImageOnTheDiskBeingReadIsRefused) {
  if (!testing::running_as_root()) return testing::skip_or_fail("a loop device and a mount need root");
  TempDir dir;
  write_file(dir.file("fs.img"), std::string(8 * 1024 * 1024, '\0'));
  if (!testing::run_quietly("mke2fs -q -F -t ext2 '" + dir.file("fs.img") + "'"))
    return testing::skip_or_fail("mke2fs could not make a file system");
  LoopDevice loop(dir.file("fs.img"), 512);
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  // Built last and so destroyed first: the mount goes before the loop device under it, and the
  // device before the folder holding its file.
  testing::DeviceMount mount(loop.device(), "ext2");
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());
  // Read after mounting, because a mount may itself write to the file system, and such a change
  // must not be blamed on the runs below.
  const std::string before = read_file(dir.file("fs.img"));
  // In the third case fs.img lies outside the mounted file system, so the refusal has to come from
  // knowing which file backs the loop device.
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"ImageInAFolderOfTheDisk", {loop.device(), mount.path() + "/copy.img"}, "on the disk being read"},
      {"MapInAFolderOfTheDisk", {loop.device(), dir.file("copy.img"), mount.path() + "/copy.map"},
       "on the disk being read"},
      {"ImageIsTheFileBehindTheDevice", {loop.device(), dir.file("fs.img"), dir.file("fs.map")},
       "the source reads its bytes from it"},
  };
  for (const auto& c : cases) {
    RescueProcess p(dir, c.args);
    EXPECT_EQ(p.status(), 1) << c.name << ": " << p.err_text();
    EXPECT_NE(p.err_text().find(c.says), std::string::npos) << c.name << ": " << p.err_text();
  }
  EXPECT_FALSE(fs::exists(mount.path() + "/copy.img"));
  // The second case puts this image in an acceptable folder and only its map on the disk, so an
  // image created before the map was checked would show here.
  EXPECT_FALSE(fs::exists(dir.file("copy.img")));
  EXPECT_TRUE(read_file(dir.file("fs.img")) == before);
}

}  // namespace
}  // namespace torvek
