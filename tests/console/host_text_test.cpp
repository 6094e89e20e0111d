// Host texts (paths, the host's reasons) in the screen's character set and
// width.
#include <gtest/gtest.h>

#include "platform/console/host_text.h"

namespace torvek {
namespace {

struct HostTextCase {
  const char* name;
  std::string utf8;
  std::size_t cells;
  std::string want;  // CP437
};

class HostText : public ::testing::TestWithParam<HostTextCase> {};

TEST_P(HostText, IsShownInCp437WithinItsCells) {
  const HostTextCase& c = GetParam();
  EXPECT_EQ(host_text(c.utf8, c.cells), c.want);
}

// CP437 codes from the code page's own chart: 0x81 u-umlaut, 0x94
// o-umlaut, 0xE1 sharp s, 0x9C pound sign.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostText,
    ::testing::Values(
        HostTextCase{"PlainPathUnchanged", "/home/ann/out", 34, "/home/ann/out"},
        HostTextCase{"LettersOfTheCodePage", "/m\xC3\xBC" "ll/gr\xC3\xB6\xC3\x9F" "e \xC2\xA3", 34,
                     "/m\x81ll/gr\x94\xE1" "e \x9C"},
        HostTextCase{"NoGlyphInTheCodePage", "/tmp/\xE2\x82\xAC/\xF0\x9F\x98\x80", 34, "/tmp/?/?"},
        HostTextCase{"ControlCharactersAreNotWritten", "a\nb\x1b[2Jc\x7f", 34, "a?b?[2Jc?"},
        HostTextCase{"BytesThatAreNotUtf8", "x\xFFy\xC3z\xE2\x82", 34, "x?y?z??"},
        HostTextCase{"OverlongFormIsNoCharacter", "\xC0\xAF" "a", 34, "??a"},
        HostTextCase{"ExactlyTheWidth", std::string(34, 'a'), 34, std::string(34, 'a')},
        HostTextCase{"LongPathKeepsBothEnds", "/media/ann/USB STICK/recovered/2026-12-24/morning/out", 34,
                     "/media/ann/USB S...-24/morning/out"},
        HostTextCase{"ShortenedAfterConversion", "/\xC3\xBC" + std::string(40, 'x') + "/end", 11, "/\x81xx.../end"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
