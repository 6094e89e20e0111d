/*
 * Exercises the functions that edit and query a rescue map, a list of blocks that each give one
 * stretch of the disk a status. One test makes thousands of pseudo-random edits and compares the
 * map, spelled out byte by byte, with a plain string. The others use small fixed maps whose blocks
 * and counts can be worked out by hand. Each test builds its own map, so none relies on another
 * having run.
 */
#include "platform/disk/rescue_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace torvek {
namespace {

// The map as one status character per byte: the independent model.
std::string bytes_of_map(const RescueMap& map) {
  // Blocks are appended in list order and their positions ignored, so a gap would not show here;
  // the caller asserts well_formed first.
  std::string out;
  for (const MapBlock& b : map.blocks) out.append(b.block.size, static_cast<char>(b.status));
  return out;
}

TEST(RescueMap, SetStatusAgreesWithAModelOfOneStatusPerByte) {
  constexpr std::uint64_t size = 200;
  const BlockStatus statuses[] = {BlockStatus::non_tried, BlockStatus::non_trimmed, BlockStatus::non_scraped,
                                  BlockStatus::bad_sector, BlockStatus::finished};
  // The fixed seed repeats the same edits on every run, so a step number in a failure can be
  // reached again.
  std::mt19937 random(7);
  RescueMap map = fresh_map(size);
  // The fill must equal the status character of a fresh map, since bytes no step has touched are
  // compared too.
  std::string model(size, '?');
  for (int step = 0; step < 5000; ++step) {
    // Positions reach 209 and lengths may be 0, so edits also start past the end, run over it or
    // are empty. At 195 with length 20 only bytes 195 to 199 may change.
    const std::uint64_t pos = random() % (size + 10);
    const std::uint64_t len = random() % 40;
    const BlockStatus status = statuses[random() % 5];
    set_status(map, {pos, len}, status);
    for (std::uint64_t i = pos; i < pos + len && i < size; ++i) model[i] = static_cast<char>(status);
    ASSERT_TRUE(well_formed(map)) << "step " << step;
    ASSERT_EQ(bytes_of_map(map), model) << "step " << step;
  }
}

TEST(RescueMap, SettingAStretchSplitsAndJoinsItsNeighbours) {
  RescueMap map = fresh_map(0x1000);
  set_status(map, {0x200, 0x200}, BlockStatus::finished);
  ASSERT_EQ(map.blocks.size(), 3u);
  EXPECT_EQ(map.blocks[1], (MapBlock{{0x200, 0x200}, BlockStatus::finished}));
  // Starts exactly where the finished block ends, so the two must join: 0x200 + 0xC00 = 0xE00
  // bytes.
  set_status(map, {0x400, 0xC00}, BlockStatus::finished);
  ASSERT_EQ(map.blocks.size(), 2u);
  EXPECT_EQ(map.blocks[1], (MapBlock{{0x200, 0xE00}, BlockStatus::finished}));
  set_status(map, {0, 0x200}, BlockStatus::finished);
  ASSERT_EQ(map.blocks.size(), 1u);
  EXPECT_EQ(map_size(map), 0x1000u);
}

TEST(RescueMap, NextAndPreviousStretchesAreClippedToTheirLimits) {
  RescueMap map = fresh_map(1000);
  set_status(map, {100, 100}, BlockStatus::bad_sector);
  set_status(map, {500, 100}, BlockStatus::bad_sector);
  EXPECT_EQ(next_of(map, BlockStatus::bad_sector, 0, 1000), (Block{100, 100}));
  EXPECT_EQ(next_of(map, BlockStatus::bad_sector, 150, 1000), (Block{150, 50}));
  EXPECT_EQ(next_of(map, BlockStatus::bad_sector, 200, 1000), (Block{500, 100}));
  EXPECT_EQ(next_of(map, BlockStatus::bad_sector, 200, 550), (Block{500, 50}));
  EXPECT_FALSE(next_of(map, BlockStatus::bad_sector, 600, 1000));
  // The limit is exclusive: a block starting at 500 lies outside a search that ends at 500.
  EXPECT_FALSE(next_of(map, BlockStatus::bad_sector, 200, 500));
  // The backward search takes its upper end first, then its lower limit.
  EXPECT_EQ(previous_of(map, BlockStatus::bad_sector, 1000, 0), (Block{500, 100}));
  EXPECT_EQ(previous_of(map, BlockStatus::bad_sector, 550, 0), (Block{500, 50}));
  EXPECT_EQ(previous_of(map, BlockStatus::bad_sector, 500, 0), (Block{100, 100}));
  EXPECT_EQ(previous_of(map, BlockStatus::bad_sector, 500, 150), (Block{150, 50}));
  EXPECT_FALSE(previous_of(map, BlockStatus::bad_sector, 100, 0));
  EXPECT_FALSE(previous_of(map, BlockStatus::bad_sector, 1000, 600));
}

TEST(RescueMap, CountsBytesAndBadAreas) {
  RescueMap map = fresh_map(1000);
  set_status(map, {0, 100}, BlockStatus::finished);
  set_status(map, {100, 10}, BlockStatus::bad_sector);
  set_status(map, {110, 20}, BlockStatus::non_scraped);  // one area with the bad sector beside it
  set_status(map, {130, 70}, BlockStatus::finished);
  set_status(map, {300, 5}, BlockStatus::non_trimmed);
  EXPECT_EQ(bytes_of(map, BlockStatus::finished), 170u);
  // The last two arguments are begin and end, not a length: 50 bytes from 50 to 99 plus 20 from
  // 130 to 149.
  EXPECT_EQ(bytes_of(map, BlockStatus::finished, 50, 150), 70u);
  EXPECT_EQ(bytes_of(map, BlockStatus::non_tried), 795u);
  EXPECT_EQ(bad_areas(map), 2u);
  EXPECT_EQ(status_at(map, 105), BlockStatus::bad_sector);
  EXPECT_FALSE(status_at(map, 1000));
}

TEST(RescueMap, WellFormedRefusesGapsEmptyBlocksAndEqualNeighbours) {
  RescueMap map;
  map.blocks = {{{0, 10}, BlockStatus::finished}, {{10, 5}, BlockStatus::bad_sector}};
  EXPECT_TRUE(well_formed(map));
  // Byte 10 now belongs to no block.
  map.blocks[1].block.pos = 11;
  EXPECT_FALSE(well_formed(map));
  map.blocks[1] = {{10, 0}, BlockStatus::bad_sector};
  EXPECT_FALSE(well_formed(map));
  map.blocks[1] = {{10, 5}, BlockStatus::finished};
  EXPECT_FALSE(well_formed(map));
}

}  // namespace
}  // namespace torvek
