/*
 * Checks parse_boot_sector and count_free_clusters against volumes built in memory and, for sector
 * 0, against images made by mkfs.fat and sfdisk. The boot sector cases edit a BootFields, encode
 * it with boot_sector() and compare the parsed layout with sums worked out here. The free cluster
 * cases go on from such a layout: they lay a table behind the boot sector in a MemoryDrive and let
 * the counter read it through a DriveReader. That table has to begin at byte 512, since these
 * volumes have one reserved sector.
 */
#include "platform/disk/fat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/fixtures/tool_images.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using testing::boot_sector;
using testing::BootFields;

// Works out the cluster count apart from the parser. A 16-bit field of zero hands over to its
// 32-bit partner, the root directory is rounded up to whole sectors, and a partial cluster at the
// end is dropped. The floppy gives 2880 - 1 - 2 * 9 - 14 = 2847; with 4096-byte sectors its 7168
// bytes of root entries take 2 sectors, not 1.75.
std::uint64_t expected_clusters(const BootFields& f) {
  const std::uint64_t total = f.total_sectors16 != 0 ? f.total_sectors16 : f.total_sectors32;
  const std::uint64_t fat = f.sectors_per_fat16 != 0 ? f.sectors_per_fat16 : f.sectors_per_fat32;
  const std::uint64_t root = (f.root_entries * 32 + f.bytes_per_sector - 1) / f.bytes_per_sector;
  return (total - f.reserved_sectors - f.fat_count * fat - root) / f.sectors_per_cluster;
}

struct BootCase {
  const char* what;
  // Edits the floppy's fields in place before they are encoded, so a case names just what differs
  // from a plausible sector.
  std::function<void(BootFields&)> change;
  bool plausible;
};

class BootSectorTest : public ::testing::TestWithParam<BootCase> {};

TEST_P(BootSectorTest, ChecksEveryFieldForPlausibility) {
  BootFields f;  // a 1.44 MB floppy
  GetParam().change(f);
  const std::optional<FatLayout> layout = parse_boot_sector(boot_sector(f));
  // Stops the test on a wrong verdict; past this line a missing layout is the expected refusal,
  // and there are no fields to compare.
  ASSERT_EQ(layout.has_value(), GetParam().plausible);
  if (!layout) return;
  EXPECT_EQ(layout->bytes_per_sector, f.bytes_per_sector);
  EXPECT_EQ(layout->sectors_per_cluster, f.sectors_per_cluster);
  EXPECT_EQ(layout->clusters, expected_clusters(f));
}

// Each refusal is one field away from the accepted floppy, so that field alone explains it.
// Several cases sit on either side of a limit: 4 and 5 tables, 4096 and 8192 bytes per sector. The
// last one has 33 sectors, which the boot sector, two tables of 9 and 14 root sectors use up,
// leaving nothing for clusters.
INSTANTIATE_TEST_SUITE_P(
    Fields, BootSectorTest,
    ::testing::Values(
        BootCase{"unchanged", [](BootFields&) {}, true},
        BootCase{"bps 1024", [](BootFields& f) { f.bytes_per_sector = 1024; }, true},
        BootCase{"bps 4096", [](BootFields& f) { f.bytes_per_sector = 4096; }, true},
        BootCase{"bps 256", [](BootFields& f) { f.bytes_per_sector = 256; }, false},
        BootCase{"bps 8192", [](BootFields& f) { f.bytes_per_sector = 8192; }, false},
        BootCase{"bps 1000", [](BootFields& f) { f.bytes_per_sector = 1000; }, false},
        BootCase{"bps 0", [](BootFields& f) { f.bytes_per_sector = 0; }, false},
        BootCase{"spc 128", [](BootFields& f) { f.sectors_per_cluster = 128; f.total_sectors16 = 60000; }, true},
        BootCase{"spc 0", [](BootFields& f) { f.sectors_per_cluster = 0; }, false},
        BootCase{"spc 3", [](BootFields& f) { f.sectors_per_cluster = 3; }, false},
        BootCase{"spc 255", [](BootFields& f) { f.sectors_per_cluster = 255; }, false},
        BootCase{"reserved 0", [](BootFields& f) { f.reserved_sectors = 0; }, false},
        BootCase{"fats 0", [](BootFields& f) { f.fat_count = 0; }, false},
        BootCase{"fats 1", [](BootFields& f) { f.fat_count = 1; }, true},
        BootCase{"fats 4", [](BootFields& f) { f.fat_count = 4; }, true},
        BootCase{"fats 5", [](BootFields& f) { f.fat_count = 5; }, false},
        BootCase{"media F8", [](BootFields& f) { f.media = 0xF8; }, true},
        BootCase{"media FF", [](BootFields& f) { f.media = 0xFF; }, true},
        BootCase{"media F7", [](BootFields& f) { f.media = 0xF7; }, false},
        BootCase{"media EF", [](BootFields& f) { f.media = 0xEF; }, false},
        BootCase{"media 00", [](BootFields& f) { f.media = 0x00; }, false},
        BootCase{"no table", [](BootFields& f) { f.sectors_per_fat16 = 0; }, false},
        BootCase{"no sectors", [](BootFields& f) { f.total_sectors16 = 0; }, false},
        BootCase{"32-bit total", [](BootFields& f) { f.total_sectors16 = 0; f.total_sectors32 = 100000; }, true},
        BootCase{"no data area", [](BootFields& f) { f.total_sectors16 = 33; }, false}),
    [](const ::testing::TestParamInfo<BootCase>& info) {
      std::string name = info.param.what;
      // GoogleTest takes only letters, digits and underscores in a parameter's name, and names
      // must differ within the suite: "32-bit total" becomes "32_bit_total".
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

TEST(BootSector, ShortInputIsNotPlausible) {
  // The full sector is shown to parse first, so the refusal of its first 511 bytes can come only
  // from the length.
  const std::string sector = boot_sector(BootFields{});
  EXPECT_TRUE(parse_boot_sector(sector).has_value());
  EXPECT_FALSE(parse_boot_sector(std::string_view(sector).substr(0, 511)).has_value());
  EXPECT_FALSE(parse_boot_sector("").has_value());
}

// Sector 0 as mkfs.fat and sfdisk write it: their boot sectors are
// plausible with the sizes the tools were given; a partition table's
// sector 0 is no boot sector.
TEST(BootSector, AsTheToolsWriteIt) {
  // mkfs.fat -C takes the size in units of 1024 bytes: 32768 of them are 65536 sectors of 512
  // bytes, and 16384 of them are 4096 sectors of 4096. In the two partition table cases the last
  // three values are fillers that are not compared.
  const struct {
    const char* commands;
    bool plausible;
    unsigned bytes_per_sector;
    std::uint64_t total_sectors;
    FatType type;
  } cases[] = {
      {"mkfs.fat -C \"$IMG\" 32768", true, 512, 65536, FatType::fat16},
      {"mkfs.fat -F 32 -C \"$IMG\" 102400", true, 512, 204800, FatType::fat32},
      {"mkfs.fat -S 4096 -C \"$IMG\" 16384", true, 4096, 4096, FatType::fat12},
      {"mkfs.fat -F 12 -C \"$IMG\" 8192", true, 512, 16384, FatType::fat12},
      {"truncate -s 20M \"$IMG\" && printf 'label: dos\\n,8M,c\\n,,83\\n' | sfdisk -q \"$IMG\"", false, 0, 0,
       FatType::fat12},
      {"truncate -s 40M \"$IMG\" && printf 'label: gpt\\n,\\n' | sfdisk -q \"$IMG\"", false, 0, 0, FatType::fat12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.commands);
    testing::TempDir dir;
    const std::string image = dir.file("disk.img");
    const std::string why = fixtures::make_image(image, {k.commands, {"mkfs.fat", "sfdisk", "truncate"}});
    // A reason from make_image ends the whole test, so the cases after this one are not run
    // either.
    if (!why.empty()) return testing::skip_or_fail(why);
    std::string sector(512, '\0');
    std::ifstream(image, std::ios::binary).read(sector.data(), 512);
    const std::optional<FatLayout> layout = parse_boot_sector(sector);
    ASSERT_EQ(layout.has_value(), k.plausible);
    if (!layout) continue;
    EXPECT_EQ(layout->bytes_per_sector, k.bytes_per_sector);
    EXPECT_EQ(layout->total_sectors, k.total_sectors);
    EXPECT_EQ(layout->type, k.type);
  }
}

// A volume of exactly `clusters` one-sector clusters with one table and no
// root directory.
BootFields volume_of(std::uint64_t clusters, unsigned fat_sectors) {
  // The 16-bit total and table size are zeroed so that the 32-bit ones count. The total is the one
  // reserved sector, the table and the clusters: 4084 clusters behind 600 table sectors make 4685.
  BootFields f;
  f.fat_count = 1;
  f.root_entries = 0;
  f.media = 0xF8;
  f.total_sectors16 = 0;
  f.total_sectors32 = static_cast<std::uint32_t>(1 + fat_sectors + clusters);
  f.sectors_per_fat16 = 0;
  f.sectors_per_fat32 = fat_sectors;
  return f;
}

// Tries the last count of one width and the first of the next: 4084 and 4085, 65524 and 65525. The
// 600 table sectors hold 307200 bytes, enough for the widest case, which needs 65527 entries of 4
// bytes.
TEST(BootSector, TableWidthFollowsTheClusterCount) {
  const struct {
    std::uint64_t clusters;
    FatType type;
  } cases[] = {{4084, FatType::fat12}, {4085, FatType::fat16}, {65524, FatType::fat16}, {65525, FatType::fat32}};
  for (const auto& c : cases) {
    const std::optional<FatLayout> layout = parse_boot_sector(boot_sector(volume_of(c.clusters, 600)));
    ASSERT_TRUE(layout) << c.clusters;
    EXPECT_EQ(layout->clusters, c.clusters);
    EXPECT_EQ(layout->type, c.type) << c.clusters;
  }
}

// The drive as bytes in memory: the boot sector and the table behind it.
struct MemoryDrive {
  std::string bytes;
  std::size_t limit = std::string::npos;  // the reader stops here

  // The reader keeps a pointer to this drive, so the drive must outlive it, and changes to `bytes`
  // or `limit` show in later reads. It delivers a short count at the end and 0 beyond it.
  DriveReader reader() {
    return [this](std::uint64_t offset, std::size_t length, char* out) -> std::size_t {
      const std::size_t end = std::min(bytes.size(), limit);
      if (offset >= end) return 0;
      const std::size_t n = std::min<std::size_t>(length, end - offset);
      std::memcpy(out, bytes.data() + offset, n);
      return n;
    };
  }
};

// Two entries share three bytes, so the half byte belonging to the neighbour is kept. Entry 3
// starts at byte 4: the low four bits there are the top of entry 2, and the value goes in above
// them. The value must fit in 12 bits.
void set_fat12(std::string& table, std::uint64_t n, unsigned value) {
  const std::size_t at = n * 3 / 2;
  unsigned pair = static_cast<unsigned char>(table[at]) | static_cast<unsigned char>(table[at + 1]) << 8;
  pair = n % 2 == 0 ? (pair & 0xF000) | value : (pair & 0x000F) | value << 4;
  testing::put_le16(table, at, pair);
}

TEST(FreeClusters, Fat12EvenAndOddEntriesAreReadApart) {
  const std::uint64_t clusters = 10;
  MemoryDrive drive{boot_sector(volume_of(clusters, 1)) + std::string(512, '\0')};
  const FatLayout layout = *parse_boot_sector(drive.bytes);
  ASSERT_EQ(layout.type, FatType::fat12);
  std::string table(512, '\0');
  set_fat12(table, 0, 0xFF8);
  set_fat12(table, 1, 0xFFF);
  const unsigned used[] = {3, 4, 8, 11};  // odd and even, the last cluster too
  // Entry 11 set to 0x001 puts 0x10 into byte 16, which entry 10 shares. A reader that did not
  // mask entry 10 would see 0x1000 there and take a free cluster for a used one.
  for (unsigned n : used) set_fat12(table, n, n == 3 ? 0xFF0 : 0x001);
  drive.bytes.replace(512, 512, table);
  EXPECT_EQ(count_free_clusters(layout, drive.reader()), clusters - std::size(used));
}

TEST(FreeClusters, Fat32IgnoresTheTopFourBitsAndSpansChunks) {
  // More entries than one read of the table, so chunk edges are crossed.
  const std::uint64_t clusters = 300'000;
  // Two more entries than clusters, as entries 0 and 1 stand for no cluster. Here 300002 * 4 bytes
  // fill 2343 sectors and part of another, so the table gets 2344.
  const unsigned fat_sectors = static_cast<unsigned>((clusters + 2) * 4 / 512 + 1);
  MemoryDrive drive{boot_sector(volume_of(clusters, fat_sectors))};
  const FatLayout layout = *parse_boot_sector(drive.bytes);
  ASSERT_EQ(layout.type, FatType::fat32);
  std::string table(std::size_t{fat_sectors} * 512, '\0');
  std::uint64_t used = 0;
  for (std::uint64_t n = 2; n < clusters + 2; ++n) {
    // Multiples of 7 are tested first, so 77 and the like count as used and get no reserved bits.
    // That leaves 42857 used clusters and 257143 free.
    if (n % 7 == 0) {
      testing::put_le32(table, n * 4, 0x0000'0003);
      ++used;
    } else if (n % 11 == 0) {
      testing::put_le32(table, n * 4, 0xF000'0000);  // reserved bits only: free
    }
  }
  // Entries past the last cluster are not data clusters.
  testing::put_le32(table, (clusters + 2) * 4, 0);
  drive.bytes += table;
  EXPECT_EQ(count_free_clusters(layout, drive.reader()), clusters - used);
}

TEST(FreeClusters, CountsOnlyWhatTheReaderDelivers) {
  const std::uint64_t clusters = 5000;  // FAT16
  const unsigned fat_sectors = 20;
  MemoryDrive drive{boot_sector(volume_of(clusters, fat_sectors)) + std::string(fat_sectors * 512, '\0')};
  const FatLayout layout = *parse_boot_sector(drive.bytes);
  ASSERT_EQ(layout.type, FatType::fat16);
  EXPECT_EQ(count_free_clusters(layout, drive.reader()), clusters);
  // The table stops after entry 999: entries 2 to 999 are seen.
  drive.limit = 512 + 1000 * 2;
  EXPECT_EQ(count_free_clusters(layout, drive.reader()), 998u);
}

TEST(FreeClusters, NeverReadsPastTheTableForItsClusters) {
  // A table too small for its clusters: entries it does not hold are not free.
  const std::uint64_t clusters = 1000;  // FAT12 needs 1503 bytes, the table has 512
  MemoryDrive drive{boot_sector(volume_of(clusters, 1)) + std::string(4096, '\0')};
  const FatLayout layout = *parse_boot_sector(drive.bytes);
  EXPECT_EQ(fat_bytes_in_use(layout), 512u);
  // 512 bytes hold 341 whole entries, 0 to 340, which leaves 339 clusters after the first two. The
  // zeros behind the table would raise the count if they were read as entries.
  EXPECT_EQ(count_free_clusters(layout, drive.reader()), 512u * 2 / 3 - 2);
}

}  // namespace
}  // namespace torvek
