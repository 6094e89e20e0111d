// A file written whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/failure.h"
#include "platform/disk/atomic_file.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/fsync_probe.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;

// Counts the names directly in dir, folders included, without going into them. A default-made
// iterator is the end of the listing.
std::size_t entries_in(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicFile, ReplacesAnOldFileWholeAndLeavesNoTemporaryName) {
  testing::TempDir dir;
  const std::string path = dir.file("disk.map");
  // Far longer than the new text, so any tail of the old file left behind would show in the
  // comparison.
  fixtures::write_file(path, std::string(10000, 'o'));
  write_file_atomically(path, "new map\n");
  EXPECT_EQ(fixtures::read_file(path), "new map\n");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

// A power cut at any point leaves the old file or the new one whole: the
// new one reaches the disk before its name does, and its name with the
// folder's sync.
TEST(AtomicFile, TheNewFileIsSyncedWholeBeforeItsRenameAndTheFolderAfter) {
  testing::TempDir dir;
  const std::string path = dir.file("disk.map");
  fixtures::write_file(path, "old map\n");
  // Set up after the old file is written, so that the events checked are those of the two atomic
  // writes.
  testing::FsyncProbe probe;
  // The long map goes first: the short one must then replace it without keeping any of its bytes.
  write_file_atomically(path, std::string(100000, 'n'));
  write_file_atomically(path, "a shorter map\n");
  const std::vector<testing::SyncEvent> events = probe.events();
  // One rename onto the path for each write.
  EXPECT_EQ(testing::renames_to(events, path), 2u);
  EXPECT_EQ(testing::replace_faults(events, path, testing::file_at(dir.path().c_str())), "");
  EXPECT_EQ(fixtures::read_file(path), "a shorter map\n");
}

TEST(AtomicFile, AFailureNamesThePathWithTheHostsReasonAndLeavesWhatWasThere) {
  testing::TempDir dir;
  const std::string taken = dir.file("taken");
  fs::create_directory(taken);
  // With a file inside, the folder also shows that its contents survive the failed write.
  fixtures::write_file(taken + "/inside", "kept");
  try {
    write_file_atomically(taken, "map");
    FAIL() << "a directory was replaced";
  } catch (const Failure& f) {
    // The reason must name the path the caller gave, not the temporary file's.
    EXPECT_EQ(f.host_reason(), taken + ": Is a directory");
  }
  EXPECT_EQ(fixtures::read_file(taken + "/inside"), "kept");
  // Only the folder "taken" may remain.
  EXPECT_EQ(entries_in(dir.path()), 1u) << "the temporary file stayed";
  try {
    // Here the failure comes from the missing folder, so there is no place even for a temporary
    // file beside the target.
    write_file_atomically(dir.file("no/such/folder/map"), "map");
    FAIL() << "written into a folder that does not exist";
  } catch (const Failure& f) {
    EXPECT_EQ(f.host_reason(), dir.file("no/such/folder/map") + ": No such file or directory");
  }
}

}  // namespace
}  // namespace torvek
