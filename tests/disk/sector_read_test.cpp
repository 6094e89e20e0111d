// Sector reads from image files and block devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/base/failure.h"
#include "platform/disk/host_disks.h"
#include "platform/disk/read_ahead.h"
#include "platform/disk/sector_source.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using testing::TempDir;

// The fill callers put in the buffer before a read.
std::string unread_fill() { return std::string(511, ' ') + std::string(1, '\0'); }

// Past the end of the image the result is shorter than 512 bytes: for an image of 1636 bytes,
// sector 3 is its last 100. A start beyond the image's size makes substr throw.
std::string sector_of(const std::string& image, std::size_t n) { return image.substr(n * 512, 512); }

// Writes in place through a descriptor of its own, without O_TRUNC, so the file's other bytes stay
// and an open device sees the change only by reading the file again. A failed ASSERT leaves this
// function, not the test that called it.
void overwrite(const std::string& path, std::size_t offset, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The order of the fields matters: `path` is made from `dir`, so `dir` must come first. `image`
// keeps the bytes as first written, so a test can alter or shorten the file and still compare with
// them.
struct ImageDrive {
  TempDir dir;
  std::string path = dir.file("disk.img");
  std::string image;

  // The file is written from the member, since `bytes` has been moved from by then.
  explicit ImageDrive(std::string bytes) : image(std::move(bytes)) { fixtures::write_file(path, image); }

  // Each call builds a new map, so a test can mark sectors unreadable in its own copy before
  // handing it to HostDisks.
  DriveMap map() const {
    DriveMap m = testing::empty_map();
    testing::map_drive(m, 'A', path);
    return m;
  }
};

// The sector as its readers take it: what the device gave over the fill.
std::string read(SectorDevice& device, std::uint64_t sector) {
  // A new fill for each read: bytes left from an earlier sector could otherwise pass for this
  // one's.
  std::string buffer = unread_fill();
  device.read(sector, 1, buffer.data());
  return buffer;
}

// The buffer isn't filled afresh between calls, so only the count says what this read gave.
std::size_t bytes_read(SectorDevice& device, std::string& buffer, std::uint64_t sector) {
  return device.read(sector, 1, buffer.data()).bytes;
}

// A 16-bit read would take 65536 for sector 0 and 65537 for sector 1.
TEST(SectorRead, SectorsPast65535ReadAsThemselves) {
  // 65540 sectors are four past the 16-bit range, so 65539, the highest one read below, is the
  // last of the image.
  const std::size_t sectors = 65540;
  ImageDrive drive(testing::patterned_bytes(sectors * 512, 7));
  HostDisks disks(drive.map());
  const std::unique_ptr<SectorDevice> device = disks.open_device('A');
  for (std::uint64_t n : {40000u, 65535u, 65536u, 65537u, 65539u})
    EXPECT_EQ(read(*device, n), sector_of(drive.image, n)) << "sector " << n;
  // Had the pattern repeated after 65536 sectors, a wrapped sector number would have gone
  // unnoticed above.
  ASSERT_NE(sector_of(drive.image, 65536), sector_of(drive.image, 0));
}

// The image holds sectors 0 and 1 whole and 100 bytes of sector 2, so the counts cover a full, a
// part, an absent and an unreadable sector.
TEST(SectorRead, TellsHowManyBytesItRead) {
  const std::string bytes = testing::patterned_bytes(2 * 512 + 100, 29);
  ImageDrive drive(bytes);
  DriveMap map = drive.map();
  map['A'].unreadable = {0};
  HostDisks disks(map);
  const std::unique_ptr<SectorDevice> device = disks.open_device('A');
  std::string buffer = unread_fill();
  EXPECT_EQ(bytes_read(*device, buffer, 1), 512u);
  EXPECT_EQ(bytes_read(*device, buffer, 2), 100u);
  EXPECT_EQ(bytes_read(*device, buffer, 3), 0u);
  EXPECT_EQ(bytes_read(*device, buffer, 0), 0u);
  // Times 512, this number wraps in 64 bits to 2^64 - 512, so the byte offset alone can't show
  // that the sector is past the end.
  EXPECT_EQ(bytes_read(*device, buffer, UINT64_MAX), 0u);
}

TEST(SectorRead, FillsOnlyTheFirst512BytesOfALongerBuffer) {
  ImageDrive drive(testing::patterned_bytes(4 * 512, 5));
  HostDisks disks(drive.map());
  std::string buffer(600, 'z');
  disks.open_device('a')->read(2, 1, buffer.data());  // lower case names the same drive
  EXPECT_EQ(buffer.substr(0, 512), sector_of(drive.image, 2));
  // 600 - 512 = 88 bytes must still hold the caller's own.
  EXPECT_EQ(buffer.substr(512), std::string(88, 'z'));
}

// Failure is bounded to the sector: 6, 8, 199 and 201 must come back whole although reads run in
// sequence over the bad ones.
TEST(SectorRead, UnreadableSectorKeepsTheFillAndItsNeighboursRead) {
  ImageDrive drive(testing::patterned_bytes(300 * 512, 11));
  DriveMap map = drive.map();
  map['A'].unreadable = {7, 200};
  HostDisks disks(map);
  const std::unique_ptr<SectorDevice> device = disks.open_device('A');
  for (std::uint64_t s = 0; s < 300; ++s) {
    const bool bad = s == 7 || s == 200;
    EXPECT_EQ(read(*device, s), bad ? unread_fill() : sector_of(drive.image, s)) << "sector " << s;
  }
}

// Ten sectors are numbered 0 to 9, so 10 is the first one missing. A read past the end is quiet
// and leaves the fill, while a drive that can't be read by sectors already throws when opened.
TEST(SectorRead, BeyondTheEndOrWithoutADriveNothingIsRead) {
  ImageDrive drive(testing::patterned_bytes(10 * 512, 13));
  DriveMap map = drive.map();
  testing::map_drive(map, 'C', drive.dir.path());
  HostDisks disks(map);
  EXPECT_EQ(read(*disks.open_device('A'), 10), unread_fill());
  EXPECT_EQ(read(*disks.open_device('A'), 65535), unread_fill());
  EXPECT_THROW(disks.open_device('C'), Failure);  // a directory has no sectors
  EXPECT_THROW(disks.open_device('E'), Failure);  // no drive
  EXPECT_THROW(disks.open_device('Z'), Failure);  // not a drive letter
}

TEST(SectorRead, PartialLastSectorKeepsWhatWasReadAndTheRestOfTheFill) {
  const std::string bytes = testing::patterned_bytes(3 * 512 + 100, 17);
  ImageDrive drive(bytes);
  HostDisks disks(drive.map());
  const std::unique_ptr<SectorDevice> device = disks.open_device('A');
  // Sector 3 starts at byte 1536 of 1636: 100 bytes from the image, then the last 412 of the fill,
  // its closing zero byte included.
  const std::string expected = bytes.substr(3 * 512) + unread_fill().substr(100);
  EXPECT_EQ(read(*device, 3), expected);
  EXPECT_EQ(read(*device, 2), sector_of(bytes, 2));  // a jump back
  EXPECT_EQ(read(*device, 3), expected);             // and its successor
  // How much of the buffer the disk gave, for those who must not take the
  // fill for data.
  std::string buffer = unread_fill();
  EXPECT_EQ(bytes_read(*device, buffer, 3), 100u);
  EXPECT_EQ(bytes_read(*device, buffer, 1), 512u);
  EXPECT_EQ(bytes_read(*device, buffer, 4), 0u);  // past the end
}

TEST(SectorRead, SequentialReadsAcrossWindowsGiveTheWholeImage) {
  const std::size_t sectors = read_window_sectors * 3 + 17;  // ends in a part window
  ImageDrive drive(testing::patterned_bytes(sectors * 512, 19));
  HostDisks disks(drive.map());
  const std::unique_ptr<SectorDevice> device = disks.open_device('A');
  std::string all;
  // The whole image is compared at once, so a sector dropped, doubled or swapped where two windows
  // meet shows up.
  for (std::uint64_t s = 0; s < sectors; ++s) all += read(*device, s);
  EXPECT_EQ(all, drive.image);
}

// Each sector is altered behind the open device just before it is read, so an answer from bytes
// held earlier would show the old pattern.
TEST(SectorRead, RepeatedAndJumpingReadsSeeTheFileAsItIsNow) {
  ImageDrive drive(testing::patterned_bytes(400 * 512, 23));
  HostDisks disks(drive.map());
  const std::unique_ptr<SectorDevice> device = disks.open_device('A');
  ASSERT_EQ(read(*device, 5), sector_of(drive.image, 5));
  const std::string changed(512, 'R');
  overwrite(drive.path, 5 * 512, changed);
  EXPECT_EQ(read(*device, 5), changed);  // repeated
  overwrite(drive.path, 40 * 512, changed);
  EXPECT_EQ(read(*device, 40), changed);  // a jump forward inside the window
  overwrite(drive.path, 3 * 512, changed);
  EXPECT_EQ(read(*device, 3), changed);  // a jump back
}

TEST(SectorRead, ShortWindowFallsBackToSingleSectorsWithoutLosingOne) {
  // The image shrinks after the drive was opened, so the window reads that
  // follow come back short.
  const std::string image = fixtures::build_floppy(fixtures::FloppySize::kb360, {});
  ImageDrive drive(image);
  HostDisks disks(drive.map());
  // Asked while the image is still whole; the truncate comes after the device is open.
  ASSERT_EQ(disks.geometry("A").sectors_per_cluster, 2);
  const std::unique_ptr<SectorDevice> device = disks.open_device('A');
  // Cuts the file to 51300 bytes: sectors 50 to 99 stay whole, 100 keeps its first 100 bytes, and
  // 101 is gone.
  ASSERT_EQ(::truncate(drive.path.c_str(), 100 * 512 + 100), 0);
  for (std::uint16_t s = 50; s < 100; ++s) EXPECT_EQ(read(*device, s), sector_of(image, s)) << s;
  EXPECT_EQ(read(*device, 100), image.substr(100 * 512, 100) + unread_fill().substr(100));
  EXPECT_EQ(read(*device, 101), unread_fill());
}

// Read system calls of this process so far, or -1 where the kernel keeps
// no count.
long read_calls() {
  // The file holds pairs of a name and a number. The name is read with its colon, as `>>` stops
  // only at white space. Reading this file takes read calls too, which the next count includes;
  // the limits in the tests leave a few calls over for that.
  std::ifstream io("/proc/self/io");
  for (std::string name; io >> name;) {
    long value = 0;
    io >> value;
    if (name == "syscr:") return value;
  }
  // Also reached when the file can't be opened, as the first extraction then fails.
  return -1;
}

// Trying the window again for each sector would cost about two calls a sector, near 100 for these
// 50, and break the limit of 55.
TEST(SectorRead, AWindowThatFailedIsReadOneSectorAtATimeNotRetried) {
  const std::string image = testing::patterned_bytes(400 * 512, 29);
  ImageDrive drive(image);
  HostDisks disks(drive.map());
  const std::unique_ptr<SectorDevice> device = disks.open_device('A');
  ASSERT_EQ(read(*device, 0), sector_of(image, 0));
  ASSERT_EQ(::truncate(drive.path.c_str(), 100 * 512), 0);
  // Counted after the first read and the truncate, so only the loop's calls are measured.
  const long before = read_calls();
  if (before < 0) return testing::skip_or_fail("no read count in /proc/self/io");
  for (std::uint16_t s = 50; s < 100; ++s) ASSERT_EQ(read(*device, s), sector_of(image, s)) << s;
  // One failed window read, then one read per sector.
  EXPECT_LE(read_calls() - before, 50 + 5);
}

TEST(SectorRead, ImageBytesAndModificationTimeStayUnchanged) {
  const std::string image = fixtures::build_floppy(fixtures::FloppySize::mb1_44, {{"A.TXT", "hello"}});
  ImageDrive drive(image);
  // A time far in the past makes a write show: it would move the modification time to the present,
  // whereas on a file just created the two times might be equal.
  const struct timespec old_time[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, drive.path.c_str(), old_time, 0), 0);
  const struct stat before = testing::stat_of(drive.path);
  {
    // The inner block destroys the device and the disks before the second stat, so whatever they
    // do on closing is covered as well.
    HostDisks disks(drive.map());
    disks.geometry("A");
    const std::unique_ptr<SectorDevice> device = disks.open_device('A');
    for (std::uint64_t s = 0; s < 2880; ++s) read(*device, s);
    read(*device, 7);
    read(*device, 2879);
    disks.geometry("A");
    // The probe must report success without leaving a trace in the file compared below.
    EXPECT_EQ(disks.write_probe("A"), 0);
  }
  const struct stat after = testing::stat_of(drive.path);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(fixtures::read_file(drive.path), image);
}

// Block devices: loop devices over an image, with 512- and 4096-byte
// logical sectors.
class BlockDeviceRead : public ::testing::TestWithParam<unsigned> {};

// A 720 KB floppy has 1440 sectors, 14 of them for the boot sector, two FATs and the root
// directory: (1440 - 14) / 2 = 713 clusters. The note's 5000 bytes take five clusters of 1024.
TEST_P(BlockDeviceRead, ReadsEverySectorAsTheImageHoldsIt) {
  TempDir dir;
  const std::string path = dir.file("disk.img");
  const std::string image = fixtures::build_floppy(fixtures::FloppySize::kb720, {{"NOTE.TXT", std::string(5000, 'n')}});
  fixtures::write_file(path, image);
  testing::LoopDevice loop(path, GetParam());
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'B', loop.device());
  ASSERT_EQ(map['B'].kind, DriveKind::block_device);
  map['B'].unreadable = {9};
  HostDisks disks(map);
  const Geometry g = disks.geometry("B");
  EXPECT_EQ(g.total_clusters, 713);
  EXPECT_EQ(g.free_clusters, 713 - 5);
  const std::unique_ptr<SectorDevice> device = disks.open_device('B');
  // Out of order, so each read stands alone; 9 is the second 512 bytes of a
  // 4096-byte block and the seam still refuses it.
  for (std::uint64_t s : {0, 15, 8, 9, 10, 1439, 700, 1}) {
    // With 4096-byte blocks, sectors 8 to 15 share one block, so 8, 10 and 15 must read well
    // although 9 is refused.
    const std::string expected = s == 9 ? unread_fill() : sector_of(image, s);
    EXPECT_EQ(read(*device, s), expected) << "sector " << s;
  }
  EXPECT_EQ(read(*device, 1440), unread_fill());
  EXPECT_EQ(fixtures::read_file(path), image);
}

// Opens the source itself, not through HostDisks, to look at its fields.
TEST_P(BlockDeviceRead, DeviceIsReadDirectInItsLogicalBlocks) {
  TempDir dir;
  const std::string path = dir.file("disk.img");
  fixtures::write_file(path, fixtures::build_floppy(fixtures::FloppySize::mb1_44, {}));
  testing::LoopDevice loop(path, GetParam());
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  const SourceOpen opened = open_sector_source(loop.device(), DriveKind::block_device);
  ASSERT_TRUE(opened.source) << opened.error;
  EXPECT_TRUE(opened.source->direct);
  EXPECT_EQ(opened.source->logical_block, GetParam());
  EXPECT_EQ(opened.source->size_bytes, 2880u * 512);
  // Direct reads on Linux generally need the buffer's address aligned to the logical block, not
  // just the offset and length.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(opened.source->bounce.get()) % GetParam(), 0u);
}

// One request per window instead of one per sector: what lets a real
// stick or card be read at its speed.
TEST_P(BlockDeviceRead, ASequentialReadTakesAWindowPerRequest) {
  TempDir dir;
  const std::string path = dir.file("disk.img");
  // After sector 0, two windows and 999 sectors remain, which is why the last of the three windows
  // is a part one.
  const std::uint64_t sectors = 2 * read_window_sectors + 1000;
  const std::string image = testing::patterned_bytes(sectors * 512, 37);
  fixtures::write_file(path, image);
  testing::LoopDevice loop(path, GetParam());
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'B', loop.device());
  HostDisks disks(map);
  const std::unique_ptr<SectorDevice> device = disks.open_device('B');
  // Taken once the device is open, so reads made while opening don't count.
  const long before = read_calls();
  if (before < 0) return testing::skip_or_fail("no read count in /proc/self/io");
  std::string all;
  for (std::uint64_t s = 0; s < sectors; ++s) all += read(*device, s);
  ASSERT_EQ(all, image);
  // Sector 0 alone, then three windows.
  EXPECT_LE(read_calls() - before, 4 + 2);
}

// Each test above runs twice, with the value passed to LoopDevice as the logical sector size.
INSTANTIATE_TEST_SUITE_P(LogicalSectors, BlockDeviceRead, ::testing::Values(512u, 4096u));

}  // namespace
}  // namespace torvek
