/*
 * Keeps a rescue's state as a sorted list of blocks that starts at byte 0, has no gaps and never
 * has two neighbours of one status. Lookups find their first block by binary search and walk on
 * from there, clipping what they return to the range asked for. set_status splits and joins blocks
 * so that the list keeps this form, and well_formed tests for it. The searches rely on that form
 * and do not check it.
 */
#include "platform/disk/rescue_map.h"

#include <algorithm>

namespace torvek {

namespace {

using Blocks = BlockList;

// The index of the block that holds byte `pos`; blocks.size() past the end.
std::size_t index_at(const Blocks& blocks, std::uint64_t pos) {
  // Finds the first block that starts after `pos`; the one before it is the candidate. With blocks
  // starting at 0, 100 and 300, byte 150 ends with lo at 2, so block 1 is the answer.
  std::size_t lo = 0, hi = blocks.size();  // the answer is below hi
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (blocks[mid].block.pos <= pos)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return blocks.size();
  return pos < blocks[lo - 1].block.end() ? lo - 1 : blocks.size();
}

bool failed(BlockStatus s) {
  return s == BlockStatus::non_trimmed || s == BlockStatus::non_scraped || s == BlockStatus::bad_sector;
}

}  // namespace

// The same five characters stand for phases in rescue_phase_of, so the caller must know which
// field it is reading.
std::optional<BlockStatus> block_status_of(char c) {
  switch (c) {
    case '?': return BlockStatus::non_tried;
    case '*': return BlockStatus::non_trimmed;
    case '/': return BlockStatus::non_scraped;
    case '-': return BlockStatus::bad_sector;
    case '+': return BlockStatus::finished;
    default: return std::nullopt;
  }
}

std::optional<RescuePhase> rescue_phase_of(char c) {
  switch (c) {
    case '?': return RescuePhase::copying;
    case '*': return RescuePhase::trimming;
    case '/': return RescuePhase::scraping;
    case '-': return RescuePhase::retrying;
    case '+': return RescuePhase::finished;
    default: return std::nullopt;
  }
}

RescueMap fresh_map(std::uint64_t size) {
  RescueMap map;
  // A size of 0 gives an empty list, since a block of no bytes would not be well formed.
  if (size > 0) map.blocks.push_back({{0, size}, BlockStatus::non_tried});
  return map;
}

std::uint64_t map_size(const RescueMap& map) { return map.blocks.empty() ? 0 : map.blocks.back().block.end(); }

// Bytes past the map's end are ignored, so the map never grows. Marking 40 to 60 finished in one
// untried block of 100 bytes leaves three blocks: 0 to 40, 40 to 60 and 60 to 100.
void set_status(RescueMap& map, Block block, BlockStatus status) {
  Blocks& blocks = map.blocks;
  const std::uint64_t end = std::min(block.end(), map_size(map));
  // Also catches an empty map and an empty block, for which `end - 1` below would be no byte of
  // the range.
  if (block.pos >= end) return;
  std::size_t first = index_at(blocks, block.pos);
  std::size_t last = index_at(blocks, end - 1) + 1;
  // At most three pieces take the place of the blocks touched: what is
  // left of the first, the block, what is left of the last; each joins a
  // neighbour of its status.
  MapBlock pieces[3];
  std::size_t count = 0;
  // Head and tail are the same block when the range lies inside one; both leftovers then come from
  // it.
  const MapBlock head = blocks[first], tail = blocks[last - 1];
  if (head.block.pos < block.pos) pieces[count++] = {{head.block.pos, block.pos - head.block.pos}, head.status};
  pieces[count++] = {{block.pos, end - block.pos}, status};
  if (end < tail.block.end()) pieces[count++] = {{end, tail.block.end() - end}, tail.status};
  // Pieces of equal status join first: setting a block's own status on its middle turns three
  // pieces back into one.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (kept > 0 && pieces[kept - 1].status == pieces[i].status)
      pieces[kept - 1].block.size += pieces[i].block.size;
    else
      pieces[kept++] = pieces[i];
  }
  count = kept;
  // A join to the left happens only when the range starts on a block's edge; otherwise the first
  // piece is the head's leftover, whose status already differs from that neighbour. Moving `first`
  // back makes the replacement swallow the neighbour too.
  if (first > 0 && blocks[first - 1].status == pieces[0].status) {
    --first;
    pieces[0].block = {blocks[first].block.pos, blocks[first].block.size + pieces[0].block.size};
  }
  // When one piece is left, it may already have grown to the left and now takes in the right
  // neighbour as well.
  if (last < blocks.size() && blocks[last].status == pieces[count - 1].status) {
    pieces[count - 1].block.size += blocks[last].block.size;
    ++last;
  }
  blocks.replace(first, last, pieces, count);
}

std::optional<BlockStatus> status_at(const RescueMap& map, std::uint64_t pos) {
  const std::size_t at = index_at(map.blocks, pos);
  if (at == map.blocks.size()) return std::nullopt;
  return map.blocks[at].status;
}

// The result is cut to the range: a block from 0 to 100 searched from 30 with limit 80 gives
// position 30, size 50.
std::optional<Block> next_of(const RescueMap& map, BlockStatus status, std::uint64_t from, std::uint64_t limit) {
  std::size_t at = index_at(map.blocks, from);
  if (at == map.blocks.size()) return std::nullopt;
  for (; at < map.blocks.size() && map.blocks[at].block.pos < limit; ++at) {
    const MapBlock& b = map.blocks[at];
    if (b.status != status) continue;
    const std::uint64_t pos = std::max(b.block.pos, from);
    const std::uint64_t end = std::min(b.block.end(), limit);
    if (pos < end) return Block{pos, end - pos};
  }
  return std::nullopt;
}

std::optional<Block> previous_of(const RescueMap& map, BlockStatus status, std::uint64_t before, std::uint64_t floor) {
  // `before` is exclusive, so 0 leaves nothing to search, and subtracting 1 from it would wrap.
  if (before == 0 || map.blocks.empty()) return std::nullopt;
  std::size_t at = index_at(map.blocks, std::min(before, map_size(map)) - 1);
  if (at == map.blocks.size()) return std::nullopt;
  for (;; --at) {
    const MapBlock& b = map.blocks[at];
    if (b.block.end() <= floor) return std::nullopt;
    if (b.status == status) {
      const std::uint64_t pos = std::max(b.block.pos, floor);
      const std::uint64_t end = std::min(b.block.end(), before);
      if (pos < end) return Block{pos, end - pos};
    }
    // The index is unsigned, so the walk must stop here before it is decremented below 0.
    if (at == 0) return std::nullopt;
  }
}

std::optional<std::uint64_t> first_not_finished(const RescueMap& map, std::uint64_t from, std::uint64_t to) {
  if (from >= to) return std::nullopt;
  std::size_t at = index_at(map.blocks, from);
  if (at == map.blocks.size()) return from;  // past the map: nothing there was rescued
  for (; at < map.blocks.size() && map.blocks[at].block.pos < to; ++at)
    if (map.blocks[at].status != BlockStatus::finished) return std::max(map.blocks[at].block.pos, from);
  // The part of the range past the map counts as not finished. With 100 finished bytes, asking
  // from 20 to 150 gives 100.
  if (map_size(map) < to) return std::max(map_size(map), from);
  return std::nullopt;
}

std::uint64_t bytes_of(const RescueMap& map, BlockStatus status, std::uint64_t from, std::uint64_t to) {
  std::uint64_t total = 0;
  for (std::size_t at = from < map_size(map) ? index_at(map.blocks, from) : map.blocks.size();
       at < map.blocks.size() && map.blocks[at].block.pos < to; ++at) {
    const MapBlock& b = map.blocks[at];
    if (b.status != status) continue;
    const std::uint64_t pos = std::max(b.block.pos, from);
    const std::uint64_t end = std::min(b.block.end(), to);
    if (pos < end) total += end - pos;
  }
  return total;
}

std::uint64_t bytes_of(const RescueMap& map, BlockStatus status) {
  std::uint64_t total = 0;
  for (const MapBlock& b : map.blocks)
    if (b.status == status) total += b.block.size;
  return total;
}

// Failed blocks that touch count as one area even if their statuses differ: non_trimmed,
// bad_sector, finished, bad_sector makes two.
std::uint64_t bad_areas(const RescueMap& map) {
  std::uint64_t areas = 0;
  bool in_area = false;
  for (const MapBlock& b : map.blocks) {
    const bool bad = failed(b.status);
    if (bad && !in_area) ++areas;
    in_area = bad;
  }
  return areas;
}

bool well_formed(const RescueMap& map) {
  std::uint64_t expected = 0;
  for (std::size_t i = 0; i < map.blocks.size(); ++i) {
    const MapBlock& b = map.blocks[i];
    if (b.block.pos != expected || b.block.size == 0) return false;
    if (i > 0 && map.blocks[i - 1].status == b.status) return false;
    // An end below its start means position plus size ran over 64 bits.
    if (b.block.end() < b.block.pos) return false;
    expected = b.block.end();
  }
  return true;
}

}  // namespace torvek
