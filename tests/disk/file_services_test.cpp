// find first, delete files and the write probe on directory drives.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/base/failure.h"
#include "platform/disk/host_disks.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using testing::failure_of;
using testing::TempDir;

// Lists hidden files and folders too, so a test sees whatever is left over. The set makes the
// comparison independent of directory order; a directory that cannot be opened gives an empty set.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.insert(n);
  }
  ::closedir(d);
  return names;
}

// Drive C over a temporary directory, and A over an image in another one.
struct Drives {
  TempDir target;
  TempDir elsewhere;
  // Must stay below `elsewhere`, which its initializer uses, as members are built in the order
  // they are declared. Keeping the image out of `target` keeps it out of the listings of drive C.
  std::string image = elsewhere.file("disk.img");

  Drives() { fixtures::write_file(image, fixtures::build_floppy(fixtures::FloppySize::kb360, {})); }

  DriveMap map() const {
    DriveMap m = testing::empty_map();
    testing::map_drive(m, 'C', target.path());
    testing::map_drive(m, 'A', image);
    return m;
  }
  void file(const std::string& name, const std::string& content = "x") const {
    fixtures::write_file(target.file(name), content);
  }
};

struct FindCase {
  std::vector<std::string> files;  // created in the target; "dir/" a folder
  const char* pattern;
  // -1 when a normal file matches, 0 when none does.
  int result;
};

class FindFirstTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindFirstTest, MatchesOnlyNormalFiles) {
  Drives drives;
  for (const std::string& f : GetParam().files) {
    // The trailing slash only marks a folder in the case list and is cut off before mkdir; listed
    // names must not be empty, because back() needs a character.
    if (f.back() == '/')
      ASSERT_EQ(::mkdir(drives.target.file(f.substr(0, f.size() - 1)).c_str(), 0755), 0);
    else
      drives.file(f);
  }
  HostDisks disks(drives.map());
  EXPECT_EQ(disks.find_first(GetParam().pattern), GetParam().result) << GetParam().pattern;
}

// Case is ignored both in the pattern and in the file's name, and a pattern without a drive or a
// leading backslash still searches C. An empty folder gives 0 for *.*, so "." and ".." do not
// count as files. A folder that does not exist, or a path through "..", also gives 0 and raises
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindFirstTest,
    ::testing::Values(FindCase{{"TORVEK1.BAK"}, "C:\\TORVEK*.DAT", 0},
                      FindCase{{"TORVEK1.BAK", "TORVEK12.DAT"}, "C:\\TORVEK*.DAT", -1},
                      FindCase{{".TORVEK5.DAT"}, "C:\\*.DAT", 0},      // hidden
                      FindCase{{".TORVEK5.DAT"}, "C:\\?TORVEK5.DAT", 0},
                      FindCase{{"TORVEK7.DAT/"}, "C:\\TORVEK*.DAT", 0},  // a directory
                      FindCase{{"torvek3.dat"}, "C:\\TORVEK*.DAT", -1},
                      FindCase{{"TORVEK3.DAT"}, "c:\\torvek*.dat", -1},
                      FindCase{{"TORVEK3.DAT"}, "C:TORVEK*.DAT", -1},
                      FindCase{{"TORVEK3.DAT"}, "\\TORVEK*.DAT", -1},   // current drive
                      FindCase{{"TORVEK3.DAT"}, "TORVEK*.DAT", -1},
                      FindCase{{}, "C:\\TORVEK*.DAT", 0},
                      FindCase{{"SUB/"}, "C:\\SUB\\*.*", 0},
                      FindCase{{"TORVEK3.DAT"}, "C:\\NOSUCH\\*.*", 0},
                      FindCase{{"TORVEK3.DAT"}, "C:\\..\\*.*", 0}));

TEST(FindFirst, FindsInAFolderOfTheDrive) {
  Drives drives;
  ASSERT_EQ(::mkdir(drives.target.file("SUB").c_str(), 0755), 0);
  fixtures::write_file(drives.target.file("SUB/INNER.TXT"), "i");
  HostDisks disks(drives.map());
  EXPECT_EQ(disks.find_first("C:\\SUB\\*.TXT"), -1);
  // The search stays in the folder named: INNER.TXT in SUB is not found from the root.
  EXPECT_EQ(disks.find_first("C:\\*.TXT"), 0);
}

// The link points to an existing regular file, so a lookup that followed it would report a match.
// The 0 shows that the link itself is judged.
TEST(FindFirst, SymbolicLinkIsNotANormalFile) {
  Drives drives;
  fixtures::write_file(drives.elsewhere.file("real.dat"), "r");
  ASSERT_EQ(::symlink(drives.elsewhere.file("real.dat").c_str(), drives.target.file("TORVEK1.DAT").c_str()), 0);
  HostDisks disks(drives.map());
  EXPECT_EQ(disks.find_first("C:\\TORVEK*.DAT"), 0);
}

// A is mapped, but to an image; E and Q are not mapped. Both kinds raise, unlike a missing folder
// on a directory drive, which gives 0.
TEST(FindFirst, ImagesAndMissingDrivesRaise68) {
  Drives drives;
  HostDisks disks(drives.map());
  for (const char* pattern : {"A:\\*.*", "E:\\*.*", "Q:\\*.*"})
    EXPECT_EQ(failure_of([&] { disks.find_first(pattern); }), err::device_unavailable) << pattern;
}

// Where find_first answers 0 for no match, delete_files raises. The listing afterwards shows that
// the other extension and the hidden file were left alone.
TEST(DeleteFiles, NothingMatchingRaises53) {
  Drives drives;
  drives.file("TORVEK1.BAK");
  drives.file(".TORVEK2.DAT");
  HostDisks disks(drives.map());
  EXPECT_EQ(failure_of([&] { disks.delete_files("C:\\TORVEK*.DAT"); }), err::file_not_found);
  EXPECT_EQ(names_in(drives.target.path()), (std::set<std::string>{"TORVEK1.BAK", ".TORVEK2.DAT"}));
}

TEST(DeleteFiles, DeletesOnlyMatchingNormalFiles) {
  Drives drives;
  for (const char* n : {"TORVEK1.DAT", "torvek2.dat", "TORVEK10.DAT", "TORVEK1.BAK", ".TORVEK3.DAT", "OTHER.DAT"})
    drives.file(n);
  ASSERT_EQ(::mkdir(drives.target.file("TORVEK4.DAT").c_str(), 0755), 0);
  HostDisks disks(drives.map());
  // Three files go: TORVEK1.DAT, TORVEK10.DAT and the lower-case torvek2.dat. The folder
  // TORVEK4.DAT matches by name but is passed over without raising anything.
  disks.delete_files("C:\\TORVEK*.DAT");
  EXPECT_EQ(names_in(drives.target.path()),
            (std::set<std::string>{"TORVEK1.BAK", ".TORVEK3.DAT", "OTHER.DAT", "TORVEK4.DAT"}));
}

TEST(DeleteFiles, ReadOnlyMatchRaises75AfterTheWritableOnesAreGone) {
  Drives drives;
  for (const char* n : {"TORVEK1.DAT", "TORVEK2.DAT", "TORVEK3.DAT", "TORVEK4.DAT", "TORVEK5.DAT"}) drives.file(n);
  // Read-only ones among the writable, whatever order the directory lists.
  ASSERT_EQ(::chmod(drives.target.file("TORVEK2.DAT").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(drives.target.file("TORVEK4.DAT").c_str(), 0444), 0);
  HostDisks disks(drives.map());
  // On Linux, unlink asks for write permission on the directory, not on the file, so these files
  // would go if they were simply unlinked: the refusal has to come from a look at the file's mode.
  // It must not stop the loop either, as the three writable files are gone by the time the failure
  // is raised.
  EXPECT_EQ(failure_of([&] { disks.delete_files("C:\\TORVEK*.DAT"); }), err::path_file_access_error);
  EXPECT_EQ(names_in(drives.target.path()), (std::set<std::string>{"TORVEK2.DAT", "TORVEK4.DAT"}));
  EXPECT_EQ(disks.find_first("C:\\TORVEK*.DAT"), -1);  // read-only files count as normal
}

// An image being read that sits in the target under an output file's name
// (the files of an earlier salvage, read as a disk) is neither deleted nor
// emptied: it is the data being salvaged.
TEST(OutputFiles, TheImageOfAReadDriveIsNeverDeletedOrEmptied) {
  Drives d;
  const std::string disk = fixtures::build_floppy(fixtures::FloppySize::kb360, {});
  d.file("TORVEK1.DAT", disk);
  d.file("TORVEK2.DAT");
  DriveMap m = d.map();
  // The same file is now an output name on drive C and the disk behind drive B; the tests below
  // reach it through C.
  testing::map_drive(m, 'B', d.target.file("TORVEK1.DAT"));
  HostDisks disks(m);
  // The failure covers only the image: TORVEK2.DAT is deleted all the same, which is why it is
  // written again before the next part.
  EXPECT_EQ(failure_of([&] { disks.delete_files("C:\\TORVEK*.DAT"); }), err::path_file_access_error);
  EXPECT_EQ(names_in(d.target.path()), std::set<std::string>{"TORVEK1.DAT"});
  // The read's own target of the drive keeps it too.
  d.file("TORVEK2.DAT");
  const std::unique_ptr<OutputTarget> target = disks.open_target('C');
  EXPECT_EQ(failure_of([&] { target->clear_old_files(); }), err::path_file_access_error);
  // Clearing and opening are refused separately. Opening an output file under this name would
  // empty the image even if clear_old_files had spared it.
  EXPECT_EQ(failure_of([&] { target->open_file(1, "TORVEK1.DAT"); }), err::path_file_access_error);
  EXPECT_EQ(fixtures::read_file(d.target.file("TORVEK1.DAT")), disk);
  // failure_of gives 0 when nothing was raised, so one refused name does not make the target
  // unusable for the next.
  EXPECT_EQ(failure_of([&] { target->open_file(2, "TORVEK2.DAT"); }), 0);
  target->close_file();
  target->finish();
  // The file held "x" before. Reading back an empty text shows both that it exists and that the
  // old content is gone, since read_file throws for a missing file.
  EXPECT_EQ(fixtures::read_file(d.target.file("TORVEK2.DAT")), "");
}

TEST(DeleteFiles, OnAWriteProtectedDriveRaises70AndDeletesNothing) {
  testing::TmpfsMount mount("size=64k");
  if (!mount.mounted()) return testing::skip_or_fail(mount.why_not());
  // Has to be written before the remount, after which the mount takes no new files.
  fixtures::write_file(mount.path() + "/TORVEK1.DAT", "kept");
  ASSERT_TRUE(mount.remount_read_only());
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'D', mount.path());
  HostDisks disks(map);
  // Looking for files still works on the read-only mount; only deleting raises, and with 70 for
  // the drive, not the 75 that a read-only file gives.
  EXPECT_EQ(disks.find_first("D:\\TORVEK*.DAT"), -1);
  EXPECT_EQ(failure_of([&] { disks.delete_files("D:\\TORVEK*.DAT"); }), err::permission_denied);
  EXPECT_EQ(fixtures::read_file(mount.path() + "/TORVEK1.DAT"), "kept");
  EXPECT_EQ(disks.write_probe("D"), 0);
}

TEST(DeleteFiles, ImagesAndMissingDrivesRaise68) {
  Drives drives;
  HostDisks disks(drives.map());
  EXPECT_EQ(failure_of([&] { disks.delete_files("A:\\*.*"); }), err::device_unavailable);
  EXPECT_EQ(failure_of([&] { disks.delete_files("F:\\*.*"); }), err::device_unavailable);
}

TEST(WriteProbe, WritableDirectoryGivesMinusOneAndLeavesNoFile) {
  Drives drives;
  drives.file("KEEP.TXT", "k");
  HostDisks disks(drives.map());
  // A bare letter and a lower-case letter with a colon name the same drive. The listing after both
  // probes shows that neither left anything behind.
  EXPECT_EQ(disks.write_probe("C"), -1);
  EXPECT_EQ(disks.write_probe("c:"), -1);
  EXPECT_EQ(names_in(drives.target.path()), (std::set<std::string>{"KEEP.TXT"}));
}

TEST(WriteProbe, ExistingProbeFileOfTheUserSurvivesUnchanged) {
  Drives drives;
  const std::string users = drives.target.file("LIKE-WOW.MAN");
  drives.file("LIKE-WOW.MAN", "the user's own notes");
  // A time far in the past, so that any write to the file would move it visibly.
  const struct timespec old_time[2] = {{1'100'000'000, 0}, {1'100'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, users.c_str(), old_time, 0), 0);
  const struct stat before = testing::stat_of(users);
  HostDisks disks(drives.map());
  EXPECT_EQ(disks.write_probe("C"), -1);
  const struct stat after = testing::stat_of(users);
  EXPECT_EQ(fixtures::read_file(users), "the user's own notes");
  // The same inode rules out a file that was deleted and made again or renamed into place; the
  // unchanged time rules out a rewrite with equal content.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(names_in(drives.target.path()), (std::set<std::string>{"LIKE-WOW.MAN"}));
}

TEST(WriteProbe, ReadOnlyDirectoryGivesZero) {
  // Root writes into a directory without write permission, so as root the
  // read-only case is a read-only mount.
  std::unique_ptr<testing::TmpfsMount> mount;
  TempDir dir;
  std::string target = dir.path();
  if (testing::running_as_root()) {
    mount = std::make_unique<testing::TmpfsMount>("size=64k", true);
    if (!mount->mounted()) return testing::skip_or_fail(mount->why_not());
    target = mount->path();
  } else {
    ASSERT_EQ(::chmod(target.c_str(), 0555), 0);
  }
  DriveMap map = testing::empty_map();
  testing::map_drive(map, 'D', target);
  HostDisks disks(map);
  EXPECT_EQ(disks.write_probe("D"), 0);
  EXPECT_TRUE(names_in(target).empty());
}

TEST(WriteProbe, ImagesMissingDrivesAndEmptyTextGiveZero) {
  Drives drives;
  HostDisks disks(drives.map());
  // Unlike find_first and delete_files, the probe raises nothing for an image or an unmapped drive
  // and just answers 0, for empty text too.
  for (const char* drive : {"A", "E", "Z", ""}) EXPECT_EQ(disks.write_probe(drive), 0) << drive;
  // The image on A keeps its 368640 bytes, so the probe did not lengthen or cut it.
  EXPECT_EQ(testing::stat_of(drives.image).st_size, 720 * 512);
}

}  // namespace
}  // namespace torvek
