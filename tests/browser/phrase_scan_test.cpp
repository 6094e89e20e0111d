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

// Three pairs of bytes differ in bit 0x20 alone, just as upper and lower case do: '@' 0x40 and the
// backquote 0x60, '[' 0x5B and '{' 0x7B, 0xC9 and 0xE9. Folding by that bit without checking for a
// letter would match them. The end cases fill the sector exactly, 506 + 6 = 512 and 412 + 100 =
// 512, while LETTE at 507 leaves no room for its R.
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
        ScanCase{"LastLetterInEitherCase", "abC", sector_with("ABc", 7), true}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
