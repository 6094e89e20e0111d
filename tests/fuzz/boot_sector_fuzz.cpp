// libFuzzer target for the boot-sector parser and the free-cluster count:
// the first 512 bytes of the input are the boot sector, the rest stands in
// for the first allocation table. Any crash, sanitizer report or broken
// invariant ends the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/disk/fat.h"

namespace {

bool power_of_two(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

void check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<torvek::FatLayout> layout = torvek::parse_boot_sector(input);
  if (!layout) return 0;
  check(size >= 512);
  check(power_of_two(layout->bytes_per_sector) && layout->bytes_per_sector >= 512 && layout->bytes_per_sector <= 4096);
  check(power_of_two(layout->sectors_per_cluster) && layout->sectors_per_cluster <= 128);
  check(layout->reserved_sectors >= 1 && layout->fat_count >= 1 && layout->fat_count <= 4);
  check(layout->clusters >= 1 && layout->clusters * layout->sectors_per_cluster < layout->total_sectors);

  const std::string_view table = input.substr(512);
  const std::uint64_t base = torvek::first_fat_offset(*layout);
  const auto reader = [&](std::uint64_t offset, std::size_t length, char* out) -> std::size_t {
    const std::uint64_t at = offset - base;
    if (offset < base || at >= table.size()) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, table.size() - at));
    std::memcpy(out, table.data() + at, n);
    return n;
  };
  const std::uint64_t free = torvek::count_free_clusters(*layout, reader);
  check(free <= layout->clusters);
  check(torvek::fat_bytes_in_use(*layout) <= layout->sectors_per_fat * layout->bytes_per_sector);
  return 0;
}
