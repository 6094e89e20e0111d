// The command line's habits in every form, as the real binary answers
// them: -V and -h beside --version and --help, each form's --help its
// own with its exit statuses, options spelt out whole with the ones a
// shortened word begins named, and SOURCE and DIRECTORY the wrong way
// round told as such before anything is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"
#include "tests/support/torvek_process.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string torvek_binary = TORVEK_BINARY;

using Ran = testing::Finished;

Ran run(const TempDir& dir, const std::vector<std::string>& args) {
  return testing::run_torvek(torvek_binary, args, dir.path());
}

const char* const forms[] = {"dump", "rescue", "mount", "files", "recover"};

TEST(CommandHabits, VersionAndHelpAnswerInEveryFormAndEverySpelling) {
  TempDir dir;
  const Ran version = run(dir, {"--version"});
  ASSERT_EQ(version.status, 0);
  ASSERT_EQ(version.out.rfind("torvek ", 0), 0u) << version.out;
  const Ran help = run(dir, {"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_EQ(run(dir, {"-V"}).out, version.out);
  EXPECT_EQ(run(dir, {"-h"}).out, help.out);
  for (const char* form : forms) {
    for (const char* spelling : {"--version", "-V"}) {
      const Ran r = run(dir, {form, spelling});
      EXPECT_EQ(r.status, 0) << form << " " << spelling << ": " << r.err;
      EXPECT_EQ(r.out, version.out) << form << " " << spelling;
    }
    for (const char* spelling : {"--help", "-h"}) {
      // Among the names too, and before an option the form refuses.
      const Ran r = run(dir, {form, "x.img", spelling, "--no-such-option"});
      EXPECT_EQ(r.status, 0) << form << " " << spelling << ": " << r.err;
      EXPECT_EQ(r.out.rfind(std::string("Usage: torvek ") + form + " ", 0), 0u) << form << "\n" << r.out;
      // Its own: no other form's usage or statuses.
      for (const char* other : forms) {
        if (std::string(other) == form) continue;
        EXPECT_EQ(r.out.find(std::string("torvek ") + other + " exits"), std::string::npos)
            << form << " tells of " << other << ":\n" << r.out;
      }
      EXPECT_NE(r.out.find(std::string("torvek ") + form + " exits with 0"), std::string::npos) << r.out;
    }
  }
  for (const char* form : forms)
    EXPECT_NE(help.out.find(std::string("torvek ") + form + " exits with 0"), std::string::npos) << form;
  // The whole help names every status the dump ends with.
  for (const char* status : {"with 0 when", "1 on a failure", "2 on bad usage", "129 after SIGHUP",
                             "130 after\nSIGINT or SIGTERM"})
    EXPECT_NE(run(dir, {"dump", "--help"}).out.find(status), std::string::npos) << status;
  EXPECT_NE(help.out.find("129 after SIGHUP"), std::string::npos) << help.out;
}

// A shortened option is refused in every form, as a whole name is the rule,
// and the line names the options it begins.
TEST(CommandHabits, AShortenedOptionIsRefusedWithTheOptionsItBegins) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"dump", "--t", "a.img", "out"}, "unknown option '--t' (--translate? --text?)"},
      {{"dump", "--max=4", "a.img", "out"}, "unknown option '--max=4' (--max-kb?)"},
      {{"--tex", "A=/tmp"}, "unknown option '--tex' (--text?)"},
      {{"rescue", "--retr", "2", "a.img", "b.img"}, "unknown option '--retr' (--retries?)"},
      {{"recover", "--del", "a.img", "out"}, "unknown option '--del' (--deleted?)"},
      {{"mount", "--on", "a", "b", "m"}, "unknown option '--on' (--on-demand?)"},
      {{"dump", "--quiet", "a.img", "out"}, "unknown option '--quiet'\n"},
  };
  for (const auto& c : cases) {
    const Ran r = run(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_EQ(r.err.rfind(std::string("torvek: ") + c.says, 0), 0u) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir.file("out")));
}

// `torvek dump out disk.img` where out is a folder: the order is told, as
// bad usage, and nothing is made or read.
TEST(CommandHabits, AFolderBeforeAnImageIsToldTheSourceComesFirst) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  fixtures::write_file(image, std::string(2880 * 512, 'x'));
  const std::string folder = dir.file("out");
  fs::create_directory(folder);
  const std::string says = "torvek: cannot read " + folder + ": it is a directory, and " + image +
                           " is a disk image: the source comes first (" + image + " " + folder + ")\n";
  for (const char* form : {"dump", "rescue", "recover"}) {
    const Ran r = run(dir, {form, folder, image});
    EXPECT_EQ(r.status, 2) << form << ": " << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), says) << form;
    EXPECT_TRUE(fs::is_empty(folder)) << form;
    EXPECT_FALSE(fs::exists(image + ".map")) << form;
  }
}

}  // namespace
}  // namespace torvek
