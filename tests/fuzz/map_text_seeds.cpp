// Writes the starting corpus of the map parser's fuzz target: maps as
// ddrescue's manual lays them out, one in decimal and octal, one with the
// status line of older versions, and a few that must be refused.
#include <cstdio>
#include <string>

#include "tests/fixtures/floppy_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const struct {
    const char* name;
    const char* text;
  } seeds[] = {
      {"seed-manual",
       "# Mapfile. Created by hand\n# current_pos  current_status  current_pass\n0x00120000     ?               1\n"
       "#      pos        size  status\n0x00000000  0x00117000  +\n0x00117000  0x00000200  -\n"
       "0x00117200  0x00001000  /\n0x00118200  0x00007E00  *\n0x00120000  0x00048000  ?\n"},
      {"seed-numbers", "1024 / 2 # scraping\n0 512 +\n0x200\t01000 -\n1024 0X400 ?\n"},
      {"seed-old-status", "0 -\n0 100 +\n100 28 -\n128 1000 +\n"},
      {"seed-finished", "0x773FF0000 + 1\n0x00000000 0x774000000 +\n"},
      {"seed-gap", "0 ? 1\n0 100 +\n150 100 -\n"},
      {"seed-overlap", "0 ? 1\n0 100 +\n50 100 -\n"},
      {"seed-empty", ""},
  };
  for (const auto& s : seeds) torvek::fixtures::write_file(dir + "/" + s.name, s.text);
  return 0;
}
