// The check messages over the real disk services: the notes on their
// blank rows say what the host said.
#include <gtest/gtest.h>

#include <string>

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

using testing::ScriptExhausted;
using testing::TestConsole;

// The setup dialog filled in for a read of A into C and F2, then the
// program up to the key the check message waits for.
void run_to_the_check(TestConsole& c, HostDisks& disks) {
  testing::first_pass(c, "A", false, "1", key::f2);
  RunState state;
  EXPECT_THROW(run_program(c, disks, disks, state), ScriptExhausted);
}

TEST(CheckHostFlow, AFolderOnAReadOnlyMountSaysSoUnderTheTargetMessage) {
  if (!testing::running_as_root()) return testing::skip_or_fail("a tmpfs mount needs root");
  testing::TmpfsMount target("size=64k", true);
  if (!target.mounted()) return testing::skip_or_fail(target.why_not());
  testing::TempDir dir;
  fixtures::write_file(dir.file("a.img"), std::string(1474560, 'x'));
  DriveMapResult r = parse_drive_map({"A=" + dir.file("a.img"), "C=" + target.path()}, dir.path());
  ASSERT_TRUE(r.map) << r.error;
  HostDisks disks(*r.map);
  TestConsole c;
  run_to_the_check(c, disks);
  EXPECT_EQ(c.text_at(12, 31, 19), "TARGET DRIVE ERROR!");
  EXPECT_NE(c.row_text(11).find("C: the folder "), std::string::npos) << c.screen_text();
  EXPECT_NE(c.row_text(15).find("Read-only file system: no file can be created in it"), std::string::npos)
      << c.screen_text();
}

// A target on the disk being read under another letter: the note names
// the target and the drive being read.
TEST(CheckHostFlow, ATargetOnTheDiskBeingReadNamesTheReadDrive) {
  const testing::Scene scene(testing::SceneKind::image_on_the_read_disk);
  if (!scene.why_not().empty()) return testing::skip_or_fail(scene.why_not());
  DriveMapResult r = parse_drive_map({"A=" + scene.source(), "C=" + scene.target()}, scene.target());
  ASSERT_TRUE(r.map) << r.error;
  HostDisks disks(*r.map);
  TestConsole c;
  run_to_the_check(c, disks);
  EXPECT_EQ(c.text_at(12, 17, 46), "TARGET drive and READ drive must be different!");
  EXPECT_NE(c.row_text(11).find("C: the folder "), std::string::npos) << c.screen_text();
  EXPECT_NE(c.row_text(14).find("it lies on the disk of drive A, which is read"), std::string::npos)
      << c.screen_text();
}

}  // namespace
}  // namespace torvek
