// The host output target: the directory held open, the old files cleared
// by name, the free room, and only our own regular files ever written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/base/failure.h"
#include "platform/disk/host_output_target.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using fixtures::read_file;
using fixtures::write_file;
using testing::TempDir;

// The failure an action raised: its number and its reason.
struct Raised {
  // Stays 0 when the action raised nothing, so a check for an error number then fails.
  int number = 0;
  std::string reason;
};

// Only a Failure is turned into a result; another exception goes on to the test framework and
// fails the test.
Raised raised_by(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& f) {
    return {f.number(), f.host_reason()};
  }
  return {};
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // The iterator gives no fixed order. Sorted by bytes, capitals come before small letters, as in
  // the lists the tests compare with.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HostOutputTarget, WritesEachFileAndTellsItDurableAtItsClose) {
  TempDir dir;
  HostOutputTarget target(dir.path(), {});
  std::vector<FileDurable> told;
  target.on_durable([&](const FileDurable& d) { told.push_back(d); });
  // Three buffers and a rest of 77 bytes, handed over in pieces of 1000: the bytes must come
  // through both full buffers and a partly filled one in order.
  const std::string bytes = testing::patterned_bytes(3 * target_buffer_bytes + 77, 5);
  target.open_file(1, "TORVEK1.DAT");
  for (std::size_t at = 0; at < bytes.size(); at += 1000) target.append(std::string_view(bytes).substr(at, 1000));
  EXPECT_TRUE(told.empty());
  target.close_file();
  target.open_file(2, "TORVEK2.DAT");
  target.append("two");
  target.close_file();
  target.finish();
  EXPECT_EQ(read_file(dir.file("TORVEK1.DAT")), bytes);
  EXPECT_EQ(read_file(dir.file("TORVEK2.DAT")), "two");
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].number, 1);
  EXPECT_EQ(told[0].bytes, bytes.size());
  EXPECT_EQ(told[0].error, 0);
  EXPECT_EQ(told[1].number, 2);
  EXPECT_EQ(told[1].bytes, 3u);
}

TEST(HostOutputTarget, AnOldFileOfTheNameHoldsOnlyWhatWasAppendedSince) {
  TempDir dir;
  // Far longer than the new text, so a tail left of the old file would show in the comparison.
  write_file(dir.file("TORVEK1.DAT"), std::string(10'000, 'o'));
  HostOutputTarget target(dir.path(), {});
  target.open_file(1, "TORVEK1.DAT");
  target.append("new");
  target.close_file();
  EXPECT_EQ(read_file(dir.file("TORVEK1.DAT")), "new");
}

TEST(HostOutputTarget, ClearsOurNamesOnlyAndRefusesAReadOnlyOneAfterTheOthers) {
  TempDir dir;
  for (const char* name : {"TORVEK1.DAT", "torvek12.dat", "Torvek3.Dat", "TORVEK.DAT", "TORVEK01.DAT",
                           "torvek-notes.dat", "TORVEK1.DAT.bak", "other.txt"})
    write_file(dir.file(name), "x");
  fs::create_directory(dir.file("TORVEK7.DAT"));
  HostOutputTarget target(dir.path(), {});
  // The names matched are TORVEK, a number without a leading zero and .DAT, in capitals or small
  // letters: the first three go. The directory TORVEK7.DAT has such a name but stays, and raises
  // nothing.
  target.clear_old_files();
  target.finish();  // the deletions go on behind the read until then
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"TORVEK.DAT", "TORVEK01.DAT", "TORVEK1.DAT.bak",
                                                             "TORVEK7.DAT", "other.txt", "torvek-notes.dat"}));
  write_file(dir.file("TORVEK2.DAT"), "x");
  write_file(dir.file("TORVEK4.DAT"), "x");
  ::chmod(dir.file("TORVEK2.DAT").c_str(), 0444);
  // Deleting a file needs write permission on the directory, not on the file, so the system would
  // let TORVEK2.DAT go: the refusal is the target's own. It comes after TORVEK4.DAT was deleted,
  // with no finish() needed for that.
  const Raised r = raised_by([&] { target.clear_old_files(); });
  EXPECT_EQ(r.number, err::path_file_access_error);
  EXPECT_NE(r.reason.find("TORVEK2.DAT"), std::string::npos) << r.reason;
  EXPECT_TRUE(testing::path_exists(dir.file("TORVEK2.DAT")));
  EXPECT_FALSE(testing::path_exists(dir.file("TORVEK4.DAT")));
}

TEST(HostOutputTarget, ASourceAmongTheOldFilesStays) {
  TempDir dir;
  write_file(dir.file("TORVEK1.DAT"), "the disk being read");
  write_file(dir.file("TORVEK2.DAT"), "old");
  // The source is known by its identity, not its name, so the file must exist when identity_of is
  // asked. The clearing keeps it, and TORVEK2.DAT is gone all the same when the failure arrives.
  HostOutputTarget target(dir.path(), {*identity_of(dir.file("TORVEK1.DAT"))});
  EXPECT_EQ(raised_by([&] { target.clear_old_files(); }).number, err::path_file_access_error);
  EXPECT_EQ(read_file(dir.file("TORVEK1.DAT")), "the disk being read");
  EXPECT_FALSE(testing::path_exists(dir.file("TORVEK2.DAT")));
}

struct RefusedCase {
  const char* name;
  std::function<void(const TempDir&)> plant;  // puts something in place of TORVEK1.DAT
  int number;
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// None of these is written, emptied, followed or waited on.
TEST_P(Refused, AnythingButOurOwnRegularFileIsRefusedWithItsName) {
  TempDir dir;
  write_file(dir.file("source.img"), "the disk being read");
  write_file(dir.file("elsewhere"), "a user's file");
  // Some cases link to source.img or elsewhere, so both have to be there first; the target is
  // built afterwards and finds the planted thing in place.
  GetParam().plant(dir);
  HostOutputTarget target(dir.path(), {*identity_of(dir.file("source.img"))});
  const Raised r = raised_by([&] { target.open_file(1, "TORVEK1.DAT"); });
  EXPECT_EQ(r.number, GetParam().number);
  EXPECT_NE(r.reason.find(dir.path() + "/TORVEK1.DAT: "), std::string::npos) << r.reason;
  EXPECT_EQ(read_file(dir.file("source.img")), "the disk being read");
  EXPECT_EQ(read_file(dir.file("elsewhere")), "a user's file");
  // The refusal leaves no file open: the next name opens.
  target.open_file(2, "TORVEK2.DAT");
  target.close_file();
}

// The hard link is an ordinary file by name and type; only its identity gives it away as the
// source. The symbolic link would lead the write to a user's file, and a plain open of a FIFO for
// writing waits for a reader.
INSTANTIATE_TEST_SUITE_P(
    Names, Refused,
    ::testing::Values(
        RefusedCase{"HardLinkToTheSource",
                    [](const TempDir& d) { ::link(d.file("source.img").c_str(), d.file("TORVEK1.DAT").c_str()); },
                    err::path_file_access_error},
        RefusedCase{"SymbolicLink",
                    [](const TempDir& d) { ::symlink(d.file("elsewhere").c_str(), d.file("TORVEK1.DAT").c_str()); },
                    err::path_file_access_error},
        RefusedCase{"Fifo", [](const TempDir& d) { ::mkfifo(d.file("TORVEK1.DAT").c_str(), 0666); },
                    err::path_file_access_error},
        RefusedCase{"Directory", [](const TempDir& d) { fs::create_directory(d.file("TORVEK1.DAT")); },
                    err::path_file_access_error},
        RefusedCase{"ReadOnlyFile",
                    [](const TempDir& d) {
                      // Root may write to a file of mode 0444, so in a run as root the refusal has
                      // to come from the mode bits, not from a failed open.
                      write_file(d.file("TORVEK1.DAT"), "kept");
                      ::chmod(d.file("TORVEK1.DAT").c_str(), 0444);
                    },
                    err::path_file_access_error}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostOutputTarget, ADirectoryRenamedAndReplacedByALinkRedirectsNothing) {
  TempDir dir;
  fs::create_directory(dir.file("out"));
  fs::create_directory(dir.file("elsewhere"));
  HostOutputTarget target(dir.file("out"), {});
  fs::rename(dir.file("out"), dir.file("moved"));
  fs::create_directory_symlink(dir.file("elsewhere"), dir.file("out"));
  // The path now leads to elsewhere, so a target that looked it up again would write there. The
  // file landing in moved shows that names are resolved from the directory opened in the
  // constructor.
  target.open_file(1, "TORVEK1.DAT");
  target.append("bytes");
  target.close_file();
  target.finish();
  EXPECT_EQ(read_file(dir.file("moved/TORVEK1.DAT")), "bytes");
  EXPECT_TRUE(names_in(dir.file("elsewhere")).empty());
}

TEST(HostOutputTarget, AMissingDirectoryIsPathNotFound) {
  TempDir dir;
  const Raised r = raised_by([&] { HostOutputTarget target(dir.file("none"), {}); });
  EXPECT_EQ(r.number, err::path_not_found);
  EXPECT_NE(r.reason.find(dir.file("none")), std::string::npos);
}

TEST(HostOutputTarget, RoomIsTheFreeBytesOfTheFileSystemPastAnySixteenBitCount) {
  TempDir dir;
  HostOutputTarget target(dir.path(), {});
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(dir.path().c_str(), &vfs), 0);
  // f_bavail leaves out the blocks kept for root and is counted in units of f_frsize, so the
  // product is the bytes a user can still write.
  const std::uint64_t want = std::uint64_t{vfs.f_bavail} * vfs.f_frsize;
  const std::uint64_t room = target.room();
  // Other writers on the machine move it a little between the two looks.
  EXPECT_NEAR(static_cast<double>(room), static_cast<double>(want), 64.0 * 1024 * 1024);
  if (!testing::running_as_root()) return testing::skip_or_fail("tmpfs mounts need root");
  testing::TmpfsMount tmpfs("size=4m");
  if (!tmpfs.mounted()) return testing::skip_or_fail(tmpfs.why_not());
  // Nothing else writes to a fresh tmpfs, so here the count is exact: 4194304 bytes, well past
  // 65535.
  EXPECT_EQ(HostOutputTarget(tmpfs.path(), {}).room(), 4u * 1024 * 1024);
}

TEST(HostOutputTarget, AFullDiskClosesTheFileTellsWhatReachedItAndRaises61) {
  if (!testing::running_as_root()) return testing::skip_or_fail("tmpfs mounts need root");
  testing::TmpfsMount tmpfs("size=256k");
  if (!tmpfs.mounted()) return testing::skip_or_fail(tmpfs.why_not());
  HostOutputTarget target(tmpfs.path(), {});
  std::vector<FileDurable> told;
  target.on_durable([&](const FileDurable& d) { told.push_back(d); });
  target.open_file(1, "TORVEK1.DAT");
  const std::string bytes = testing::patterned_bytes(600 * 1024, 9);
  // Both appends and the close stand in one action, so the failure may come from whichever of them
  // meets it. 600 KiB cannot fit in 256 KiB, so one of them has to raise.
  const Raised r = raised_by([&] {
    target.append(bytes.substr(0, 100 * 1024));
    target.append(bytes.substr(100 * 1024));
    target.close_file();
  });
  EXPECT_EQ(r.number, err::disk_full);
  EXPECT_NE(r.reason.find(tmpfs.path() + "/TORVEK1.DAT: "), std::string::npos) << r.reason;
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].error, ENOSPC);
  const std::string on_disk = read_file(tmpfs.path() + "/TORVEK1.DAT");
  // The report counts what is in the file, not what was appended, and the file holds an unbroken
  // start of the data.
  EXPECT_EQ(told[0].bytes, on_disk.size());
  EXPECT_GT(on_disk.size(), 0u);
  EXPECT_LT(on_disk.size(), bytes.size());
  EXPECT_EQ(on_disk, bytes.substr(0, on_disk.size()));
  // Closed by the failure: a second close tells nothing more.
  target.close_file();
  EXPECT_EQ(told.size(), 1u);
}

}  // namespace
}  // namespace torvek
