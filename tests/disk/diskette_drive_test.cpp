// Which drives take diskettes, by what is behind the letter: the floppy
// warning of the setup dialog is for those alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/disk/drive_map.h"
#include "platform/disk/host_disks.h"
#include "platform/disk/host_paths.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

// A device node of the kernel's floppy driver (major 2), as /dev/fd0 is;
// its stat is all these tests look at, so no floppy drive is needed.
TEST(DisketteDrive, AFloppyDeviceTakesDiskettesAnImageAFolderOrNothingDoesNot) {
  testing::TempDir dir;
  const std::string fd0 = dir.file("fd0");
  if (::mknod(fd0.c_str(), S_IFBLK | 0600, makedev(2, 0)) != 0)
    return testing::skip_or_fail(std::string("cannot make a floppy device node: ") + std::strerror(errno));
  fixtures::write_file(dir.file("floppy.img"), std::string(1474560, '\0'));
  std::filesystem::create_directory(dir.file("out"));
  DriveMap map;
  map['A'] = Drive{fd0, kind_of_path(fd0), {}};
  map['B'] = Drive{dir.file("floppy.img"), DriveKind::image, {}};
  map['C'] = Drive{dir.file("out"), DriveKind::directory, {}};
  HostDisks disks(map);
  EXPECT_TRUE(disks.diskette_drive('A'));
  EXPECT_TRUE(disks.diskette_drive('a'));
  EXPECT_FALSE(disks.diskette_drive('B')) << "an image of a diskette is a file, nothing to swap";
  EXPECT_FALSE(disks.diskette_drive('C'));
  EXPECT_FALSE(disks.diskette_drive('D')) << "no drive behind the letter";
  EXPECT_TRUE(on_diskette(fd0));
  EXPECT_FALSE(on_diskette(dir.file("missing")));
}

TEST(HostPaths, TheParentOfAPathAsGiven) {
  const struct {
    const char* path;
    const char* parent;
  } cases[] = {{"out", "."}, {"out/", "."}, {"a/b", "a"}, {"a/b/", "a"}, {"a//b", "a"}, {"/out", "/"}, {"/a/b", "/a"}};
  for (const auto& k : cases) EXPECT_EQ(parent_of(k.path), k.parent) << k.path;
}

}  // namespace
}  // namespace torvek
