// libFuzzer target for the rescue map's parser: any text either is refused
// with a line number or gives a map that is whole and sorted, whose own
// text reads back as the same map, and over which the map's functions keep
// it whole. Any crash, sanitizer report or broken invariant ends the run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/disk/map_text.h"

namespace {

void check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const torvek::MapParse parsed = torvek::parse_map_text(text);
  if (!parsed.map) {
    check(parsed.error.rfind("line ", 0) == 0);
    return 0;
  }
  torvek::RescueMap map = *parsed.map;
  check(torvek::well_formed(map));
  const torvek::MapParse again = torvek::parse_map_text(torvek::map_text(map, {"fuzz"}));
  check(again.map && again.map->blocks == map.blocks && again.map->current_pos == map.current_pos &&
        again.map->phase == map.phase && again.map->pass == map.pass);
  const std::uint64_t end = torvek::map_size(map);
  std::uint64_t total = 0;
  for (const torvek::BlockStatus s : {torvek::BlockStatus::non_tried, torvek::BlockStatus::non_trimmed,
                                      torvek::BlockStatus::non_scraped, torvek::BlockStatus::bad_sector,
                                      torvek::BlockStatus::finished})
    total += torvek::bytes_of(map, s);
  check(total == end);
  if (end > 0) {
    // A stretch in the middle of the map set bad, then finished again.
    const torvek::Block middle{end / 3, end / 3 + 1};
    torvek::set_status(map, middle, torvek::BlockStatus::bad_sector);
    check(torvek::well_formed(map) && torvek::map_size(map) == end);
    check(torvek::status_at(map, middle.pos) == torvek::BlockStatus::bad_sector);
    torvek::set_status(map, {0, end}, torvek::BlockStatus::finished);
    check(map.blocks.size() == 1 && torvek::bytes_of(map, torvek::BlockStatus::finished) == end);
  }
  return 0;
}
