// A file replaced whole through a temporary file taken before the work:
// what a folder cannot take is told at the start, the name holds the old
// text or the new one, and no temporary file is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/base/failure.h"
#include "platform/disk/held_file.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using fixtures::read_file;
using testing::TempDir;

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::function<void(const TextSink&)> text(std::string t) {
  return [t](const TextSink& sink) {
    sink(t.substr(0, 3));
    sink(t.substr(3));
  };
}

std::optional<Failure> refusal_of(const std::string& path) {
  try {
    HeldFile held(path);
  } catch (const Failure& f) {
    return f;
  }
  return std::nullopt;
}

TEST(HeldFile, EachReplacementIsTheWholeTextAndNoTemporaryFileStays) {
  TempDir dir;
  fixtures::write_file(dir.file("card.map"), "the map of an older read");
  {
    HeldFile held(dir.file("card.map"));
    EXPECT_EQ(read_file(dir.file("card.map")), "the map of an older read");
    EXPECT_EQ(names_in(dir.path()).size(), 2u) << "the temporary file is made at once";
    held.replace(text("# in progress\n"));
    EXPECT_EQ(read_file(dir.file("card.map")), "# in progress\n");
    held.replace(text("# completed\n0\t2879\tempty\n"));
    EXPECT_EQ(read_file(dir.file("card.map")), "# completed\n0\t2879\tempty\n");
  }
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"card.map"});
}

// The temporary name is short and of its own: a name near the file
// system's limit is as good as any other.
TEST(HeldFile, ANameOf250BytesIsTakenAndOneTooLongIsRefusedAtOnce) {
  TempDir dir;
  const std::string long_name = std::string(246, 'm') + ".map";
  {
    HeldFile held(dir.file(long_name));
    held.replace(text("# map\n"));
  }
  EXPECT_EQ(read_file(dir.file(long_name)), "# map\n");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{long_name});
  const std::optional<Failure> refused = refusal_of(dir.file(std::string(256, 'm')));
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->host_reason().find("File name too long"), std::string::npos) << refused->host_reason();
}

struct PlaceCase {
  const char* name;
  // The path of the file in a place that cannot take it; "" when the
  // machine cannot make such a place, with the reason in `why`.
  std::function<std::string(const TempDir&, std::string& why)> place;
  const char* says;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class HeldFilePlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(HeldFilePlace, ThatCannotTakeTheFileIsRefusedBeforeAnyWork) {
  TempDir dir;
  std::string why;
  const std::string path = GetParam().place(dir, why);
  if (path.empty()) return testing::skip_or_fail(why);
  const std::optional<Failure> refused = refusal_of(path);
  ASSERT_TRUE(refused) << path;
  EXPECT_NE(refused->host_reason().find(GetParam().says), std::string::npos) << refused->host_reason();
}

// Held for the life of the test binary: the mounts the cases use.
testing::TmpfsMount& read_only_tmpfs() {
  static testing::TmpfsMount m("size=64k", true);
  return m;
}
testing::TmpfsMount& tmpfs_without_inodes() {
  static testing::TmpfsMount m("size=64k,nr_inodes=1");  // the root directory takes the only one
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Places, HeldFilePlace,
    ::testing::Values(
        PlaceCase{"ReadOnlyFileSystem",
                  [](const TempDir&, std::string& why) {
                    if (!read_only_tmpfs().mounted()) return why = read_only_tmpfs().why_not(), std::string();
                    return read_only_tmpfs().path() + "/card.map";
                  },
                  "Read-only file system"},
        PlaceCase{"FileSystemWithNoFreeInode",
                  [](const TempDir&, std::string& why) {
                    if (!tmpfs_without_inodes().mounted()) return why = tmpfs_without_inodes().why_not(), std::string();
                    return tmpfs_without_inodes().path() + "/card.map";
                  },
                  "No space left on device"},
        PlaceCase{"ProcVersion", [](const TempDir&, std::string&) { return std::string("/proc/version"); },
                  "/proc/version: "},
        PlaceCase{"MissingFolder", [](const TempDir& d, std::string&) { return d.file("gone/card.map"); },
                  "No such file or directory"},
        PlaceCase{"Fifo",
                  [](const TempDir& d, std::string&) {
                    ::mkfifo(d.file("card.map").c_str(), 0600);
                    return d.file("card.map");
                  },
                  "card.map: not a regular file"},
        PlaceCase{"SymbolicLink",
                  [](const TempDir& d, std::string&) {
                    fixtures::write_file(d.file("notes"), "notes");
                    fs::create_symlink(d.file("notes"), d.file("card.map"));
                    return d.file("card.map");
                  },
                  "card.map: not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

// A write that fails leaves the name as it was and tells why.
TEST(HeldFile, AFullFileSystemLeavesTheOldTextAtTheName) {
  if (!testing::running_as_root()) return testing::skip_or_fail("a tmpfs mount needs root");
  testing::TmpfsMount small("size=64k");
  if (!small.mounted()) return testing::skip_or_fail(small.why_not());
  const std::string map = small.path() + "/card.map";
  fixtures::write_file(map, "old map\n");
  HeldFile held(map);
  fixtures::write_file(small.path() + "/filler", std::string(60 * 1024, 'f'));
  try {
    held.replace(text(std::string(64 * 1024, 'x')));
    ADD_FAILURE() << "a full file system took the map";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), err::disk_full);
    EXPECT_NE(f.host_reason().find(map + ": No space left on device"), std::string::npos) << f.host_reason();
  }
  EXPECT_EQ(read_file(map), "old map\n");
  ::unlink((small.path() + "/filler").c_str());
  held.replace(text("new map\n"));
  EXPECT_EQ(read_file(map), "new map\n");
}

// Withdrawn, the text this file put at the name goes; a file that someone
// else put there since stays.
TEST(HeldFile, WithdrawTakesAwayOnlyWhatItPutThere) {
  TempDir dir;
  HeldFile held(dir.file("card.map"));
  held.withdraw();  // nothing put yet: nothing to take
  held.replace(text("# in progress\n"));
  held.withdraw();
  EXPECT_FALSE(fs::exists(dir.file("card.map")));
  held.replace(text("# in progress\n"));
  fs::remove(dir.file("card.map"));
  fixtures::write_file(dir.file("card.map"), "a user's own file");
  held.withdraw();
  EXPECT_EQ(read_file(dir.file("card.map")), "a user's own file");
}

}  // namespace
}  // namespace torvek
