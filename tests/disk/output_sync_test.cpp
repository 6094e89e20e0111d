// The output files reach the disk: one fsync per closed file, after its
// last byte, and a failing fsync raised as the error it maps to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/disk/host_output_target.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/fsync_probe.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using testing::failure_of;
using testing::FsyncProbe;
using testing::SyncedFile;
using testing::TempDir;

// The syncs of the files alone, the folder's own left out, in the order
// of the files' inodes: the target syncs files on several threads at once.
std::vector<SyncedFile> file_syncs(const FsyncProbe& probe, const TempDir& dir) {
  const SyncedFile folder = testing::file_at(dir.path().c_str());
  std::vector<SyncedFile> files;
  for (const SyncedFile& f : probe.calls())
    if (!testing::same_inode(f, folder)) files.push_back(f);
  std::sort(files.begin(), files.end(), [](const SyncedFile& a, const SyncedFile& b) { return a.inode < b.inode; });
  return files;
}

TEST(OutputSync, EachClosedFileIsSyncedOnceWithAllItsBytes) {
  TempDir dir;
  HostOutputTarget disks(dir.path(), {});
  // Several buffers' worth, the last of it still held back at the close.
  const std::string big = testing::patterned_bytes(200'000, 41);
  FsyncProbe probe;
  disks.open_file(1, "TORVEK1.DAT");
  for (std::size_t at = 0; at < big.size(); at += 1000) disks.append(std::string_view(big).substr(at, 1000));
  disks.close_file();
  disks.open_file(2, "TORVEK2.DAT");
  disks.close_file();
  disks.close_file();  // nothing open: nothing to sync
  disks.finish();
  std::vector<SyncedFile> expected = {testing::file_at(dir.file("TORVEK1.DAT").c_str()),
                                      testing::file_at(dir.file("TORVEK2.DAT").c_str())};
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")), big);
  EXPECT_EQ(expected[1].size, 0);
  if (expected[1].inode < expected[0].inode) std::swap(expected[0], expected[1]);
  EXPECT_EQ(file_syncs(probe, dir), expected);
}

TEST(OutputSync, AFileLeftOpenIsSyncedWhenTheTargetEnds) {
  TempDir dir;
  FsyncProbe probe;
  {
    HostOutputTarget disks(dir.path(), {});
    disks.open_file(1, "TORVEK1.DAT");
    disks.append("held back in the buffer");
  }
  EXPECT_EQ(file_syncs(probe, dir), std::vector<SyncedFile>{testing::file_at(dir.file("TORVEK1.DAT").c_str())});
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")), "held back in the buffer");
}

struct FailedSyncCase {
  const char* name;
  int errnum;
  int raised;  // the error number of the host failure table; 0 for none
};

void PrintTo(const FailedSyncCase& c, std::ostream* os) { *os << c.name; }

class FailedSync : public ::testing::TestWithParam<FailedSyncCase> {};

TEST_P(FailedSync, RaisesTheMappedNumberWithTheFileClosedAndItsBytesKept) {
  const FailedSyncCase& c = GetParam();
  TempDir dir;
  HostOutputTarget disks(dir.path(), {});
  FsyncProbe probe;
  probe.fail_with(c.errnum);
  disks.open_file(1, "TORVEK1.DAT");
  disks.append("written before the sync");
  // The sync may be done behind the read: its failure comes by the finish
  // at the latest.
  EXPECT_EQ(failure_of([&] {
              disks.close_file();
              disks.finish();
            }),
            c.raised);
  EXPECT_EQ(file_syncs(probe, dir).size(), 1u);
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")), "written before the sync");
  // Closed either way: another file opens without 55.
  probe.fail_with(0);
  disks.open_file(2, "TORVEK2.DAT");
  disks.close_file();
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FailedSync,
    ::testing::Values(FailedSyncCase{"InputOutputErrorIs57", EIO, 57},
                      FailedSyncCase{"NoSpaceIs61", ENOSPC, 61},
                      FailedSyncCase{"QuotaIs61", EDQUOT, 61},
                      FailedSyncCase{"ReadOnlyIs70", EROFS, 70},
                      FailedSyncCase{"AnyOtherFailureIs75", EBADF, 75},
                      // A file system that cannot sync has nothing more to write.
                      FailedSyncCase{"NoSyncSupportIsNoFailure", EINVAL, 0}),
    [](const ::testing::TestParamInfo<FailedSyncCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
