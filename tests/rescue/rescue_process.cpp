/*
 * Runs the torvek binary for the rescue tests and judges what it leaves behind. A test starts a
 * RescueProcess, waits for its status, then reads the map back and compares its bad sectors and
 * finished bytes with the disk it made.
 */
#include "tests/rescue/rescue_process.h"


#include <gtest/gtest.h>

#include "platform/disk/map_text.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"

namespace torvek::testing {

namespace {

std::vector<std::string> with_form(std::vector<std::string> args, const std::string& form) {
  args.insert(args.begin(), form);
  return args;
}

}  // namespace

// The form goes in front of the other arguments, as the program's first.
RescueProcess::RescueProcess(const TempDir& dir, std::vector<std::string> args, const std::string& form)
    : process_(TORVEK_BINARY, with_form(std::move(args), form), dir.path()) {}

int run_rescue(const TempDir& dir, const std::vector<std::string>& args) {
  RescueProcess p(dir, args);
  const int status = p.status();
  if (status != 0) ADD_FAILURE() << "torvek rescue said: " << p.err_text();
  return status;
}

RescueMap read_map(const std::string& path) {
  const MapParse parsed = parse_map_text(fixtures::read_file(path));
  // This expectation does not end the function, so the return below keeps an unparsed map from
  // being dereferenced.
  EXPECT_TRUE(parsed.map) << path << ": " << parsed.error;
  if (!parsed.map) return {};
  EXPECT_TRUE(well_formed(*parsed.map));
  return *parsed.map;
}

// Sectors touched in part count whole: a block at 1536 of 600 bytes ends at 2136 and gives sectors
// 3 and 4.
std::set<std::uint64_t> bad_sectors_of(const RescueMap& map) {
  std::set<std::uint64_t> out;
  for (const MapBlock& b : map.blocks)
    if (b.status == BlockStatus::bad_sector)
      for (std::uint64_t s = b.block.pos / 512; s < (b.block.end() + 511) / 512; ++s) out.insert(s);
  return out;
}

bool finished_bytes_match(const RescueMap& map, const std::string& source, const std::string& image) {
  // Checked first because compare throws when a position lies past the string's end.
  if (image.size() < map_size(map)) return false;
  for (const MapBlock& b : map.blocks)
    if (b.status == BlockStatus::finished && source.compare(b.block.pos, b.block.size, image, b.block.pos, b.block.size) != 0)
      return false;
  return true;
}

// The last sector is included; a first above last gives an empty set.
std::set<std::uint64_t> sector_run(std::uint64_t first, std::uint64_t last) {
  std::set<std::uint64_t> s;
  for (std::uint64_t i = first; i <= last; ++i) s.insert(i);
  return s;
}

// The same seed gives the same bytes, and a shorter disk is a prefix of a longer one.
std::string disk_bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

}  // namespace torvek::testing
