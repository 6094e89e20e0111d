/*
 * Runs listed_text over a table of names and compares exact results: valid printable UTF-8 stays
 * as it is, while control characters, backslashes and malformed bytes come out escaped.
 */
#include "files/listed_text.h"

#include <gtest/gtest.h>

namespace torvek {
namespace {

TEST(ListedText, KeepsPrintableTextAndEscapesWhatCouldSplitALineOrReachTheTerminal) {
  const struct {
    // Literals are split after \x9b because the hex escape would otherwise take in the digits 31;
    // the nul case passes its length, 8, since a plain C string would end at "nul".
    std::string name;
    // A doubled backslash keeps a name that literally contains \x09 distinct from one holding a
    // tab.
    std::string listed;
  } cases[] = {
      {"report 2024.txt", "report 2024.txt"},
      {"Größe – 東京.txt", "Größe – 東京.txt"},
      {"a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
      {"\x1b[2Jwiped", "\\x1b[2Jwiped"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"csi\xc2\x9b" "31m", "csi\\xc2\\x9b31m"},  // U+009B as UTF-8
      {"raw\x9b" "31m", "raw\\x9b31m"},           // the same as one raw byte
      {"latin1 caf\xe9", "latin1 caf\\xe9"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"cut \xe6\x9d", "cut \\xe6\\x9d"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(listed_text(c.name), c.listed) << c.listed;
}

}  // namespace
}  // namespace torvek
