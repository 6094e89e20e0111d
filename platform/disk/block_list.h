// The blocks of a rescue map in order, kept with a gap at the place of the
// last change. The phases walk the map and change it where they read, so a
// change costs the distance from the last one, not a shift of every block
// after it: a pass over a map of a million blocks is linear in the map, not
// quadratic. Read like a vector; changed only by replace() and push_back().
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace torvek {

enum class BlockStatus : char {
  non_tried = '?',    // never read
  non_trimmed = '*',  // a large read of it failed; its edges not yet read sector by sector
  non_scraped = '/',  // trimmed: its edges are bad, the inside not yet read sector by sector
  bad_sector = '-',   // read alone and failed
  finished = '+',     // read, and in the image
};

struct Block {
  std::uint64_t pos = 0;   // bytes from the start of the source
  std::uint64_t size = 0;  // bytes
  std::uint64_t end() const { return pos + size; }
  bool operator==(const Block&) const = default;
};

struct MapBlock {
  Block block;
  BlockStatus status = BlockStatus::non_tried;
  bool operator==(const MapBlock&) const = default;
};

class BlockList {
 public:
  using value_type = MapBlock;

  template <typename List, typename Value>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = MapBlock;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;
    Iterator() = default;
    Iterator(List* list, std::size_t at) : list_(list), at_(at) {}
    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    Iterator& operator++() { ++at_; return *this; }
    Iterator operator++(int) { Iterator was = *this; ++at_; return was; }
    Iterator& operator--() { --at_; return *this; }
    Iterator& operator+=(difference_type n) { at_ = static_cast<std::size_t>(static_cast<difference_type>(at_) + n); return *this; }
    Iterator operator+(difference_type n) const { Iterator i = *this; return i += n; }
    difference_type operator-(const Iterator& o) const { return static_cast<difference_type>(at_) - static_cast<difference_type>(o.at_); }
    bool operator==(const Iterator& o) const { return at_ == o.at_; }
    std::size_t index() const { return at_; }

   private:
    List* list_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = Iterator<BlockList, MapBlock>;
  using const_iterator = Iterator<const BlockList, const MapBlock>;

  BlockList() = default;
  BlockList(std::initializer_list<MapBlock> blocks) : store_(blocks), gap_at_(blocks.size()) {}
  BlockList& operator=(std::initializer_list<MapBlock> blocks);
  BlockList& operator=(std::vector<MapBlock> blocks);

  std::size_t size() const { return store_.size() - gap_; }
  bool empty() const { return size() == 0; }
  const MapBlock& operator[](std::size_t i) const { return store_[i < gap_at_ ? i : i + gap_]; }
  MapBlock& operator[](std::size_t i) { return store_[i < gap_at_ ? i : i + gap_]; }
  const MapBlock& back() const { return (*this)[size() - 1]; }
  MapBlock& back() { return (*this)[size() - 1]; }
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size()}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void push_back(const MapBlock& block) { replace(size(), size(), &block, 1); }
  // Room for `count` blocks in all, so that a list read from a file of
  // known length grows without copies.
  void reserve(std::size_t count);
  // The blocks [first, last) give way to `count` blocks from `with`.
  void replace(std::size_t first, std::size_t last, const MapBlock* with, std::size_t count);

  // A copy as a plain vector, for code that keeps blocks apart from a map.
  operator std::vector<MapBlock>() const { return {begin(), end()}; }

  bool operator==(const BlockList& other) const;
  friend bool operator==(const BlockList& list, const std::vector<MapBlock>& blocks);

 private:
  void move_gap(std::size_t to);

  std::vector<MapBlock> store_;  // the blocks, with gap_ unused entries from gap_at_
  std::size_t gap_at_ = 0;
  std::size_t gap_ = 0;
};

}  // namespace torvek
