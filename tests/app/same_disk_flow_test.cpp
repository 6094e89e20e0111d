// The same-drive check over the real disk services: a block device read
// while its own file system is mounted as the target, as with
// `cd /media/card; torvek A=/dev/sdb1`, is refused before anything is
// written there; so is every other way of mounting the disk being read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/console/keys.h"
#include "platform/disk/host_disks.h"
#include "tests/app/program_script.h"
#include "tests/disk/disk_test_support.h"
#include "tests/disk/same_disk_scenes.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_console.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using testing::ScriptExhausted;
using testing::TestConsole;

// Lists only the direct entries of a directory, without descending. A set makes two listings
// compare equal whatever order the directory iterator returns them in.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(SameDiskFlow, TheMountedFileSystemOfTheReadDeviceIsRefusedAsTheTarget) {
  if (!testing::running_as_root()) return testing::skip_or_fail("loop devices and mounts need root");
  if (!testing::run_quietly("command -v mke2fs")) return testing::skip_or_fail("mke2fs is not installed");
  testing::TempDir images;
  const std::string image = images.file("card.img");
  fixtures::write_file(image, "");
  // Extends the empty file to 8 MiB without writing data. The file must exist first, because
  // truncate does not create one.
  ASSERT_EQ(::truncate(image.c_str(), 8 * 1024 * 1024), 0);
  ASSERT_TRUE(testing::run_quietly("mke2fs -q -F -t ext2 '" + image + "'"));
  testing::LoopDevice card(image, 512);
  if (!card.attached()) return testing::skip_or_fail(card.why_not());
  // Depends on the loop device above it. Locals are destroyed in reverse order, so the mount goes
  // before the device, and the device before the directory that holds its image.
  testing::DeviceMount mount(card.device(), "ext2");
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());
  // A new ext2 file system already has an entry of its own, so the later check is against this
  // listing and not against an empty directory.
  const std::set<std::string> before = names_in(mount.path());

  DriveMapResult r = parse_drive_map({"A=" + card.device(), "C=" + mount.path()}, images.path());
  // This has to be an ASSERT, since the map is dereferenced on the next line.
  ASSERT_TRUE(r.map) << r.error;
  HostDisks disks(*r.map);
  TestConsole c;
  testing::first_pass(c, "A", false, "1", key::f2);
  RunState state;
  // The exception is the expected way out. After refusing, the program asks for another key, the
  // script has none left, and the screen stays as the refusal left it.
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
  EXPECT_EQ(c.text_at(12, 17, 46), "TARGET drive and READ drive must be different!");
  EXPECT_EQ(names_in(mount.path()), before);
}

class SameDiskFlowScenes : public ::testing::TestWithParam<testing::SceneKind> {};

TEST_P(SameDiskFlowScenes, TheSetupChecksRefuseATargetOnTheDiskBeingRead) {
  const testing::Scene scene(GetParam());
  if (!scene.why_not().empty()) return testing::skip_or_fail(scene.why_not());
  // One state per watched file, in the order of watched(), because the final loop pairs the two by
  // index.
  std::vector<testing::FileState> before;
  for (const std::string& f : scene.watched()) before.push_back(testing::state_of(f));
  const std::set<std::string> names = names_in(scene.target());

  DriveMapResult r = parse_drive_map({"A=" + scene.source(), "C=" + scene.target()}, scene.target());
  ASSERT_TRUE(r.map) << r.error;
  HostDisks disks(*r.map);
  TestConsole c;
  testing::first_pass(c, "A", false, "1", key::f2);
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
  EXPECT_EQ(c.text_at(12, 17, 46), "TARGET drive and READ drive must be different!");
  EXPECT_EQ(names_in(scene.target()), names);
  ::sync();
  // The sync beforehand pushes out buffered writes, so one that was still pending cannot escape
  // this comparison. Contents are compared as well as names, since a write into an existing file
  // would leave the listing unchanged.
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(testing::state_of(scene.watched()[i]), before[i]) << scene.watched()[i];
}

INSTANTIATE_TEST_SUITE_P(Mounts, SameDiskFlowScenes,
                         ::testing::ValuesIn(testing::every_scene),
                         [](const auto& info) { return testing::scene_name(info.param); });

}  // namespace
}  // namespace torvek
