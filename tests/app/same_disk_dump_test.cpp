// `torvek dump` onto a target that lives on the disk it reads, however the
// two were mounted: refused with status 1 and one line, nothing written
// into the target, the disk's bytes and times untouched.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/disk/same_disk_scenes.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;

const std::string torvek_binary = TORVEK_BINARY;

// Looks at the top level only and at names, not contents; the set makes the order of the directory
// walk irrelevant.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class SameDiskDump : public ::testing::TestWithParam<testing::SceneKind> {};

TEST_P(SameDiskDump, IsRefusedWithStatus1BeforeAnythingIsWritten) {
  const testing::Scene scene(GetParam());
  // The return is needed because a skip or failure raised inside a helper ends only the helper,
  // not this test.
  if (!scene.why_not().empty()) return testing::skip_or_fail(scene.why_not());
  std::vector<testing::FileState> before;
  // Taken once the scene stands and before the command runs. States are matched by index later, so
  // watched() must keep its order between calls.
  for (const std::string& f : scene.watched()) before.push_back(testing::state_of(f));
  const std::set<std::string> names = names_in(scene.target());
  testing::TempDir out;

  // Input comes from /dev/null, so a question from the command would meet end of file instead of
  // hanging the test. The report and both outputs go to a folder of their own and add no names to
  // the target.
  const int raw = std::system((torvek_binary + " dump --report '" + out.file("map.txt") + "' '" + scene.source() +
                               "' '" + scene.target() + "' </dev/null >'" + out.file("stdout") + "' 2>'" +
                               out.file("stderr") + "'")
                                  .c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  // The shell reports a command killed by a signal as 128 plus its number, so a crash with signal
  // 11 gives 139 and is not mistaken for a refusal.
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  const std::string err = fixtures::read_file(out.file("stderr"));
  EXPECT_NE(err.find("it is on the disk being read, " + scene.source()), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(names_in(scene.target()), names);
  // A report was asked for, so its absence shows the refusal came before that file was made.
  EXPECT_FALSE(fs::exists(out.file("map.txt")));
  ::sync();
  // Compared after the sync, so that writes still waiting in memory have been pushed out first.
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(testing::state_of(scene.watched()[i]), before[i]) << scene.watched()[i];
}

INSTANTIATE_TEST_SUITE_P(Mounts, SameDiskDump,
                         ::testing::ValuesIn(testing::every_scene),
                         [](const auto& info) { return testing::scene_name(info.param); });

}  // namespace
}  // namespace torvek
