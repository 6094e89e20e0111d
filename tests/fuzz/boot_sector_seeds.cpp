// Writes the starting corpus of the boot-sector fuzz target: the boot
// sector and first table of each floppy format, holding a few files, and
// sector 0 of partitioned disks (an MBR, a GPT's protective MBR with the
// GPT header behind it), which the parser must turn down without harm.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fixtures/floppy_image.h"

namespace {

void put_le32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

struct Partition {
  unsigned char status, type;
  std::uint32_t first, sectors;
};

// Sector 0 of a partitioned disk: no boot code, the entries, 55 AA.
std::string master_boot_record(const std::vector<Partition>& partitions) {
  std::string sector(512, '\0');
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    const std::size_t entry = 446 + 16 * i;
    sector[entry] = static_cast<char>(partitions[i].status);
    sector[entry + 4] = static_cast<char>(partitions[i].type);
    put_le32(sector, entry + 8, partitions[i].first);
    put_le32(sector, entry + 12, partitions[i].sectors);
  }
  sector[510] = static_cast<char>(0x55);
  sector[511] = static_cast<char>(0xAA);
  return sector;
}

// The header a GPT keeps in sector 1, as far as its signature and sizes.
std::string gpt_header(std::uint64_t last_sector) {
  std::string sector(512, '\0');
  sector.replace(0, 8, "EFI PART");
  put_le32(sector, 8, 0x00010000);  // revision 1.0
  put_le32(sector, 12, 92);         // header size
  put_le32(sector, 24, 1);          // this header's sector
  put_le32(sector, 32, static_cast<std::uint32_t>(last_sector));
  put_le32(sector, 40, 34);         // first usable sector
  put_le32(sector, 72, 2);          // partition entries from sector 2
  put_le32(sector, 80, 128);        // entries
  put_le32(sector, 84, 128);        // bytes per entry
  return sector;
}

}  // namespace

int main(int argc, char** argv) {
  using torvek::fixtures::FloppySize;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const struct {
    FloppySize size;
    const char* name;
    std::size_t table_sectors;
  } formats[] = {{FloppySize::kb360, "seed-360k", 2},
                 {FloppySize::kb720, "seed-720k", 3},
                 {FloppySize::mb1_2, "seed-1200k", 7},
                 {FloppySize::mb1_44, "seed-1440k", 9}};
  const std::vector<torvek::fixtures::FixtureFile> files = {{"A.TXT", std::string(5000, 'a')},
                                                            {"B.TXT", std::string(700, 'b')}};
  for (const auto& f : formats) {
    const std::string image = torvek::fixtures::build_floppy(f.size, files);
    torvek::fixtures::write_file(dir + "/" + f.name, image.substr(0, 512 * (1 + f.table_sectors)));
  }
  // A 64 MB stick with one FAT16 partition, and a disk of two.
  torvek::fixtures::write_file(dir + "/seed-mbr-stick", master_boot_record({{0x80, 0x06, 2048, 129024}}));
  torvek::fixtures::write_file(dir + "/seed-mbr-two",
                               master_boot_record({{0x00, 0x0C, 2048, 16384}, {0x00, 0x83, 18432, 22528}}));
  torvek::fixtures::write_file(dir + "/seed-gpt",
                               master_boot_record({{0x00, 0xEE, 1, 81919}}) + gpt_header(81919));
  return 0;
}
