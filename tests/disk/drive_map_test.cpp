/*
 * Checks how parse_drive_map turns LETTER=PATH arguments and a working directory into a drive map,
 * and how kind_of_path sorts paths. A good parse fills map; a refused one leaves it empty and puts
 * the reason in error. A temporary directory serves as the working directory, so the default of
 * drive C can be compared with a known path.
 */
#include "platform/disk/drive_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using testing::TempDir;

TEST(DriveMap, DefaultsAreTheCurrentDirectoryAndTheFloppyDevices) {
  TempDir cwd;
  const DriveMapResult r = parse_drive_map({}, cwd.path());
  // ASSERT, because the lines below dereference map, which is empty after a refusal.
  ASSERT_TRUE(r.map) << r.error;
  EXPECT_EQ(r.map->current, 'C');
  EXPECT_EQ((*r.map)['C'].path, cwd.path());
  EXPECT_EQ((*r.map)['C'].kind, DriveKind::directory);
  const char* floppies[] = {"/dev/fd0", "/dev/fd1"};
  for (int i = 0; i < 2; ++i) {
    const Drive& d = (*r.map)[static_cast<char>('A' + i)];
    // The expected answer depends on the host: a floppy letter is mapped where its device node
    // exists and is left without a drive elsewhere.
    if (testing::path_exists(floppies[i])) {
      EXPECT_EQ(d.path, floppies[i]);
    } else {
      EXPECT_EQ(d.kind, DriveKind::none);
    }
  }
  for (char letter = 'D'; letter <= 'G'; ++letter) EXPECT_EQ((*r.map)[letter].kind, DriveKind::none) << letter;
}

TEST(DriveMap, ArgumentsOverrideLetterByLetter) {
  TempDir cwd;
  fixtures::write_file(cwd.file("floppy.img"), "image");
  ASSERT_EQ(::mkdir(cwd.file("out").c_str(), 0755), 0);
  // The lower-case a must land on drive A, and the C argument must replace the default rather than
  // count as a second C.
  const DriveMapResult r = parse_drive_map({"a=floppy.img", "C=" + cwd.file("out"), "G=/"}, cwd.path());
  ASSERT_TRUE(r.map) << r.error;
  EXPECT_EQ((*r.map)['A'].path, cwd.file("floppy.img"));  // relative to the working directory
  EXPECT_EQ((*r.map)['A'].kind, DriveKind::image);
  EXPECT_EQ((*r.map)['C'].path, cwd.file("out"));
  EXPECT_EQ((*r.map)['C'].kind, DriveKind::directory);
  EXPECT_EQ((*r.map)['G'].kind, DriveKind::directory);
  EXPECT_EQ(r.map->current, 'C');
}

struct BadArgument {
  const char* arg;
  const char* mentions;  // a part of the error line
};

class DriveMapErrors : public ::testing::TestWithParam<BadArgument> {};

TEST_P(DriveMapErrors, RefusedWithOneClearLine) {
  TempDir cwd;
  // "C=." is valid by itself, so the refusal comes from the row's argument; it also makes the rows
  // "c=/tmp" and "C=." duplicates, whatever the case of the letter.
  const DriveMapResult r = parse_drive_map({"C=.", GetParam().arg}, cwd.path());
  EXPECT_FALSE(r.map);
  EXPECT_NE(r.error.find(GetParam().mentions), std::string::npos) << r.error;
  EXPECT_EQ(r.error.find('\n'), std::string::npos);
}

// H and z are letters outside the range and get the "A to G" line, while 1 is no letter at all and
// gets the one about the form.
INSTANTIATE_TEST_SUITE_P(Cases, DriveMapErrors,
                         ::testing::Values(BadArgument{"A", "LETTER=PATH"}, BadArgument{"A=", "LETTER=PATH"},
                                           BadArgument{"AB=/tmp", "LETTER=PATH"},
                                           BadArgument{"=/tmp", "LETTER=PATH"},
                                           BadArgument{"1=/tmp", "LETTER=PATH"},
                                           BadArgument{"/tmp", "LETTER=PATH"},
                                           BadArgument{"H=/tmp", "A to G"}, BadArgument{"z=/tmp", "A to G"},
                                           BadArgument{"A=/no/such/image.img", "/no/such/image.img"},
                                           BadArgument{"B=/dev/null", "not a disk image"},
                                           BadArgument{"c=/tmp", "drive letter C is given twice"},
                                           BadArgument{"C=.", "drive letter C is given twice"}));

TEST(DriveKind, OfEachKindOfPath) {
  TempDir dir;
  fixtures::write_file(dir.file("f.img"), "");
  EXPECT_EQ(kind_of_path(dir.file("f.img")), DriveKind::image);
  EXPECT_EQ(kind_of_path(dir.path()), DriveKind::directory);
  // /dev/null exists but is neither a regular file, a directory nor a block device, so it has the
  // same kind as a missing path.
  EXPECT_EQ(kind_of_path("/dev/null"), DriveKind::none);
  EXPECT_EQ(kind_of_path(dir.file("missing")), DriveKind::none);
  struct stat st {};
  // A host without loop devices has no such node, so the block device kind is checked just where
  // there is one.
  if (::stat("/dev/loop0", &st) == 0 && S_ISBLK(st.st_mode)) {
    EXPECT_EQ(kind_of_path("/dev/loop0"), DriveKind::block_device);
  }
}

}  // namespace
}  // namespace torvek
