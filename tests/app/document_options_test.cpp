// --text and --split on the full-screen program's command line.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace torvek {
namespace {

// One full-screen command line, with the flags and the action it should lead to.
struct LineCase {
  const char* name;
  std::vector<std::string> args;
  Action action;
  bool text_only, split;
  std::string error;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class DocumentOptions : public ::testing::TestWithParam<LineCase> {};

TEST_P(DocumentOptions, AreTakenBesideTheDrives) {
  const LineCase& c = GetParam();
  const CommandLine line = parse_command_line(c.args, "/work");
  EXPECT_EQ(line.action, c.action);
  // The flags are compared for refused lines too, so a refusal has to leave both of them off.
  EXPECT_EQ(line.text_only, c.text_only);
  EXPECT_EQ(line.split, c.split);
  EXPECT_EQ(line.error, c.error);
  // Only an accepted line has its drive checked, which shows that an option before or after A=/tmp
  // does not disturb it.
  if (c.action == Action::run) {
    EXPECT_EQ(line.map['A'].path, "/tmp");
  }
}

// --texts begins with a known option, so this row fails if a name is matched by its beginning
// instead of as a whole.
INSTANTIATE_TEST_SUITE_P(
    Lines, DocumentOptions,
    ::testing::Values(LineCase{"Neither", {"A=/tmp"}, Action::run, false, false, ""},
                      LineCase{"Both", {"--text", "--split", "A=/tmp"}, Action::run, true, true, ""},
                      LineCase{"AfterTheDrives", {"A=/tmp", "--split"}, Action::run, false, true, ""},
                      LineCase{"TextAlone", {"--text", "A=/tmp"}, Action::run, true, false, ""},
                      LineCase{"AnOptionThatLooksLikeThem", {"--texts", "A=/tmp"}, Action::refuse, false,
                               false, "unknown option '--texts'"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
