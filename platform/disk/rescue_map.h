// The state of a rescue: which bytes of the source are finished, not yet
// tried, failed and waiting to be trimmed or scraped, or bad. A map is a
// sorted list of blocks that covers the source from byte 0 to its size,
// without gaps or overlaps, neighbours never of one status. The status of a
// block is the character a ddrescue mapfile gives it, so the map's text is
// the list itself.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/disk/block_list.h"

namespace torvek {

// What the rescue is doing, as the map's status line names it.
enum class RescuePhase : char {
  copying = '?',
  trimming = '*',
  scraping = '/',
  retrying = '-',
  finished = '+',
};

struct RescueMap {
  std::uint64_t current_pos = 0;  // where the read is, as the status line says
  RescuePhase phase = RescuePhase::copying;
  int pass = 1;                   // of the phase, from 1
  BlockList blocks;
};

std::optional<BlockStatus> block_status_of(char c);
std::optional<RescuePhase> rescue_phase_of(char c);

// A map of `size` bytes, none of them tried.
RescueMap fresh_map(std::uint64_t size);

// The size the map covers: the end of its last block.
std::uint64_t map_size(const RescueMap& map);

// Gives `block` (clipped to the map) the status, splitting and joining
// neighbours so the list stays sorted, whole and without equal neighbours.
void set_status(RescueMap& map, Block block, BlockStatus status);

// The status of the byte at `pos`; none past the map's end.
std::optional<BlockStatus> status_at(const RescueMap& map, std::uint64_t pos);

// The first stretch of `status` that ends after `from`, clipped to begin
// no earlier than `from` and to end no later than `limit`.
std::optional<Block> next_of(const RescueMap& map, BlockStatus status, std::uint64_t from, std::uint64_t limit);

// The last stretch of `status` that begins before `before`, clipped to end
// no later than `before` and to begin no earlier than `floor`.
std::optional<Block> previous_of(const RescueMap& map, BlockStatus status, std::uint64_t before, std::uint64_t floor);

// The first byte in [from, to) that is not finished; none when all are.
std::optional<std::uint64_t> first_not_finished(const RescueMap& map, std::uint64_t from, std::uint64_t to);

// Bytes of `status` inside [from, to).
std::uint64_t bytes_of(const RescueMap& map, BlockStatus status, std::uint64_t from, std::uint64_t to);
std::uint64_t bytes_of(const RescueMap& map, BlockStatus status);

// Stretches of failed bytes (not trimmed, not scraped or bad, side by side
// counting as one): the bad areas a person is told of.
std::uint64_t bad_areas(const RescueMap& map);

// True when the list is sorted, starts at 0, has no gaps, no empty blocks
// and no equal neighbours.
bool well_formed(const RescueMap& map);

}  // namespace torvek
