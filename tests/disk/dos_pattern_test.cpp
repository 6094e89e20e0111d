/*
 * Runs dos_name_matches over a table of patterns and file names, one test per row. A row holds the
 * pattern, the name and the expected answer, so another rule needs just another row. The rows fix
 * that letter case does not count, that * may stand for nothing while ? takes exactly one
 * character, and that name and extension are matched apart, split at the last dot.
 */
#include "platform/disk/dos_pattern.h"

#include <gtest/gtest.h>

namespace torvek {
namespace {

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class DosPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DosPatternTest, MatchesNameAndExtensionSeparately) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(dos_name_matches(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

// "A.*" splits into A and *, "A.B.TXT" into A.B and TXT, so A is held against A.B and fails. A
// pattern without a dot asks for an empty extension: "*" takes README but not README.TXT. "*1.DAT"
// takes TORVEK11.DAT just when the star can run past the first 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosPatternTest,
    ::testing::Values(PatternCase{"TORVEK*.DAT", "TORVEK12.DAT", true},
                      PatternCase{"TORVEK*.DAT", "TORVEK1.BAK", false},
                      PatternCase{"TORVEK*.DAT", "torvek3.dat", true},
                      PatternCase{"torvek*.dat", "TORVEK3.DAT", true},
                      PatternCase{"TORVEK*.DAT", "TORVEK.DAT", true},
                      PatternCase{"TORVEK*.DAT", "XTORVEK1.DAT", false},
                      PatternCase{"TORVEK*.DAT", "TORVEK1.DAT.BAK", false},
                      PatternCase{"TORVEK*.DAT", "TORVEK1.DATA", false},
                      PatternCase{"TORVEK?.DAT", "TORVEK1.DAT", true},
                      PatternCase{"TORVEK?.DAT", "TORVEK12.DAT", false},
                      PatternCase{"TORVEK?.DAT", "TORVEK.DAT", false},
                      PatternCase{"T*K*.D?T", "TORVEK1.DAT", true},
                      PatternCase{"T*K*.D?T", "TORVE1.DAT", false},
                      PatternCase{"*.*", "README", true},
                      PatternCase{"*", "README", true},
                      PatternCase{"*", "README.TXT", false},
                      PatternCase{"*.TXT", "A.B.TXT", true},
                      PatternCase{"A.B.*", "A.B.TXT", true},
                      PatternCase{"A.*", "A.B.TXT", false},
                      PatternCase{"LONGNAME*.DAT", "longname_well_past_eight.dat", true},
                      PatternCase{"*1.DAT", "TORVEK11.DAT", true},
                      PatternCase{"*1.DAT", "TORVEK12.DAT", false},
                      PatternCase{"TORVEK1.DAT", "TORVEK1.DAT", true}));

}  // namespace
}  // namespace torvek
