/*
 * Pins down how rescue map text turns into a list of blocks and back. Most tests hand a literal
 * text to parse_map_text and compare the position, phase, pass and blocks it yields, or the exact
 * error when it yields no map. One test goes the other way, building a map with fresh_map and
 * set_status, writing it with map_text and parsing the result. The last feeds MapTextParser by
 * pieces and holds it to the answer of the one-call parse.
 */
#include "platform/disk/map_text.h"

#include <gtest/gtest.h>

namespace torvek {
namespace {

// EXPECT_TRUE records a failure but does not stop, so a refused text gives an empty list here
// instead of a read through an empty map. The caller's comparison still runs.
std::vector<MapBlock> blocks(const MapParse& parsed) {
  EXPECT_TRUE(parsed.map) << parsed.error;
  return parsed.map ? parsed.map->blocks : std::vector<MapBlock>{};
}

// Written by hand as the mapfile chapter of ddrescue's manual lays one out.
TEST(MapText, ReadsAMapWrittenAsTheManualDescribesIt) {
  const MapParse parsed = parse_map_text(
      "# Mapfile. Created by hand\n"
      "# current_pos  current_status  current_pass\n"
      "0x00120000     ?               1\n"
      "#      pos        size  status\n"
      "0x00000000  0x00117000  +\n"
      "0x00117000  0x00000200  -\n"
      "0x00117200  0x00001000  /\n"
      "0x00118200  0x00007E00  *\n"
      "0x00120000  0x00048000  ?\n");
  ASSERT_TRUE(parsed.map) << parsed.error;
  EXPECT_EQ(parsed.map->current_pos, 0x120000u);
  EXPECT_EQ(parsed.map->phase, RescuePhase::copying);
  EXPECT_EQ(parsed.map->pass, 1);
  // The blocks adjoin exactly: 0x117000 + 0x200 = 0x117200, + 0x1000 = 0x118200, + 0x7E00 =
  // 0x120000. A changed size must move the positions after it, or the text is refused for a gap or
  // an overlap.
  const std::vector<MapBlock> expected = {{{0, 0x117000}, BlockStatus::finished},
                                          {{0x117000, 0x200}, BlockStatus::bad_sector},
                                          {{0x117200, 0x1000}, BlockStatus::non_scraped},
                                          {{0x118200, 0x7E00}, BlockStatus::non_trimmed},
                                          {{0x120000, 0x48000}, BlockStatus::non_tried}};
  EXPECT_EQ(parsed.map->blocks, expected);
}

// A leading 0 makes a number octal, so 01000 is 512 and the second block ends at 1024, where the
// third starts.
TEST(MapText, TakesDecimalHexAndOctalNumbersAndCommentsAfterWhiteSpace) {
  const MapParse parsed = parse_map_text(
      "  # an indented comment\n"
      "1024 / 2   # scraping, pass 2\n"
      "0 512 +\n"
      "0x200\t01000 -  # 512 bytes in octal\n"
      "1024 0X400 ?\n");
  ASSERT_TRUE(parsed.map) << parsed.error;
  EXPECT_EQ(parsed.map->phase, RescuePhase::scraping);
  EXPECT_EQ(parsed.map->pass, 2);
  const std::vector<MapBlock> expected = {{{0, 512}, BlockStatus::finished},
                                          {{512, 512}, BlockStatus::bad_sector},
                                          {{1024, 1024}, BlockStatus::non_tried}};
  EXPECT_EQ(blocks(parsed), expected);
}

// The same '-' means retrying in the status line and bad_sector in a block line; the first line
// that is no comment decides the phase.
TEST(MapText, AStatusLineWithoutPassIsPassOne) {
  const MapParse parsed = parse_map_text("0 -\n0 100 +\n");
  ASSERT_TRUE(parsed.map) << parsed.error;
  EXPECT_EQ(parsed.map->phase, RescuePhase::retrying);
  EXPECT_EQ(parsed.map->pass, 1);
}

// The empty block at 100 must not keep its neighbours apart: 0 to 100 and 100 to 300 are both
// finished and become one block of 300.
TEST(MapText, EqualNeighboursAreJoinedAndEmptyBlocksDropped) {
  const std::vector<MapBlock> expected = {{{0, 300}, BlockStatus::finished}, {{300, 50}, BlockStatus::bad_sector}};
  EXPECT_EQ(blocks(parse_map_text("0 + 1\n0 100 +\n100 0 -\n100 200 +\n300 50 -\n")), expected);
}

// Only a gap before the first block is filled in; a gap between two blocks is an error, as the
// refusal cases show.
TEST(MapText, AListThatStartsPastZeroIsNotTriedBeforeIt) {
  const std::vector<MapBlock> expected = {{{0, 0x1000}, BlockStatus::non_tried}, {{0x1000, 0x10}, BlockStatus::finished}};
  EXPECT_EQ(blocks(parse_map_text("0 ?\n0x1000 0x10 +\n")), expected);
}

TEST(MapText, AnEmptyOrCommentOnlyTextIsAMapOfNoBlocks) {
  for (const char* text : {"", "\n\n", "# nothing yet\n"}) {
    const MapParse parsed = parse_map_text(text);
    ASSERT_TRUE(parsed.map) << text;
    EXPECT_TRUE(parsed.map->blocks.empty());
  }
}

// Line numbers count from 1 and include the status line. 09 fails because 9 is no octal digit,
// 0x10000000000000000 is 2^64 and does not fit 64 bits, and 0xFFFFFFFFFFFFFFF0 + 0x20 has an end
// beyond 2^64 though each number fits.
TEST(MapText, RefusesWhatTheFormatDoesNotAllowWithTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"0 ? 1\n0 100 +\n50 100 -\n", "line 3: a block that overlaps the one before"},
      {"0 ? 1\n0 100 +\n150 100 -\n", "line 3: a gap before this block"},
      {"0 ? 1\n0 100 x\n", "line 2: no status character: 'x'"},
      {"0 ? 1\n0 100\n", "line 2: a block has position, size and status"},
      {"0 F 1\n", "line 1: no phase character: 'F'"},
      {"0 ? 0\n", "line 1: no pass number: '0'"},
      {"0x ? 1\n", "line 1: no position: '0x'"},
      {"0 ? 1\n0 09 +\n", "line 2: a position or size that is no number"},
      {"0 ? 1\n0 0x10000000000000000 +\n", "line 2: a position or size that is no number"},
      {"0 ? 1\n0xFFFFFFFFFFFFFFF0 0x20 +\n", "line 2: a block past the largest size"},
      {"0 ? 1\n0 10 ++\n", "line 2: no status character: '++'"},
  };
  for (const auto& c : cases) {
    const MapParse parsed = parse_map_text(c.text);
    EXPECT_FALSE(parsed.map) << c.text;
    EXPECT_EQ(parsed.error, c.error) << c.text;
  }
}

TEST(MapText, OurTextReadsBackAsTheSameMap) {
  RescueMap map = fresh_map(0x123456789);
  // 0x12000 to 0x20000 is left as fresh_map made it, so the written text must also carry a stretch
  // that no set_status call touched.
  set_status(map, {0, 0x10000}, BlockStatus::finished);
  set_status(map, {0x10000, 0x200}, BlockStatus::bad_sector);
  set_status(map, {0x10200, 0x1E00}, BlockStatus::non_scraped);
  set_status(map, {0x20000, 0x10000}, BlockStatus::non_trimmed);
  map.current_pos = 0x20000;
  map.phase = RescuePhase::trimming;
  map.pass = 1;
  const std::string text = map_text(map, {"Mapfile. Created by torvek", "Command line: torvek rescue a b"});
  EXPECT_EQ(text.rfind("# Mapfile. Created by torvek\n", 0), 0u);
  // The newline in front ties the match to the start of a line. Here '*' stands for the trimming
  // phase, not for a block's status.
  EXPECT_NE(text.find("\n0x00020000     *               1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n0x00010000  0x00000200  -\n"), std::string::npos) << text;
  const MapParse back = parse_map_text(text);
  ASSERT_TRUE(back.map) << back.error;
  EXPECT_EQ(back.map->blocks, map.blocks);
  EXPECT_EQ(back.map->current_pos, map.current_pos);
  EXPECT_EQ(back.map->phase, map.phase);
}

}  // namespace
}  // namespace torvek

namespace torvek {
namespace {

// A map read in pieces as a file is read: whatever the pieces' size, the
// same map as the whole text gives, and its comment lines kept apart.
TEST(MapText, FedInPiecesOfAnySizeItReadsAsTheWholeText) {
  const std::string text =
      "# Mapfile. Created by hand\n"
      "# Source: size 4096\n"
      "0x00000200     *               2\n"
      "0x00000000  0x00000200  +   # a comment after a block\n"
      "0x00000200  0x00000400  *\n"
      "   # an indented comment\n"
      "0x00000600  0x00000A00  ?";  // no line end at the end
  const MapParse whole = parse_map_text(text);
  ASSERT_TRUE(whole.map) << whole.error;
  // Size 1 splits every number and comment, and the last size feeds the whole text at once; substr
  // cuts the final piece short where it would run over.
  for (std::size_t size = 1; size <= text.size(); ++size) {
    MapTextParser parser;
    for (std::size_t at = 0; at < text.size(); at += size)
      ASSERT_TRUE(parser.feed(std::string_view(text).substr(at, size))) << size;
    // The last block has no line end, so feed alone cannot know it is complete; finish has to take
    // it in.
    const MapParse pieces = parser.finish();
    ASSERT_TRUE(pieces.map) << size << ": " << pieces.error;
    EXPECT_EQ(pieces.map->blocks, whole.map->blocks) << size;
    EXPECT_EQ(pieces.map->pass, 2) << size;
    // Only whole-line comments are kept, with their indentation; the one after a block is dropped.
    EXPECT_EQ(parser.comments(), "# Mapfile. Created by hand\n# Source: size 4096\n   # an indented comment\n") << size;
  }
}

}  // namespace
}  // namespace torvek
