// The geometry query of images, block devices, directories and no drive.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/base/failure.h"
#include "platform/disk/host_disks.h"
#include "tests/disk/disk_test_support.h"
#include "tests/disk/ext2_mount.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using fixtures::Damage;
using fixtures::FixtureFile;
using fixtures::FloppySize;
using testing::failure_of;
using testing::TempDir;

// A drive A backed by an image file in a directory of its own. The members are initialised in the
// order they stand: map_for writes the image to path, so dir and path must come before disks.
struct ImageGeometry {
  TempDir dir;
  std::string path = dir.file("disk.img");
  HostDisks disks;

  explicit ImageGeometry(const std::string& image) : disks(map_for(image)) {}

  DriveMap map_for(const std::string& image) {
    fixtures::write_file(path, image);
    DriveMap map = testing::empty_map();
    testing::map_drive(map, 'A', path);
    return map;
  }
};

// The DOS formats, with the counts DOS reports for them.
struct FloppyCase {
  FloppySize size;
  int sectors_per_cluster;
  int clusters;
};

class FloppyGeometry : public ::testing::TestWithParam<FloppyCase> {};

// Files of sizes that end inside, and exactly at, a cluster.
std::vector<FixtureFile> some_files() {
  return {{"ONE.TXT", std::string(1, 'a')},
          {"EMPTY.TXT", ""},
          {"EXACT.TXT", std::string(2048, 'b')},
          {"LONGER.DAT", std::string(9000, 'c')}};
}

// Each size is rounded up to whole clusters, and an empty file takes none. For some_files() with
// 1024-byte clusters that is 1 + 0 + 2 + 9 = 12; with 512-byte clusters it is 1 + 0 + 4 + 18 = 23.
int clusters_taken(const std::vector<FixtureFile>& files, int cluster_bytes) {
  int taken = 0;
  for (const FixtureFile& f : files) taken += (static_cast<int>(f.content.size()) + cluster_bytes - 1) / cluster_bytes;
  return taken;
}

TEST_P(FloppyGeometry, ReportsTheFormatAndItsFreeClusters) {
  const FloppyCase& c = GetParam();
  ImageGeometry drive(fixtures::build_floppy(c.size, some_files()));
  const Geometry g = drive.disks.geometry("A");
  EXPECT_EQ(g.bytes_per_sector, 512);
  EXPECT_EQ(g.sectors_per_cluster, c.sectors_per_cluster);
  EXPECT_EQ(g.total_clusters, c.clusters);
  EXPECT_EQ(g.free_clusters, c.clusters - clusters_taken(some_files(), 512 * c.sectors_per_cluster));
}

TEST_P(FloppyGeometry, DamageVariants) {
  const FloppyCase& c = GetParam();
  const int free = c.clusters - clusters_taken(some_files(), 512 * c.sectors_per_cluster);
  {
    ImageGeometry drive(fixtures::build_floppy(c.size, some_files(), Damage::boot_sector_zeroed));
    EXPECT_EQ(failure_of([&] { drive.disks.geometry("A"); }), err::disk_media_error);
  }
  {
    // A zero entry in the table means a free cluster, so with the tables zeroed the files no
    // longer count, while the total still comes from the boot sector.
    ImageGeometry drive(fixtures::build_floppy(c.size, some_files(), Damage::fats_zeroed));
    const Geometry g = drive.disks.geometry("A");
    EXPECT_EQ(g.total_clusters, c.clusters);
    EXPECT_EQ(g.free_clusters, c.clusters);
  }
  {
    // The free count rests on the table, not on the directory: losing the root directory changes
    // neither number.
    ImageGeometry drive(fixtures::build_floppy(c.size, some_files(), Damage::root_directory_zeroed));
    const Geometry g = drive.disks.geometry("A");
    EXPECT_EQ(g.total_clusters, c.clusters);
    EXPECT_EQ(g.free_clusters, free);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, FloppyGeometry,
                         ::testing::Values(FloppyCase{FloppySize::kb360, 2, 354}, FloppyCase{FloppySize::kb720, 2, 713},
                                           FloppyCase{FloppySize::mb1_2, 1, 2371},
                                           FloppyCase{FloppySize::mb1_44, 1, 2847}));

// A FAT16 volume of 40000 one-sector clusters, the first `used` of them taken.
std::string fat16_image(unsigned used) {
  testing::BootFields f;
  f.root_entries = 512;
  f.media = 0xF8;
  f.sectors_per_fat16 = 157;  // 40002 entries of 2 bytes
  // One boot sector, two tables, 32 sectors for 512 root entries of 32 bytes, then the clusters:
  // 40347 sectors, which still fits the 16-bit field.
  f.total_sectors16 = 1 + 2 * 157 + 32 + 40000;
  std::string image = testing::boot_sector(f);
  image.resize(std::size_t{f.total_sectors16} * 512, '\0');
  // Entries 0 and 1 are reserved and stand for no cluster; the data clusters start at entry 2.
  // Only the first table is filled in, the second stays zero.
  testing::put_le16(image, 512, 0xFFF8);
  testing::put_le16(image, 514, 0xFFFF);
  // One chain: each entry holds the number of the next, the last holds the end mark. With used =
  // 100, entry 2 holds 3 and so on up to entry 101, which holds 0xFFFF; with used = 0 nothing is
  // written and every cluster is free.
  for (unsigned n = 2; n < 2 + used; ++n) testing::put_le16(image, 512 + n * 2, n + 1 == 2 + used ? 0xFFFF : n + 1);
  return image;
}

TEST(Geometry, CountsAbove32767ArriveNegative) {
  ImageGeometry drive(fat16_image(100));
  const Geometry g = drive.disks.geometry("A");
  // The counts come as signed 16-bit values: 40000 arrives as -25536 and 39900 as -25636.
  EXPECT_EQ(g.total_clusters, static_cast<std::int16_t>(40000 - 65536));
  EXPECT_EQ(g.free_clusters, static_cast<std::int16_t>(39900 - 65536));
  EXPECT_LT(g.total_clusters, 0);
}

// Past 65535 a count stays at the 16-bit pattern of 65535 (-1), so a large
// drive still arrives negative instead of wrapping round to a small one.
TEST(Geometry, Fat32CountsPast65535StayAtTheLargestSixteenBitPattern) {
  testing::BootFields f;
  f.reserved_sectors = 32;
  f.root_entries = 0;
  f.media = 0xF8;
  f.total_sectors16 = 0;
  f.sectors_per_fat16 = 0;
  const std::uint32_t clusters = 70000;
  // Four bytes an entry: 70002 entries take 280008 bytes, 546 full sectors and a part, so 547. The
  // total is then 32 + 2 * 547 + 70000 = 71126 sectors.
  f.sectors_per_fat32 = (clusters + 2) * 4 / 512 + 1;
  f.total_sectors32 = 32 + 2 * f.sectors_per_fat32 + clusters;
  std::string image = testing::boot_sector(f);
  image.resize(std::size_t{f.total_sectors32} * 512, '\0');
  const std::size_t fat = 32 * 512;
  testing::put_le32(image, fat, 0x0FFFFFF8);
  testing::put_le32(image, fat + 4, 0x0FFFFFFF);
  testing::put_le32(image, fat + 8, 0x0FFFFFFF);  // the root directory's cluster
  // Clusters 3 to 10002 taken as one chain: 59999 stay free, below the cap.
  const std::uint32_t used = 10000;
  for (std::uint32_t n = 3; n < 3 + used; ++n)
    testing::put_le32(image, fat + n * 4, n + 1 == 3 + used ? 0x0FFFFFFF : n + 1);
  ImageGeometry drive(image);
  const Geometry g = drive.disks.geometry("A");
  EXPECT_EQ(g.sectors_per_cluster, 1);
  EXPECT_EQ(g.total_clusters, -1);
  // One cluster for the root directory and 10000 for the chain leave 59999, which arrives as
  // -5537. The total of 70000 is past the cap and arrives as -1, so each count is capped on its
  // own.
  EXPECT_EQ(g.free_clusters, static_cast<std::int16_t>(clusters - 1 - used - 65536));
}

TEST(Geometry, ImagesThatHoldNoFatFileSystemRaise72) {
  const std::string valid = fixtures::build_floppy(FloppySize::kb720, {});
  std::string bad_media = valid;
  bad_media[0x15] = 0x12;
  std::string bad_sector_size = valid;
  testing::put_le16(bad_sector_size, 0x0B, 520);
  // Nothing at all, less than one sector, a media byte no FAT volume carries, and a sector size
  // that is no power of two: the last two differ from a valid image in that one field alone.
  for (const std::string& image : {std::string(), std::string(100, '\xF0'), bad_media, bad_sector_size}) {
    ImageGeometry drive(image);
    EXPECT_EQ(failure_of([&] { drive.disks.geometry("A"); }), err::disk_media_error) << image.size();
  }
}

TEST(Geometry, TruncatedImageCountsTheTableItStillHas) {
  // A salvage image cut short inside its first table.
  std::string image = fat16_image(0);
  // The boot sector and 1000 table entries of 2 bytes remain. Two of them are the reserved ones,
  // so 998 free clusters can be seen, while the total is still the one the boot sector gives.
  image.resize(512 + 1000 * 2);
  ImageGeometry drive(image);
  const Geometry g = drive.disks.geometry("A");
  EXPECT_EQ(g.total_clusters, static_cast<std::int16_t>(40000 - 65536));
  EXPECT_EQ(g.free_clusters, 998);
}

TEST(Geometry, NoDriveGivesMinusOneAndRaisesNothing) {
  TempDir dir;
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'C', dir.path());
  HostDisks disks(map);
  for (std::string_view letter : {"E", "g", "H", "Z", "1"}) EXPECT_EQ(disks.geometry(letter).sectors_per_cluster, -1) << letter;
  EXPECT_EQ(disks.write_probe("E"), 0);
}

TEST(Geometry, EmptyTextMeansTheCurrentDrive) {
  ImageGeometry drive(fixtures::build_floppy(FloppySize::mb1_2, {}));
  EXPECT_EQ(drive.disks.geometry("").sectors_per_cluster, -1);  // C has no drive in this map
  DriveMap current_a = drive.disks.drive_map();
  current_a.current = 'A';
  HostDisks disks(current_a);
  EXPECT_EQ(disks.geometry("").total_clusters, 2371);
  EXPECT_EQ(disks.current_drive(), 'A');
}

TEST(Geometry, ImageThatVanishedRaisesPathNotFound) {
  ImageGeometry drive(fixtures::build_floppy(FloppySize::kb360, {}));
  // The image goes after the HostDisks was built, so the failure has to come from the query
  // itself, and as a missing path, not as a media error.
  ASSERT_EQ(::unlink(drive.path.c_str()), 0);
  EXPECT_EQ(failure_of([&] { drive.disks.geometry("A"); }), err::path_not_found);
}

// Directories answer from statvfs in DOS terms.
TEST(Geometry, DirectoryOnASmallTmpfs) {
  testing::TmpfsMount small("size=1m");
  if (!small.mounted()) return testing::skip_or_fail(small.why_not());
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'D', small.path());
  HostDisks disks(map);
  const long page = ::sysconf(_SC_PAGESIZE);
  const Geometry g = disks.geometry("D");
  EXPECT_EQ(g.bytes_per_sector, 512);
  // The cluster is one page. With 4096-byte pages that is 8 sectors and 256 clusters; the file of
  // 10 pages below then leaves 246.
  EXPECT_EQ(g.sectors_per_cluster, page / 512);
  EXPECT_EQ(g.total_clusters, 1024 * 1024 / page);
  EXPECT_EQ(g.free_clusters, 1024 * 1024 / page);
  fixtures::write_file(small.path() + "/FILL.DAT", std::string(10 * page, 'f'));
  EXPECT_EQ(disks.geometry("D").free_clusters, 1024 * 1024 / page - 10);
}

// A file system that keeps a share of its blocks for root: the free space
// is what is left for any user, not every free block.
TEST(Geometry, DirectoryOnAFileSystemThatReservesBlocksGivesTheUsersFreeSpace) {
  testing::Ext2Mount ext2(4096, 50);
  if (!ext2.mounted()) return testing::skip_or_fail(ext2.why_not());
  const testing::Ext2Counts& c = ext2.counts();
  ASSERT_EQ(c.block_size, 1024);
  // With this large a share, free and available blocks lie far apart, so an answer that counted
  // the reserved ones would not pass; the next check keeps the expected count above zero.
  ASSERT_GT(c.reserved_blocks, c.blocks / 3);
  ASSERT_LT(c.reserved_blocks, c.free_blocks);
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'D', ext2.path());
  HostDisks disks(map);
  const Geometry g = disks.geometry("D");
  EXPECT_EQ(g.bytes_per_sector, 512);
  EXPECT_EQ(g.sectors_per_cluster, 2);  // one 1024-byte block
  EXPECT_EQ(g.free_clusters, c.free_blocks - c.reserved_blocks);
  // The total may leave out blocks the file system uses for itself, so it is held between two
  // bounds.
  EXPECT_GE(g.total_clusters, c.free_blocks);
  EXPECT_LE(g.total_clusters, c.blocks);
}

TEST(Geometry, DirectoryOnALargeFileSystemClampsTo32767) {
  testing::TmpfsMount large("size=1g");
  if (!large.mounted()) return testing::skip_or_fail(large.why_not());
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'D', large.path());
  HostDisks disks(map);
  const Geometry g = disks.geometry("D");
  // Makes sure the clamp is put to the test: even with clusters of 64 sectors, 1 GiB gives 32768
  // of them, one past the limit.
  ASSERT_GT(1024L * 1024 * 1024 / (g.sectors_per_cluster * 512), 32767);
  EXPECT_EQ(g.total_clusters, 32767);
  EXPECT_EQ(g.free_clusters, 32767);
}

TEST(Geometry, DirectoryOnTheTestsOwnFileSystem) {
  // Without root: the values follow the file system the test runs on.
  TempDir dir;
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'C', dir.path());
  HostDisks disks(map);
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(dir.path().c_str(), &vfs), 0);
  const Geometry g = disks.geometry("C");
  EXPECT_EQ(g.bytes_per_sector, 512);
  EXPECT_GE(g.sectors_per_cluster, 1);
  EXPECT_LE(g.sectors_per_cluster, 64);
  const long long cluster = g.sectors_per_cluster * 512LL;
  const long long total = static_cast<long long>(vfs.f_blocks) * static_cast<long long>(vfs.f_frsize) / cluster;
  EXPECT_EQ(g.total_clusters, std::min(total, 32767LL));
  // Other programs can change the free space between the two calls, so it gets bounds, while the
  // total is compared exactly.
  EXPECT_GE(g.free_clusters, 0);
  EXPECT_LE(g.free_clusters, g.total_clusters);
}

}  // namespace
}  // namespace torvek
