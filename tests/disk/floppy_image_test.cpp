// The fixture builder: images laid out as DOS formats them.
#include "tests/fixtures/floppy_image.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace torvek::fixtures {
namespace {

// The cast keeps bytes from 0x80 up positive where char is signed, and at() throws when an image
// is too short. The wider readers build on this one, low byte first: 0x55 then 0xAA reads as
// 0xAA55.
unsigned u8(const std::string& s, std::size_t at) { return static_cast<unsigned char>(s.at(at)); }
unsigned u16(const std::string& s, std::size_t at) { return u8(s, at) | u8(s, at + 1) << 8; }
unsigned u32(const std::string& s, std::size_t at) { return u16(s, at) | u16(s, at + 2) << 16; }

// The standard boot parameters of each DOS floppy format.
struct Format {
  FloppySize size;
  unsigned total_sectors, sectors_per_cluster, root_entries, sectors_per_fat, media, sectors_per_track;
};

class FloppyImageTest : public ::testing::TestWithParam<Format> {};

// `fat` is the byte offset of the table in the image. Two entries share three bytes: entry 5
// starts at byte 7 of the table and takes the upper 12 bits of the pair there, entry 4 the lower
// 12 bits of the pair at byte 6.
unsigned fat12_entry(const std::string& image, std::size_t fat, unsigned n) {
  const unsigned pair = u16(image, fat + n * 3 / 2);
  return n % 2 == 0 ? pair & 0xFFF : pair >> 4;
}

TEST_P(FloppyImageTest, BootSectorHasTheStandardParameters) {
  const Format& f = GetParam();
  const std::string image = build_floppy(f.size, {});
  ASSERT_EQ(image.size(), f.total_sectors * 512u);
  EXPECT_EQ(u16(image, 0x0B), 512u);
  EXPECT_EQ(u8(image, 0x0D), f.sectors_per_cluster);
  EXPECT_EQ(u16(image, 0x0E), 1u);
  EXPECT_EQ(u8(image, 0x10), 2u);
  EXPECT_EQ(u16(image, 0x11), f.root_entries);
  EXPECT_EQ(u16(image, 0x13), f.total_sectors);
  EXPECT_EQ(u8(image, 0x15), f.media);
  EXPECT_EQ(u16(image, 0x16), f.sectors_per_fat);
  EXPECT_EQ(u16(image, 0x18), f.sectors_per_track);
  EXPECT_EQ(u16(image, 0x1A), 2u);
  EXPECT_EQ(u16(image, 0x1FE), 0xAA55u);
  // Entry 0 repeats the media byte below four set bits: 0xFD gives 0xFFD.
  EXPECT_EQ(fat12_entry(image, 512, 0), 0xF00 | f.media);
  EXPECT_EQ(fat12_entry(image, 512, 1), 0xFFFu);
}

TEST_P(FloppyImageTest, FilesLieInConsecutiveClustersWithTheirChains) {
  const Format& f = GetParam();
  const unsigned cluster_bytes = 512 * f.sectors_per_cluster;
  // One byte over two clusters makes the first file take three, 2 to 4. The empty file takes none
  // and has 0 as its first cluster, so the third file starts at 5 and cluster 6 stays free.
  const std::vector<FixtureFile> files = {
      {"FIRST.TXT", std::string(cluster_bytes * 2 + 1, '1')},
      {"EMPTY", ""},
      {"THIRD.DA", std::string(cluster_bytes, '3')},
  };
  const std::string image = build_floppy(f.size, files);
  const std::size_t fat = 512;
  const std::size_t root = (1 + 2 * f.sectors_per_fat) * 512;
  const std::size_t data = root + f.root_entries * 32;
  const char* names[] = {"FIRST   TXT", "EMPTY      ", "THIRD   DA "};
  const unsigned first_clusters[] = {2, 0, 5};
  const unsigned cluster_counts[] = {3, 0, 1};
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::size_t entry = root + i * 32;
    EXPECT_EQ(image.substr(entry, 11), names[i]);
    EXPECT_EQ(u8(image, entry + 11), 0x20u);
    EXPECT_EQ(u16(image, entry + 26), first_clusters[i]);
    EXPECT_EQ(u32(image, entry + 28), files[i].content.size());
    std::string content;
    unsigned cluster = first_clusters[i];
    for (unsigned n = 0; n < cluster_counts[i]; ++n) {
      // Clusters are numbered from 2, so cluster 2 lies at the very start of the data area.
      content += image.substr(data + (cluster - 2) * cluster_bytes, cluster_bytes);
      const unsigned next = fat12_entry(image, fat, cluster);
      // The first file's chain must run 2, 3, 4 and then end with 0xFFF.
      EXPECT_EQ(next, n + 1 == cluster_counts[i] ? 0xFFFu : cluster + 1) << files[i].name << " cluster " << cluster;
      cluster = next;
    }
    // Whole clusters were gathered, so the text is cut to the file's size before it is compared.
    EXPECT_EQ(content.substr(0, files[i].content.size()), files[i].content);
  }
  EXPECT_EQ(u8(image, root + 3 * 32), 0u);  // the end of the directory
  EXPECT_EQ(fat12_entry(image, fat, 6), 0u);
  // Both tables are the same.
  EXPECT_EQ(image.substr(fat, f.sectors_per_fat * 512), image.substr(fat + f.sectors_per_fat * 512, f.sectors_per_fat * 512));
}

TEST_P(FloppyImageTest, DamageZeroesExactlyItsArea) {
  const Format& f = GetParam();
  const std::vector<FixtureFile> files = {{"A.TXT", std::string(3000, 'a')}};
  const std::string whole = build_floppy(f.size, files);
  const std::size_t root = (1 + 2 * f.sectors_per_fat) * 512;
  const struct {
    Damage damage;
    std::size_t from, to;
  } areas[] = {{Damage::boot_sector_zeroed, 0, 512},
               {Damage::fats_zeroed, 512, root},
               {Damage::root_directory_zeroed, root, root + f.root_entries * 32}};
  // The zeroed area is checked along with the bytes before and after it, so damage that spills
  // over either edge fails the test. Damaging a finished image must give the same bytes as
  // building it damaged.
  for (const auto& a : areas) {
    const std::string damaged = build_floppy(f.size, files, a.damage);
    EXPECT_EQ(damaged.substr(a.from, a.to - a.from), std::string(a.to - a.from, '\0'));
    EXPECT_EQ(damaged.substr(0, a.from), whole.substr(0, a.from));
    EXPECT_EQ(damaged.substr(a.to), whole.substr(a.to));
    std::string applied = whole;
    apply_damage(applied, f.size, a.damage);
    EXPECT_EQ(applied, damaged);
  }
}

TEST_P(FloppyImageTest, RefusesFilesThatDoNotFit) {
  const Format& f = GetParam();
  const unsigned data_sectors = f.total_sectors - 1 - 2 * f.sectors_per_fat - f.root_entries * 32 / 512;
  // Only whole clusters can hold data. The 360 KB format has 720 - 1 - 4 - 7 = 708 data sectors,
  // or 354 clusters and 362496 bytes; one byte more must be refused.
  const std::size_t capacity = std::size_t{data_sectors} / f.sectors_per_cluster * f.sectors_per_cluster * 512;
  EXPECT_NO_THROW(build_floppy(f.size, {{"FULL.DAT", std::string(capacity, 'f')}}));
  EXPECT_THROW(build_floppy(f.size, {{"OVER.DAT", std::string(capacity + 1, 'f')}}), std::invalid_argument);
  // Empty files use no clusters, so only the root directory can run out here: 113 files against
  // 112 entries.
  EXPECT_THROW(build_floppy(f.size, std::vector<FixtureFile>(f.root_entries + 1, {"X.TXT", ""})), std::invalid_argument);
}

// Values follow the order of the fields in Format. The 720 KB and 1.2 MB formats share media byte
// 0xF9, so that byte alone does not tell a format.
INSTANTIATE_TEST_SUITE_P(Formats, FloppyImageTest,
                         ::testing::Values(Format{FloppySize::kb360, 720, 2, 112, 2, 0xFD, 9},
                                           Format{FloppySize::kb720, 1440, 2, 112, 3, 0xF9, 9},
                                           Format{FloppySize::mb1_2, 2400, 1, 224, 7, 0xF9, 15},
                                           Format{FloppySize::mb1_44, 2880, 1, 224, 9, 0xF0, 18}));

// In turn: a base name over 8 characters, an extension over 3, no base name, and two dots.
TEST(FloppyImage, RefusesNamesThatAreNot83) {
  for (const char* name : {"TOOLONGNAME.TXT", "A.TEXT", ".TXT", "A.B.C"})
    EXPECT_THROW(build_floppy(FloppySize::kb360, {{name, ""}}), std::invalid_argument) << name;
}

TEST(FloppyImage, WriteAndReadFileRoundTripAndReportFailure) {
  testing::TempDir dir;
  std::string bytes;
  // Every byte value is written, zero and line ends among them, so text conversion or a stop at a
  // zero byte would show. The shorter write that follows must leave no tail of the 256 bytes.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  write_file(dir.file("b.bin"), bytes);
  EXPECT_EQ(read_file(dir.file("b.bin")), bytes);
  write_file(dir.file("b.bin"), "short");
  EXPECT_EQ(read_file(dir.file("b.bin")), "short");
  EXPECT_THROW(write_file(dir.file("no/such/dir"), "x"), std::runtime_error);
  EXPECT_THROW(read_file(dir.file("missing")), std::runtime_error);
}

}  // namespace
}  // namespace torvek::fixtures
