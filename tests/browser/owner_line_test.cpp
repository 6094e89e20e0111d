// The words under the hex view's bytes for each kind of owner, kept to the
// row: a long path gives up its middle, never the byte it begins with.
#include "browser/sector_owner_line.h"

#include <gtest/gtest.h>

namespace torvek {
namespace {

// file_system is an index, not a partition number: the first file has index 1, whose partition is
// 2, hence "In 2:" in its line. The second path is 111 characters long, more than the whole row.
DiskFiles two_file_systems() {
  DiskFiles disk;
  disk.file_systems.resize(2);
  disk.file_systems[0].partition = 1;
  disk.file_systems[1].partition = 2;
  disk.files.resize(2);
  disk.files[0].file_system = 1;
  disk.files[0].path = "/docs/letter.txt";
  disk.files[1].path = "/" + std::string(100, 'a') + "/notes.txt";
  disk.files[1].state = FileState::deleted;
  return disk;
}

TEST(OwnerLine, SaysWhoseTheSectorIsInTheRowsWidth) {
  DiskFiles disk = two_file_systems();
  struct Case {
    const char* what;
    SectorOwner owner;
    std::string text;
  };
  for (const Case& c :
       {Case{"no file system", {.kind = OwnerKind::nothing}, ""},
        Case{"metadata", {.kind = OwnerKind::metadata}, "File system metadata"},
        Case{"free space", {.kind = OwnerKind::free_space}, "Free space"},
        Case{"a file on the second file system", {.kind = OwnerKind::file, .file = 0, .offset = 4096},
             "In 2:/docs/letter.txt, from its byte 4,096"},
        Case{"a deleted file whose path is too long",
             {.kind = OwnerKind::file, .file = 1, .offset = 1048576},
             "In 1:/aaaaaaaaaaaaaaaaaa...aaaaaaaaaaaaaaa/notes.txt (deleted), from its byte 1,048,576"}}) {
    // All cases share one test, so a failure needs the case's name with it.
    SCOPED_TRACE(c.what);
    const std::string text = owner_line_text(disk, c.owner, 72);
    EXPECT_LE(text.size(), 72u);
    // The long path is checked by its width, its two ends and the dots. From "/notes.txt" on, the
    // line takes 45 of the 72 cells, which leaves 27 for "In 1:/", the dots and the letters kept.
    if (c.owner.file == 1) {
      EXPECT_EQ(text.size(), 72u);
      EXPECT_TRUE(text.starts_with("In 1:/aaa")) << text;
      EXPECT_TRUE(text.ends_with("/notes.txt (deleted), from its byte 1,048,576")) << text;
      EXPECT_NE(text.find("..."), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, c.text);
    }
  }
}

}  // namespace
}  // namespace torvek
