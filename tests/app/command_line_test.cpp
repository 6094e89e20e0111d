// The command line of every form through one parser: the words each form
// takes, and the words it refuses with one line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/command_line_words.h"

namespace torvek {
namespace {

// Feeds lists of words to split_command_words and to parse_command_line and compares the outcome
// with a table of expected results. The first suite uses a small option table of its own, so it
// checks the splitting rules apart from the options a real form offers. The second goes through
// the whole parser and looks at the action chosen and the error text. Refusals are compared word
// for word, so a change to a message has to be made here too.
struct WordsCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;  // "" when taken
  std::vector<std::string> names;
  std::string report;  // the value of --report, when taken
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure instead of
// a dump of the struct.
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

// An entry with a second string takes a value, and that string is the noun in its refusals, as in
// "needs a file name". An entry without one is a flag, and a value joined to it is refused.
constexpr OptionSpec table[] = {{"report", "a file name"}, {"text"}, {"split"}, {"max-kb", "a size"}};

class Words : public ::testing::TestWithParam<WordsCase> {};

TEST_P(Words, AreSplitOrRefusedWithOneLine) {
  const WordsCase& c = GetParam();
  const CommandWords words = split_command_words(c.args, table);
  EXPECT_EQ(words.error.value_or(""), c.error);
  // The rows with an error leave their names and report empty as mere fillers, so nothing after a
  // refusal is compared.
  if (words.error) return;
  EXPECT_EQ(words.names, c.names);
  const GivenOption* report = given(words, "report");
  // given() yields null for an option that was not on the line, which is matched here with an
  // empty report in the row.
  EXPECT_EQ(report ? report->value : "", c.report);
}

// A value in a word of its own may not look like an option: "--max-kb -1" is refused, while
// "--report=--text" is taken because the equals sign leaves no doubt. A lone "-" counts as a
// value. The lambda turns each name into part of a test name, so names must be unique and hold no
// spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Lines, Words,
    ::testing::Values(
        WordsCase{"OptionsAnywhere", {"a", "--text", "b", "--report", "m.map"}, "", {"a", "b"}, "m.map"},
        WordsCase{"JoinedValue", {"--report=m.map", "a"}, "", {"a"}, "m.map"},
        WordsCase{"DashAloneIsAValue", {"--report", "-", "a"}, "", {"a"}, "-"},
        WordsCase{"AJoinedValueMayLookLikeAnOption", {"--report=--text", "a"}, "", {"a"}, "--text"},
        WordsCase{"DoubleDashEndsTheOptions", {"--text", "--", "--split", "-x"}, "", {"--split", "-x"}, ""},
        WordsCase{"AnOptionLookingValue",
                  {"--report", "--text", "a"},
                  "option --report needs a file name, not the option '--text' (--report=--text if that is meant)",
                  {},
                  ""},
        WordsCase{"AShortOptionLookingValue", {"--max-kb", "-1"},
                  "option --max-kb needs a size, not the option '-1' (--max-kb=-1 if that is meant)", {}, ""},
        WordsCase{"AFlagTwice", {"--text", "a", "--text"}, "option --text is given twice", {}, ""},
        WordsCase{"AValueTwice", {"--report", "x", "--report=y"}, "option --report is given twice", {}, ""},
        WordsCase{"Unknown", {"--frobnicate", "a"}, "unknown option '--frobnicate'", {}, ""},
        WordsCase{"UnknownShort", {"-q", "a"}, "unknown option '-q'", {}, ""},
        WordsCase{"MissingValue", {"a", "--report"}, "option --report needs a file name", {}, ""},
        WordsCase{"AValueForAFlag", {"--split=yes"}, "option --split takes no value: '--split=yes'", {}, ""}),
    [](const ::testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

TEST(Words, AParseAfterARefusalStartsAfresh) {
  ASSERT_TRUE(split_command_words({"--text", "--text"}, table).error);
  // The refused call before this one stopped in the middle of its words. Scanning state or a
  // record of seen options kept between calls would make this --text look like a repeat, or lose
  // the "a".
  const CommandWords words = split_command_words({"--text", "a"}, table);
  EXPECT_FALSE(words.error);
  EXPECT_EQ(words.names, std::vector<std::string>{"a"});
}

// A shell that asks getopt for POSIX order still gets options after names.
TEST(Words, OptionsAfterTheNamesEvenUnderPosixlyCorrect) {
  ::setenv("POSIXLY_CORRECT", "1", 1);
  // With this variable set, getopt by default stops at the first word that is no option, which
  // would give the names a, --text and b. The variable belongs to the whole process, so it is
  // removed before the checks.
  const CommandWords words = split_command_words({"a", "--text", "b"}, table);
  ::unsetenv("POSIXLY_CORRECT");
  EXPECT_FALSE(words.error);
  EXPECT_EQ(words.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(given(words, "text"), nullptr);
}

struct FormCase {
  const char* name;
  std::vector<std::string> args;
  Action action;
  std::string error;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, AnswerAlike) {
  const FormCase& c = GetParam();
  const CommandLine line = parse_command_line(c.args, "/tmp");
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.error, c.error);
}

// A leading "dump" selects the dump form; the other rows are lines for the full screen, whose
// names are pairs such as A=/tmp. Help wins even where the dump still lacks its second name, but
// behind "--" the word --help is simply the first of the two names.
INSTANTIATE_TEST_SUITE_P(
    Lines, Forms,
    ::testing::Values(
        FormCase{"ScreenDoubleDash", {"--text", "--", "A=/tmp"}, Action::run, ""},
        FormCase{"DumpDoubleDash", {"dump", "--text", "--", "-odd.img", "out"}, Action::dump, ""},
        FormCase{"ScreenReportTwice", {"--report", "a.map", "--report", "b.map"}, Action::refuse,
                 "option --report is given twice"},
        FormCase{"DumpFirstTwice", {"dump", "--first", "1", "--first", "2", "x.img", "out"}, Action::refuse,
                 "option --first is given twice"},
        FormCase{"ScreenReportLooksLikeAnOption", {"--report", "--text", "A=/tmp"}, Action::refuse,
                 "option --report needs a file name, not the option '--text' (--report=--text if that is meant)"},
        FormCase{"DumpReportLooksLikeAnOption", {"dump", "--report", "--split", "x.img", "out"}, Action::refuse,
                 "option --report needs a file name, not the option '--split' (--report=--split if that is meant)"},
        FormCase{"ScreenTakesNoDumpOption", {"--translate", "A=/tmp"}, Action::refuse,
                 "unknown option '--translate'"},
        FormCase{"HelpAnywhereBeforeDoubleDash", {"dump", "x.img", "--help"}, Action::help, ""},
        FormCase{"HelpAfterDoubleDashIsAName", {"dump", "--", "--help", "out"}, Action::dump, ""}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST(Forms, DumpNamesAfterDoubleDashAreTakenAsTheyAre) {
  const CommandLine line = parse_command_line({"dump", "--max-kb", "4", "--", "-odd.img", "--out"}, "/tmp");
  // The error is printed with a failure here, since it tells why the line was not taken as a dump.
  ASSERT_EQ(line.action, Action::dump) << line.error;
  EXPECT_EQ(line.dump.source, "-odd.img");
  EXPECT_EQ(line.dump.directory, "--out");
  EXPECT_EQ(line.dump.read.max_kilobytes, 4);
}

}  // namespace
}  // namespace torvek
