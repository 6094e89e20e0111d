// The output target's write-behind: bytes reach the file as they are
// appended, the syncs happen behind the read and are told only once they
// and the directory's succeeded, a failed sync is raised and tells no
// bytes, and the old files go without a new file ever meeting one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/failure.h"
#include "platform/disk/host_output_target.h"
#include "platform/disk/output_names.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/fsync_probe.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using fixtures::read_file;
using testing::FsyncProbe;
using testing::SyncedFile;
using testing::TempDir;

long long size_on_disk(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

int raised_number(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& f) {
    return f.number();
  }
  return 0;
}

// Waits, with a generous deadline, until the probe saw `count` syncs.
bool wait_for_syncs(const FsyncProbe& probe, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (probe.calls().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(WriteBehind, AppendedBytesAreInTheFileBeforeItsClose) {
  TempDir dir;
  HostOutputTarget target(dir.path(), {});
  const std::string bytes = testing::patterned_bytes(360 * 1024, 3);
  target.open_file(1, "TORVEK1.DAT");
  for (std::size_t at = 0; at < bytes.size(); at += 512) {
    target.append(std::string_view(bytes).substr(at, 512));
    // All but the piece still held back is in the file already.
    const long long in_file = size_on_disk(dir.file("TORVEK1.DAT"));
    ASSERT_GE(in_file + static_cast<long long>(target_buffer_bytes), static_cast<long long>(at + 512)) << at;
  }
  EXPECT_LT(target_buffer_bytes, bytes.size() / 4);
  EXPECT_EQ(read_file(dir.file("TORVEK1.DAT")), bytes.substr(0, read_file(dir.file("TORVEK1.DAT")).size()));
  target.finish();
  EXPECT_EQ(read_file(dir.file("TORVEK1.DAT")), bytes);
}

// Each file is told durable only once the probe saw it synced whole and
// the directory synced after it; when finish returns, every file and then
// the directory were synced.
TEST(WriteBehind, EachFileIsToldAfterItsSyncAndTheDirectorysAndFinishWaitsForAll) {
  TempDir dir;
  HostOutputTarget target(dir.path(), {});
  const SyncedFile directory = testing::file_at(dir.path().c_str());
  FsyncProbe probe;
  std::vector<FileDurable> told;
  std::vector<std::string> names;
  const auto index_of = [](const std::vector<SyncedFile>& calls, const SyncedFile& f, std::size_t from = 0) {
    for (std::size_t i = from; i < calls.size(); ++i)
      if (calls[i].device == f.device && calls[i].inode == f.inode) return i;
    return calls.size();
  };
  target.on_durable([&](const FileDurable& d) {
    const std::vector<SyncedFile> calls = probe.calls();
    const SyncedFile file = testing::file_at(dir.file(output_file_name(d.number)).c_str());
    const std::size_t synced_at = index_of(calls, file);
    ASSERT_LT(synced_at, calls.size()) << "told before its sync: file " << d.number;
    EXPECT_EQ(calls[synced_at].size, static_cast<long long>(d.bytes));
    EXPECT_LT(index_of(calls, testing::file_at(dir.path().c_str()), synced_at), calls.size())
        << "told before the directory's sync: file " << d.number;
    told.push_back(d);
  });
  const int files = 40;
  for (int n = 1; n <= files; ++n) {
    target.open_file(n, output_file_name(n));
    target.append(testing::patterned_bytes(static_cast<std::size_t>(n) * 3000, n));
    target.close_file();
  }
  target.finish();
  ASSERT_EQ(told.size(), static_cast<std::size_t>(files));
  const std::vector<SyncedFile> calls = probe.calls();
  std::size_t last_file_sync = 0;
  for (int n = 1; n <= files; ++n) {
    EXPECT_EQ(told[n - 1].number, n);
    EXPECT_EQ(told[n - 1].bytes, static_cast<std::uint64_t>(n) * 3000);
    EXPECT_EQ(told[n - 1].error, 0);
    const std::size_t at = index_of(calls, testing::file_at(dir.file(output_file_name(n)).c_str()));
    ASSERT_LT(at, calls.size()) << "never synced: file " << n;
    last_file_sync = std::max(last_file_sync, at);
  }
  EXPECT_LT(index_of(calls, directory, last_file_sync), calls.size()) << "no sync of the directory after the files";
}

struct FailedSyncCase {
  const char* name;
  int errnum;
  int raised;
};

void PrintTo(const FailedSyncCase& c, std::ostream* os) { *os << c.name; }

class FailedSyncBehind : public ::testing::TestWithParam<FailedSyncCase> {};

// The file before the failure stays durable; the failed one is told with
// no bytes and its error, and the failure is raised by a call after its
// close, at the latest by finish.
TEST_P(FailedSyncBehind, IsToldWithoutBytesAndRaised) {
  TempDir dir;
  HostOutputTarget target(dir.path(), {});
  FsyncProbe probe;
  std::vector<FileDurable> told;
  target.on_durable([&](const FileDurable& d) { told.push_back(d); });
  target.open_file(1, "TORVEK1.DAT");
  target.append("synced well");
  target.close_file();
  ASSERT_TRUE(wait_for_syncs(probe, 2));  // the file, then the directory
  probe.fail_with(GetParam().errnum);
  target.open_file(2, "TORVEK2.DAT");
  target.append("lost to the failed sync");
  // Raised by the close itself where the sync was done that soon.
  EXPECT_EQ(raised_number([&] {
              target.close_file();
              target.finish();
            }),
            GetParam().raised);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].number, 1);
  EXPECT_EQ(told[0].bytes, 11u);
  EXPECT_EQ(told[0].error, 0);
  EXPECT_EQ(told[1].number, 2);
  EXPECT_EQ(told[1].bytes, 0u);
  EXPECT_EQ(told[1].error, GetParam().errnum);
  // The file keeps what was written, though nothing of it counts.
  EXPECT_EQ(read_file(dir.file("TORVEK2.DAT")), "lost to the failed sync");
}

INSTANTIATE_TEST_SUITE_P(Errors, FailedSyncBehind,
                         ::testing::Values(FailedSyncCase{"Eio", EIO, err::device_io_error},
                                           FailedSyncCase{"DiskFull", ENOSPC, err::disk_full}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file's name is on the disk only once its folder's sync returned: a
// file is told durable after that, never before, and when that sync fails
// every file it was for is told with the error and no bytes, and the
// failure is raised.
TEST(WriteBehind, AFolderSyncThatFailsLeavesTheFilesItWasForNotDurable) {
  TempDir dir;
  HostOutputTarget target(dir.path(), {});
  const SyncedFile folder = testing::file_at(dir.path().c_str());
  const auto is_folder = [folder](const SyncedFile& f) { return testing::same_inode(f, folder); };
  FsyncProbe probe;
  std::vector<FileDurable> told;
  std::vector<std::string> told_early;
  target.on_durable([&](const FileDurable& d) {
    told.push_back(d);
    // The events so far: the file's own sync, then the folder's, returned.
    const SyncedFile file = testing::file_at(dir.file(output_file_name(d.number)).c_str());
    bool file_synced = false, folder_after = false;
    for (const testing::SyncEvent& e : probe.events()) {
      if (!e.sync()) continue;
      if (testing::same_inode(e.file, file)) file_synced = true;
      if (file_synced && is_folder(e.file)) folder_after = true;
    }
    if (!folder_after) told_early.push_back(output_file_name(d.number));
  });
  // A folder's sync that takes its time, as a journal's commit does: a
  // file told while it runs is told too early.
  probe.before_each([&](const testing::SyncEvent& e) {
    if (e.sync() && is_folder(e.file)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  probe.fail_where(is_folder, EIO);
  const int files = 5;
  EXPECT_EQ(raised_number([&] {
              for (int n = 1; n <= files; ++n) {
                target.open_file(n, output_file_name(n));
                target.append(testing::patterned_bytes(3000, n));
                target.close_file();
              }
              target.finish();
            }),
            err::device_io_error);
  EXPECT_TRUE(told_early.empty()) << "told before its folder's sync returned: " << told_early.front();
  ASSERT_FALSE(told.empty());
  for (std::size_t i = 0; i < told.size(); ++i) {
    EXPECT_EQ(told[i].number, static_cast<int>(i) + 1);
    EXPECT_EQ(told[i].bytes, 0u) << "file " << told[i].number;
    EXPECT_EQ(told[i].error, EIO) << "file " << told[i].number;
  }
}

// Many old files, each gone before a new file of its number opens: the
// new files hold only their own bytes, the others are gone at the end,
// and a user's file stays.
TEST(WriteBehind, OldFilesGoBehindTheReadAndNeverMeetANewOne) {
  TempDir dir;
  const int old_files = 300;
  for (int n = 1; n <= old_files; ++n)
    fixtures::write_file(dir.file(n % 2 ? output_file_name(n) : "torvek" + std::to_string(n) + ".dat"),
                         std::string(4096, 'o'));
  fixtures::write_file(dir.file("torvek-notes.dat"), "a user's");
  HostOutputTarget target(dir.path(), {});
  target.clear_old_files();
  for (int n = 1; n <= 3; ++n) {
    target.open_file(n, output_file_name(n));
    target.append("new " + std::to_string(n));
    target.close_file();
  }
  target.finish();
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(read_file(dir.file(output_file_name(n))), "new " + std::to_string(n));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"TORVEK1.DAT", "TORVEK2.DAT", "TORVEK3.DAT", "torvek-notes.dat"}));
}

}  // namespace
}  // namespace torvek
