// Telling that a target directory lives on the disk being read, with real
// loop devices, partition tables and mounted ext2 file systems (as root).
#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/disk/host_disks.h"
#include "platform/disk/same_disk.h"
#include "tests/disk/disk_test_support.h"
#include "tests/disk/image_view_fuse.h"
#include "tests/disk/same_disk_scenes.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using testing::DeviceMount;
using testing::LoopDevice;
using testing::TempDir;

constexpr std::size_t disk_bytes = 16 * 1024 * 1024;

// Why the disk tools cannot be used here, or "".
std::string tools_missing() {
  if (!testing::running_as_root()) return "loop devices and mounts need root";
  for (const char* tool : {"mke2fs", "sfdisk", "losetup"})
    if (!testing::run_quietly(std::string("command -v ") + tool)) return std::string(tool) + " is not installed";
  return "";
}

// An empty image file of `disk_bytes`, sparse.
void make_image(const std::string& path) {
  fixtures::write_file(path, "");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(disk_bytes)), 0);
}

bool make_ext2(const std::string& path) { return testing::run_quietly("mke2fs -q -F -t ext2 '" + path + "'"); }

// The kernel makes the partition devices of a loop device soon after it is
// attached, not always at once, and on some kernels only when asked.
bool appears(const std::string& device) {
  for (int i = 0; i < 200; ++i) {
    if (testing::path_exists(device)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A block device tree laid out as the kernel lays out /sys: devices under
// devices/, partitions inside their disk's directory with a `partition`
// file, mappings with links to what they are built on in slaves/, and
// dev/block/MAJ:MIN linking to each.
class BlockTree {
 public:
  BlockTree() {
    disk("devices/pci0/block/sda", "8:0");
    partition("devices/pci0/block/sda/sda1", "8:1");
    partition("devices/pci0/block/sda/sda2", "8:2");
    disk("devices/pci1/block/sdb", "8:16");
    mapping("devices/virtual/block/dm-0", "253:0", {"devices/pci0/block/sda/sda2"});  // crypt on sda2
    mapping("devices/virtual/block/dm-1", "253:1", {"devices/virtual/block/dm-0"});   // LVM on that
    mapping("devices/virtual/block/md0", "9:0", {"devices/pci0/block/sda/sda1", "devices/pci1/block/sdb"});
  }
  std::string tree() const { return dir_.file("dev/block"); }

 private:
  void disk(const std::string& at, const std::string& number) {
    std::filesystem::create_directories(dir_.file(at));
    fixtures::write_file(dir_.file(at + "/dev"), number + "\n");
    std::filesystem::create_directories(dir_.file("dev/block"));
    std::filesystem::create_directory_symlink("../../" + at, dir_.file("dev/block/" + number));
  }
  void partition(const std::string& at, const std::string& number) {
    disk(at, number);
    fixtures::write_file(dir_.file(at + "/partition"), "1\n");
  }
  void mapping(const std::string& at, const std::string& number, const std::vector<std::string>& below) {
    disk(at, number);
    std::filesystem::create_directories(dir_.file(at + "/slaves"));
    for (const std::string& b : below)
      std::filesystem::create_directory_symlink(dir_.file(b), dir_.file(at + "/slaves/" + std::filesystem::path(b).filename().string()));
  }

  TempDir dir_;
};

struct TreeCase {
  const char* name;
  dev_t device;
  std::set<dev_t> disks;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class DisksUnder : public ::testing::TestWithParam<TreeCase> {};

TEST_P(DisksUnder, ABlockDeviceFollowsItsTreeDownToTheWholeDisks) {
  const BlockTree t;
  EXPECT_EQ(disks_under(GetParam().device, t.tree()), GetParam().disks);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, DisksUnder,
    ::testing::Values(TreeCase{"WholeDisk", makedev(8, 0), {makedev(8, 0)}},
                      TreeCase{"Partition", makedev(8, 2), {makedev(8, 0)}},
                      TreeCase{"MappingOverAPartition", makedev(253, 0), {makedev(8, 0)}},
                      TreeCase{"MappingOverAMapping", makedev(253, 1), {makedev(8, 0)}},
                      TreeCase{"MirrorOverTwoDisks", makedev(9, 0), {makedev(8, 0), makedev(8, 16)}},
                      TreeCase{"UnknownToTheTree", makedev(0, 42), {makedev(0, 42)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SameDisk, AnExt2LoopDeviceMountedAsTheTargetIsTheDiskBeingRead) {
  if (const std::string why = tools_missing(); !why.empty()) return testing::skip_or_fail(why);
  TempDir images;
  make_image(images.file("card.img"));
  ASSERT_TRUE(make_ext2(images.file("card.img")));
  fixtures::write_file(images.file("other.img"), fixtures::build_floppy(fixtures::FloppySize::kb360, {}));
  LoopDevice card(images.file("card.img"), 512);
  LoopDevice other(images.file("other.img"), 512);
  if (!card.attached() || !other.attached()) return testing::skip_or_fail(card.why_not() + other.why_not());
  DeviceMount mount(card.device(), "ext2");
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());
  TempDir elsewhere;

  EXPECT_TRUE(shared_disk(card.device(), mount.path()));
  EXPECT_FALSE(shared_disk(other.device(), mount.path()));
  EXPECT_FALSE(shared_disk(card.device(), elsewhere.path()));
  // The image the card's loop device serves is the same disk.
  EXPECT_EQ(shared_disk(images.file("card.img"), mount.path()), images.file("card.img"));
  EXPECT_FALSE(shared_disk(images.file("other.img"), mount.path()));
  EXPECT_FALSE(shared_disk(images.file("card.img"), elsewhere.path()));
  // Writing beside an image leaves the image alone.
  EXPECT_FALSE(shared_disk(images.file("card.img"), images.path()));

  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'A', card.device());
  testing::map_drive(map, 'B', other.device());
  testing::map_drive(map, 'C', mount.path());
  testing::map_drive(map, 'D', elsewhere.path());
  testing::map_drive(map, 'E', images.file("card.img"));
  testing::map_drive(map, 'G', images.file("other.img"));
  HostDisks disks(map);
  EXPECT_TRUE(disks.same_disk("A", "C"));
  EXPECT_TRUE(disks.same_disk("a", "c"));
  EXPECT_FALSE(disks.same_disk("B", "C"));
  EXPECT_FALSE(disks.same_disk("A", "D"));
  EXPECT_TRUE(disks.same_disk("E", "C"));
  EXPECT_FALSE(disks.same_disk("G", "C"));
  EXPECT_FALSE(disks.same_disk("E", "D"));
  EXPECT_FALSE(disks.same_disk("C", "A"));  // a directory is never read by sectors
  EXPECT_FALSE(disks.same_disk("F", "C"));  // no drive
}

// A loop device over the read device, with the file system on it: the
// files would go through it onto the device read.
TEST(SameDisk, ALoopDeviceOverTheReadDeviceIsTheSameDisk) {
  if (const std::string why = tools_missing(); !why.empty()) return testing::skip_or_fail(why);
  TempDir images;
  make_image(images.file("card.img"));
  LoopDevice card(images.file("card.img"), 512);
  if (!card.attached()) return testing::skip_or_fail(card.why_not());
  LoopDevice over(card.device(), 512);
  if (!over.attached()) return testing::skip_or_fail(over.why_not());
  ASSERT_TRUE(make_ext2(over.device()));
  DeviceMount mount(over.device(), "ext2");
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());
  EXPECT_EQ(shared_disk(card.device(), mount.path()), card.device());
  EXPECT_TRUE(shared_disk(over.device(), mount.path()));
}

// A partitioned card: its file system on the second partition, mounted as
// the target. Reading the whole card, either partition, or the mounted
// one itself all read the disk the files would go to.
TEST(SameDisk, EveryPartOfAPartitionedDiskIsTheDiskOfItsMountedPartition) {
  if (const std::string why = tools_missing(); !why.empty()) return testing::skip_or_fail(why);
  TempDir images;
  make_image(images.file("card.img"));
  ASSERT_TRUE(testing::run_quietly("printf 'label: dos\\n,4MiB\\n,\\n' | sfdisk -q '" + images.file("card.img") + "'"));
  fixtures::write_file(images.file("other.img"), fixtures::build_floppy(fixtures::FloppySize::kb360, {}));
  LoopDevice card(images.file("card.img"), 512, true);
  LoopDevice other(images.file("other.img"), 512);
  if (!card.attached() || !other.attached()) return testing::skip_or_fail(card.why_not() + other.why_not());
  const std::string first = card.device() + "p1", second = card.device() + "p2";
  if (!testing::path_exists(second)) testing::run_quietly("partx -a " + card.device());
  if (!appears(first) || !appears(second)) return testing::skip_or_fail(std::string("the kernel made no partition devices for ") + card.device());
  ASSERT_TRUE(make_ext2(second));
  DeviceMount mount(second, "ext2");
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());

  for (const std::string& read : {card.device(), first, second})
    EXPECT_EQ(shared_disk(read, mount.path()), card.device()) << read;
  EXPECT_FALSE(shared_disk(other.device(), mount.path()));
}

// Each way of mounting a disk or an image twice: the source and the target
// share a disk or an image file, and nothing else on the machine does.
class SameDiskScenes : public ::testing::TestWithParam<testing::SceneKind> {};

TEST_P(SameDiskScenes, TheTargetIsOnTheDiskBeingRead) {
  const testing::Scene scene(GetParam());
  if (!scene.why_not().empty()) return testing::skip_or_fail(scene.why_not());
  EXPECT_TRUE(shared_disk(scene.source(), scene.target())) << scene.source() << " -> " << scene.target();
  TempDir elsewhere;
  EXPECT_FALSE(shared_disk(scene.source(), elsewhere.path()));
  fixtures::write_file(elsewhere.file("other.img"), fixtures::build_floppy(fixtures::FloppySize::kb360, {}));
  EXPECT_FALSE(shared_disk(elsewhere.file("other.img"), scene.target()));
}

INSTANTIATE_TEST_SUITE_P(Mounts, SameDiskScenes,
                         ::testing::ValuesIn(testing::every_scene),
                         [](const auto& info) { return testing::scene_name(info.param); });

// btrfs gives a folder a device number that the mount table never lists:
// only the mount id finds the loop device, and through it the image.
TEST(SameDisk, ABtrfsFolderIsFoundByItsMountNotItsDeviceNumber) {
  const testing::Scene scene(testing::SceneKind::btrfs_folder);
  if (!scene.why_not().empty()) return testing::skip_or_fail(scene.why_not());
  const struct stat folder = testing::stat_of(scene.target()), device = testing::stat_of(scene.source());
  EXPECT_NE(folder.st_dev, device.st_rdev);
  EXPECT_EQ(shared_disk(scene.source(), scene.target()), scene.source());
  EXPECT_EQ(shared_disk(scene.watched().front(), scene.target()), scene.watched().front());
}

// A FUSE view reads its bytes from the image its mount names; the view is
// a file on a file system of its own, on no disk.
TEST(SameDisk, AFuseViewReadsFromTheImageItsMountNames) {
  if (!testing::running_as_root()) return testing::skip_or_fail("a FUSE mount needs root");
  TempDir images;
  make_image(images.file("card.img"));
  const testing::ImageViewMount view(images.file("card.img"));
  if (!view.mounted()) return testing::skip_or_fail(view.why_not());
  const Backings read = read_from(view.view_path());
  const struct stat image = testing::stat_of(images.file("card.img"));
  EXPECT_EQ(read.count(Backing{Backing::Kind::file, image.st_dev, image.st_ino, ""}), 1u);
  EXPECT_EQ(read.size(), 2u);  // the view and the image, no disk
  EXPECT_EQ(shared_disk(view.view_path(), images.path()), std::nullopt);
}

}  // namespace
}  // namespace torvek
