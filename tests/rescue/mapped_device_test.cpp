/*
 * Checks that an image read through its rescue map gives out only sectors the map marks finished,
 * and that a map file is accepted only for an image of its size. The read test builds a device in
 * memory without naming any bad sectors to it, so the expected errors come from the map. The map
 * file test uses files in a temporary directory and matches parts of the error texts.
 */
#include "platform/disk/mapped_device.h"

#include <gtest/gtest.h>

#include "tests/fixtures/floppy_image.h"
#include "tests/support/memory_device.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using testing::MemoryDevice;

// An image of 16 sectors whose map marks sectors 4 to 7 bad, the first
// half of sector 10 finished and its second half not tried.
MappedDevice mapped_image() {
  std::string bytes(16 * 512, '\0');
  // Each sector holds one letter, sector 0 'a' and sector 8 'i', so the first byte of a read shows
  // which sector it came from.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i / 512);
  RescueMap map = fresh_map(16 * 512);
  // The whole map is marked finished first; the narrower marks must follow, or this one would
  // overwrite them.
  set_status(map, {0, 16 * 512}, BlockStatus::finished);
  set_status(map, {4 * 512, 4 * 512}, BlockStatus::bad_sector);
  set_status(map, {10 * 512 + 256, 256}, BlockStatus::non_tried);
  return MappedDevice(std::make_unique<MemoryDevice>(bytes), map);
}

TEST(MappedDevice, SectorsTheMapDoesNotMarkFinishedReadAsFailed) {
  MappedDevice device = mapped_image();
  const struct {
    std::uint64_t first;
    std::size_t count;
    std::size_t bytes;
    int error;
  } cases[] = {
      {0, 4, 4 * 512, 0},   // all finished
      {0, 6, 4 * 512, EIO}, // up to the bad sectors
      {4, 1, 0, EIO},       // a bad sector
      {7, 2, 0, EIO},       // starts on one
      {8, 4, 2 * 512, EIO}, // sector 10 is rescued only in part
      {11, 5, 5 * 512, 0},  // to the end
  };
  std::string out(16 * 512, '\0');
  for (const auto& c : cases) {
    const DeviceRead r = device.read(c.first, c.count, out.data());
    EXPECT_EQ(r.bytes, c.bytes) << c.first << "+" << c.count;
    EXPECT_EQ(r.error, c.error) << c.first << "+" << c.count;
    // The buffer is shared by the cases, so after a read of no bytes it may still hold an earlier
    // case's letters.
    if (r.bytes > 0) {
      EXPECT_EQ(out[0], static_cast<char>('a' + c.first)) << c.first;
    }
  }
  EXPECT_EQ(device.sectors(), 16u);
}

TEST(MapFile, IsReadForAnImageOfItsSizeAndRefusedOtherwise) {
  testing::TempDir dir;
  // The two stretches end at 0x1000 + 0x200 = 0x1200, which is 4608 bytes.
  fixtures::write_file(dir.file("disk.img.map"), "0 + 1\n0 0x1000 +\n0x1000 0x200 -\n");
  fixtures::write_file(dir.file("junk.map"), "not a map\n");
  const ImageMapRead good = read_image_map_file(dir.file("disk.img.map"), 0x1200);
  ASSERT_TRUE(good.map) << good.error;
  EXPECT_EQ(bytes_of(*good.map, BlockStatus::bad_sector), 0x200u);
  EXPECT_NE(read_image_map_file(dir.file("disk.img.map"), 0x1000).error.find("of 4608 bytes, but the image has 4096"),
            std::string::npos);
  EXPECT_NE(read_image_map_file(dir.file("junk.map"), 10).error.find("no rescue map: line 1"), std::string::npos);
  EXPECT_NE(read_image_map_file(dir.file("none.map"), 10).error.find("No such file"), std::string::npos);
  // The map's name is the image's with .map added; other.img has no such file beside it, so the
  // answer is empty.
  EXPECT_EQ(map_beside(dir.file("disk.img")), dir.file("disk.img.map"));
  EXPECT_EQ(map_beside(dir.file("other.img")), "");
}

}  // namespace
}  // namespace torvek
