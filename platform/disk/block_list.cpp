/*
 * Keeps the blocks in one vector with a movable gap of unused slots, so that edits close to each
 * other move few blocks. Blocks before gap_at_ sit at their own index, later ones gap_ slots
 * further on; replace brings the gap to the edit and fills it.
 */
#include "platform/disk/block_list.h"

#include <algorithm>

namespace torvek {

BlockList& BlockList::operator=(std::initializer_list<MapBlock> blocks) {
  store_.assign(blocks);
  gap_at_ = store_.size();
  gap_ = 0;
  return *this;
}

BlockList& BlockList::operator=(std::vector<MapBlock> blocks) {
  store_ = std::move(blocks);
  gap_at_ = store_.size();
  gap_ = 0;
  return *this;
}

void BlockList::reserve(std::size_t count) {
  if (count <= store_.size()) return;
  // With the gap at the end, the slots that resize adds simply lengthen it.
  move_gap(size());
  gap_ += count - store_.size();
  store_.resize(count);
}

void BlockList::move_gap(std::size_t to) {
  const auto at = [this](std::size_t i) { return store_.begin() + static_cast<std::ptrdiff_t>(i); };
  // With a gap of 3 at 5, moving to 2 shifts slots 2 to 4 into 5 to 7; the ranges may overlap,
  // hence the backward move.
  if (to < gap_at_)
    std::move_backward(at(to), at(gap_at_), at(gap_at_ + gap_));
  else if (to > gap_at_)
    std::move(at(gap_at_ + gap_), at(to + gap_), at(gap_at_));
  gap_at_ = to;
}

// Widening the gap over first to last drops those blocks. `with` must point outside this list,
// whose blocks move before it is read.
void BlockList::replace(std::size_t first, std::size_t last, const MapBlock* with, std::size_t count) {
  move_gap(last);
  gap_at_ = first;
  gap_ += last - first;
  if (gap_ < count) {
    // A new gap of a third of the list: growth costs each block a constant.
    const std::size_t blocks = size();
    const std::size_t gap = count + blocks / 3 + 16;
    std::vector<MapBlock> grown(blocks + gap);
    const auto old = [this](std::size_t i) { return store_.begin() + static_cast<std::ptrdiff_t>(i); };
    std::copy(old(0), old(gap_at_), grown.begin());
    std::copy(old(gap_at_ + gap_), store_.end(), grown.begin() + static_cast<std::ptrdiff_t>(gap_at_ + gap));
    store_.swap(grown);
    gap_ = gap;
  }
  std::copy(with, with + count, store_.begin() + static_cast<std::ptrdiff_t>(gap_at_));
  gap_at_ += count;
  gap_ -= count;
}

bool BlockList::operator==(const BlockList& other) const {
  return size() == other.size() && std::equal(begin(), end(), other.begin());
}

bool operator==(const BlockList& list, const std::vector<MapBlock>& blocks) {
  return list.size() == blocks.size() && std::equal(list.begin(), list.end(), blocks.begin());
}

}  // namespace torvek
