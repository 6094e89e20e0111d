// The phrase compared with a sector as the search compares them.
#include <gtest/gtest.h>

#include <string>

#include "browser/phrase_scan.h"

namespace torvek {
namespace {

// `text` at `offset` in a sector of dots.
std::string sector_with(const std::string& text, std::size_t offset) {
  std::string s(512, '.');
  // A text that runs past the end would lengthen the string, as replace() takes out no more than
  // is there; the cut below keeps it to one sector.
  s.replace(offset, text.size(), text);
  return s.substr(0, 512);
}

struct ScanCase {
  const char* name;
  std::string phrase;
  std::string sector;
  bool found;
};

// Lets GoogleTest print a failing case by name in place of its raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, FindsThePhraseWithLettersFoldedOnly) {
  const ScanCase& c = GetParam();
  ASSERT_EQ(c.sector.size(), 512u);
  // One object serves the three calls below, so state kept from one sector to the next would show.
  PhraseScan scan(c.phrase);
  EXPECT_EQ(scan.found_in(c.sector), c.found);
  // Then a sector without it, and the first again: nothing of the sector
  // before stays behind.
  if (!c.phrase.empty()) {
    // An empty phrase would be found here too; no other phrase in the cases occurs in a row of
    // dots.
    EXPECT_FALSE(scan.found_in(std::string(512, '.')));
  }
  EXPECT_EQ(scan.found_in(c.sector), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Scan,
    ::testing::Values(
        ScanCase{"AtTheStart", "LETTER", sector_with("LETTER", 0), true},
        ScanCase{"EndingAtTheLastByte", "LETTER", sector_with("LETTER", 506), true},
        ScanCase{"CutByTheSectorEnd", "LETTER", sector_with("LETTE", 507), false},
        ScanCase{"LowerCaseOnTheDisk", "LETTER", sector_with("lEtTeR", 100), true},
        ScanCase{"LowerCaseTyped", "letter", sector_with("LETTER", 100), true},
        ScanCase{"FirstAndLastInPlaceButNotBetween", "LETTER", sector_with("LETTUR", 100), false},
        ScanCase{"ManyFalseStartsBeforeIt", "QUANTUM FLUX",
                 sector_with("QUANTUM FLUQ QUANTUMFLUX QUANTUM  FLUX QUANTUM FLUX", 3), true},
        ScanCase{"OneLetter", "q", sector_with("Q", 511), true},
        ScanCase{"EmptyPhraseIsInEverySector", "", std::string(512, '.'), true},
        ScanCase{"HighBytesAreNotFolded", "CAF\xC9", sector_with("caf\xE9", 40), false},
        ScanCase{"HighBytesMatchThemselves", "caf\xE9", sector_with("CAF\xE9", 40), true},
        ScanCase{"BackquoteIsNoAt", "@", sector_with("`", 9), false},
        ScanCase{"BraceIsNoBracket", "[", sector_with("{", 9), false},
        ScanCase{"BlanksMatchTheUnreadFill", "   ", std::string(511, ' ') + '\0', true},
        ScanCase{"ThirtyBytesTyped", std::string(29, 'x') + "y", sector_with(std::string(29, 'X') + "Y", 482), true},
        ScanCase{"LongerThanAnyTypedPhrase", std::string(99, 'k') + "!", sector_with(std::string(99, 'K') + "!", 300),
                 true},
        ScanCase{"LongPhraseEndingAtTheLastByte", "z" + std::string(98, 'k') + "!",
                 sector_with("Z" + std::string(98, 'K') + "!", 412), true},
        ScanCase{"LongPhraseCutByTheSectorEnd", "z" + std::string(98, 'k') + "!",
                 sector_with("Z" + std::string(98, 'K'), 413), false},
        ScanCase{"LastLetterInEitherCase", "abC", sector_with("ABc", 7), true},
        // The first test of each start is of the phrase's two rarest bytes.
        ScanCase{"RarestTwoInPlaceButNotBetween", "QUIZ", sector_with("QUAZ", 100), false},
        ScanCase{"RarestByteFirstAtTheStart", "Xenon", sector_with("xENON", 0), true},
        ScanCase{"RarestByteLastAtTheEnd", "tax", sector_with("TAX", 509), true},
        ScanCase{"RarestByteTwiceOtherBytesWrong", "jazz", sector_with("JAZZ", 200).replace(201, 1, "e"), false},
        ScanCase{"OneByteAtTheEnd", "\xFE", sector_with("\xFE", 511), true},
        ScanCase{"OneByteAbsent", "z", std::string(512, 'Y'), false},
        // Eight bytes are folded at a time where the phrase has eight.
        ScanCase{"HighBytesAreNotFoldedInALongPhrase", "CAF\xC9 AU LAIT", sector_with("caf\xE9 au lait", 40), false},
        ScanCase{"HighBytesOfLowerLettersMatchThemselves", "\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xFA",
                 sector_with("\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xFA", 77), true},
        ScanCase{"BytesBesideTheLettersAreNotFoldedInALongPhrase", "@[@[@[@[@", sector_with("`{`{`{`{`", 3), false},
        ScanCase{"LongPhraseWrongInItsLastWordOnly", "salvage report", sector_with("SALVAGE REPORX", 5), false},
        ScanCase{"WholeSector", std::string(511, 'e') + "q", std::string(511, 'E') + "Q", true},
        ScanCase{"WholeSectorButOneByte", std::string(511, 'e') + "q", std::string(510, 'E') + "QQ", false}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// The starts are tested a block, a lane and a byte at a time, by where
// they are in the sector: every place a phrase can stand, for lengths that
// end each kind of test at a different place, against a plain comparison.
TEST(Scan, FindsThePhraseAtEveryPlaceItFitsAndNowhereElse) {
  for (const std::size_t length : {1u, 2u, 12u, 17u, 30u, 64u, 65u, 100u, 449u, 512u}) {
    std::string phrase;
    for (std::size_t i = 0; i < length; ++i) phrase += "Quartz flux "[i % 12];
    PhraseScan scan(phrase);
    for (std::size_t at = 0; at + length <= 512; ++at) {
      std::string lower = phrase;
      for (char& c : lower) c = static_cast<char>(c | (c >= 'A' && c <= 'Z' ? 0x20 : 0));
      const std::string sector = sector_with(lower, at);
      EXPECT_TRUE(scan.found_in(sector)) << "length " << length << " at " << at;
      // The same with its last byte wrong: found only where the sector
      // holds the phrase elsewhere, which a sector of dots never does.
      std::string spoiled = sector;
      spoiled[at + length - 1] = '#';
      EXPECT_FALSE(scan.found_in(spoiled)) << "length " << length << " at " << at;
    }
  }
}

}  // namespace
}  // namespace torvek
