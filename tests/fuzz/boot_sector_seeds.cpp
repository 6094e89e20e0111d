// Writes the starting corpus of the boot-sector fuzz target: the boot
// sector and first table of each floppy format, holding a few files.
#include <cstdio>
#include <string>

#include "tests/fixtures/floppy_image.h"

int main(int argc, char** argv) {
  using torvek::fixtures::FloppySize;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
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
    torvek::fixtures::write_file(std::string(argv[1]) + "/" + f.name, image.substr(0, 512 * (1 + f.table_sectors)));
  }
  return 0;
}
