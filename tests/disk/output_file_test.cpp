// The output files of a read: open, append and close through the host
// output target, and the target drive of the full screen opened as one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "platform/base/failure.h"
#include "platform/disk/host_disks.h"
#include "platform/disk/host_output_target.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using testing::failure_of;
using testing::TempDir;

DriveMap map_with(char letter, const std::string& path) {
  DriveMap map = testing::empty_map();
  testing::map_drive(map, letter, path);
  return map;
}

TEST(OutputTarget, ExistingFileHoldsOnlyTheBytesAppendedSinceTheOpen) {
  TempDir dir;
  // Longer than the 300 bytes written later, so old bytes left behind by an open that did not
  // truncate would show in the comparison.
  fixtures::write_file(dir.file("TORVEK1.DAT"), std::string(10'000, 'o'));
  HostOutputTarget disks(dir.path(), {});
  const std::string bytes = testing::patterned_bytes(300, 29);
  disks.open_file(1, "TORVEK1.DAT");
  disks.append(bytes.substr(0, 120));
  disks.append(bytes.substr(120));
  disks.close_file();
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")), bytes);
}

TEST(OutputTarget, EveryByteValueIsWrittenUnchangedAcrossBufferFills) {
  TempDir dir;
  HostOutputTarget disks(dir.path(), {});
  std::string every;
  for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
  // Bytes that a text-mode writer might translate or take as an end of file: carriage return, line
  // feed and 0x1A, in pairs and alone.
  const std::string line_ends = "\r\n\x1A\r\x1A\n";
  std::string expected;
  disks.open_file(1, "TORVEK1.DAT");
  // Pieces of uneven sizes, far more than one buffer's worth.
  for (int i = 0; i < 2000; ++i) {
    // The tail of `every` from i % 256 on, plus the 6 bytes of `line_ends`: 262 bytes at i = 0
    // down to 7 at i = 255, then round again. The 2000 pieces come to 273,992 bytes, well past the
    // 128 KiB checked below.
    const std::string piece = every.substr(static_cast<std::size_t>(i % 256)) + line_ends;
    disks.append(piece);
    expected += piece;
  }
  disks.append("");
  disks.close_file();
  EXPECT_GT(expected.size(), 2 * 64 * 1024u);
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")), expected);
}

TEST(OutputTarget, NewFileTakesTheUmask) {
  TempDir dir;
  HostOutputTarget disks(dir.path(), {});
  // The umask belongs to the whole process, so it is changed for the open alone and put back at
  // once. The mode is settled when the file is created: 0666 without the bits of 027 leaves 0640.
  const mode_t old = ::umask(027);
  disks.open_file(2, "TORVEK2.DAT");
  ::umask(old);
  disks.append("abc");
  disks.close_file();
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK2.DAT")), "abc");
  EXPECT_EQ(testing::stat_of(dir.file("TORVEK2.DAT")).st_mode & 0777, 0640u);
}

TEST(OutputTarget, SecondOpenWhileOneIsOpenRaises55) {
  TempDir dir;
  HostOutputTarget disks(dir.path(), {});
  disks.open_file(1, "TORVEK1.DAT");
  disks.append("first");
  // The refusal has to come before the second name is touched: no TORVEK2.DAT may appear, and the
  // first file stays open and takes further bytes.
  EXPECT_EQ(failure_of([&] { disks.open_file(2, "TORVEK2.DAT"); }), err::file_already_open);
  disks.append(" still");
  disks.close_file();
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")), "first still");
  EXPECT_FALSE(testing::path_exists(dir.file("TORVEK2.DAT")));
}

TEST(OutputTarget, SymbolicLinkOfTheNameIsRefusedNotFollowed) {
  TempDir dir;
  TempDir elsewhere;
  const std::string victim = elsewhere.file("victim.txt");
  fixtures::write_file(victim, "precious");
  ASSERT_EQ(::symlink(victim.c_str(), dir.file("TORVEK1.DAT").c_str()), 0);
  // A dangling link is the second case: a creating open that followed it would make `not-yet` in
  // the other folder.
  ASSERT_EQ(::symlink(elsewhere.file("not-yet").c_str(), dir.file("TORVEK2.DAT").c_str()), 0);
  HostOutputTarget disks(dir.path(), {});
  EXPECT_EQ(failure_of([&] { disks.open_file(1, "TORVEK1.DAT"); }), err::path_file_access_error);
  EXPECT_EQ(failure_of([&] { disks.open_file(2, "TORVEK2.DAT"); }), err::path_file_access_error);
  EXPECT_EQ(fixtures::read_file(victim), "precious");
  EXPECT_FALSE(testing::path_exists(elsewhere.file("not-yet")));
  EXPECT_TRUE(S_ISLNK(testing::stat_of(dir.file("TORVEK1.DAT")).st_mode));
  // Nothing was left open by the refusals.
  disks.open_file(3, "TORVEK3.DAT");
  disks.close_file();
}

TEST(OutputTarget, ReadOnlyFileOfTheNameRaises75AndKeepsItsBytes) {
  TempDir dir;
  fixtures::write_file(dir.file("TORVEK1.DAT"), "old");
  ASSERT_EQ(::chmod(dir.file("TORVEK1.DAT").c_str(), 0444), 0);
  HostOutputTarget disks(dir.path(), {});
  // Nothing here skips the test for root, which the mode bits of a file do not normally stop, so a
  // refusal resting on the host's permission check alone would not pass there.
  EXPECT_EQ(failure_of([&] { disks.open_file(1, "TORVEK1.DAT"); }), err::path_file_access_error);
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")), "old");
}

// The target drive of the full screen: its folder, gone since the drive
// map was made, is 76; a drive that holds no files is 68.
TEST(OutputTarget, MissingFolderRaises76AndOtherDrivesRaise68) {
  TempDir dir;
  TempDir images;
  fixtures::write_file(images.file("disk.img"), fixtures::build_floppy(fixtures::FloppySize::kb360, {}));
  DriveMap map = map_with('C', dir.path());
  testing::map_drive(map, 'A', images.file("disk.img"));
  testing::map_drive(map, 'D', dir.path());
  map['D'].path = dir.file("gone");
  HostDisks disks(map);
  EXPECT_EQ(failure_of([&] { disks.open_target('D'); }), err::path_not_found);
  EXPECT_EQ(failure_of([&] { disks.open_target('A'); }), err::device_unavailable);
  EXPECT_EQ(failure_of([&] { disks.open_target('E'); }), err::device_unavailable);
  EXPECT_FALSE(testing::path_exists(dir.file("gone")));
}

TEST(OutputTarget, AppendWithoutAnOpenFileRaises75AndCloseDoesNothing) {
  TempDir dir;
  HostOutputTarget disks(dir.path(), {});
  // Closing with no file open must not raise; the append after it must, so its bytes are not lost
  // in silence.
  disks.close_file();
  EXPECT_EQ(failure_of([&] { disks.append("lost"); }), err::path_file_access_error);
}

TEST(OutputTarget, FileLeftOpenIsClosedWithItsBytesAtTheEnd) {
  TempDir dir;
  {
    // The inner scope destroys the target before the file is read; without a close_file, its
    // destructor is what writes the bytes out.
    HostOutputTarget disks(dir.path(), {});
    disks.open_file(1, "TORVEK1.DAT");
    disks.append("held back in the buffer");
  }
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")), "held back in the buffer");
}

TEST(OutputTarget, FullDiskRaises61WithTheFileClosedHoldingWhatFitted) {
  testing::TmpfsMount small("size=64k");
  if (!small.mounted()) return testing::skip_or_fail(small.why_not());
  HostOutputTarget disks(small.path(), {});
  const std::string data = testing::patterned_bytes(1024 * 1024, 31);
  disks.open_file(1, "TORVEK1.DAT");
  int raised = 0;
  std::size_t offered = 0;
  // Offers up to 1 MiB in pieces of 4096 bytes to a 64 KiB disk and stops at the first failure.
  for (; offered < data.size() && raised == 0; offered += 4096)
    raised = failure_of([&] { disks.append(std::string_view(data).substr(offered, 4096)); });
  // Buffered bytes may meet the full disk only when the file is closed, so the error is accepted
  // from there too.
  if (raised == 0) raised = failure_of([&] { disks.close_file(); });
  EXPECT_EQ(raised, err::disk_full);
  const std::string kept = fixtures::read_file(small.path() + "/TORVEK1.DAT");
  EXPECT_GT(kept.size(), 0u);
  // What was kept must be an unbroken start of the data; its length is left open, as the file
  // system decides how much fits.
  EXPECT_EQ(kept, data.substr(0, kept.size()));
  // It filled the disk: nothing that fitted was dropped.
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(small.path().c_str(), &vfs), 0);
  EXPECT_EQ(vfs.f_bavail, 0u);
  // The file is closed: a new one opens without 55 and closing twice is fine.
  disks.close_file();
  ASSERT_EQ(::unlink((small.path() + "/TORVEK1.DAT").c_str()), 0);
  disks.open_file(2, "TORVEK2.DAT");
  disks.append("after");
  disks.close_file();
  EXPECT_EQ(fixtures::read_file(small.path() + "/TORVEK2.DAT"), "after");
}

TEST(OutputTarget, FullDiskAtTheCloseRaises61Too) {
  testing::TmpfsMount small("size=64k");
  if (!small.mounted()) return testing::skip_or_fail(small.why_not());
  HostOutputTarget disks(small.path(), {});
  // Leaves at most 64 - 60 = 4 KiB, so the 8 KiB appended next cannot fit and the shortage first
  // shows when the buffer is written at the close.
  fixtures::write_file(small.path() + "/FILL.DAT", std::string(60 * 1024, 'f'));
  const std::string data = testing::patterned_bytes(8 * 1024, 37);  // stays in the buffer
  disks.open_file(1, "TORVEK1.DAT");
  disks.append(data);
  EXPECT_EQ(failure_of([&] { disks.close_file(); }), err::disk_full);
  const std::string kept = fixtures::read_file(small.path() + "/TORVEK1.DAT");
  EXPECT_LT(kept.size(), data.size());
  EXPECT_EQ(kept, data.substr(0, kept.size()));
  disks.open_file(1, "TORVEK1.DAT");  // closed: no 55
  disks.close_file();
}

TEST(OutputTarget, ReadOnlyMountRaises70) {
  testing::TmpfsMount read_only("size=64k", true);
  if (!read_only.mounted()) return testing::skip_or_fail(read_only.why_not());
  HostOutputTarget disks(read_only.path(), {});
  EXPECT_EQ(failure_of([&] { disks.open_file(1, "TORVEK1.DAT"); }), err::permission_denied);
}

// The error number of opening `name` on drive C, or -1 when the open had
// not come back after a second. A FIFO writer stuck waiting is let go by
// opening the FIFO for reading, so a hang fails the test instead of
// stopping it.
int open_within_a_second(HostOutputTarget& disks, const std::string& host_path) {
  std::promise<int> done;
  std::future<int> result = done.get_future();
  // The thread holds references to `done` and to the arguments, so both ways out join it before
  // returning.
  std::thread opener([&] {
    done.set_value(failure_of([&] { disks.open_file(1, "TORVEK1.DAT"); }));
  });
  if (result.wait_for(std::chrono::seconds(1)) == std::future_status::ready) {
    opener.join();
    return result.get();
  }
  // O_NONBLOCK lets this open return without waiting for a writer, and the descriptor stays open
  // until the join so that the stuck open finds its reader.
  const int reader = ::open(host_path.c_str(), O_RDONLY | O_NONBLOCK);
  opener.join();
  if (reader >= 0) ::close(reader);
  return -1;
}

bool make_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; the struct was zeroed, so the path stays
  // terminated even when cut short.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (fd >= 0) ::close(fd);  // the socket file stays
  return bound;
}

// One kind of node to put where the output file should go: `make` creates it at the path and
// returns whether that worked, and `type` is the S_IFMT value it must still have after the
// refusal.
struct NodeCase {
  const char* name;
  bool needs_root;  // mknod of a device node
  std::function<bool(const std::string& path)> make;
  mode_t type;
};

void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

class NotARegularFile : public ::testing::TestWithParam<NodeCase> {};

TEST_P(NotARegularFile, OfTheOutputNameIsRefusedAtOnceAndLeftAsItWas) {
  const NodeCase& c = GetParam();
  if (c.needs_root && !testing::running_as_root()) return testing::skip_or_fail("mknod of a device node needs root");
  TempDir dir;
  const std::string path = dir.file("TORVEK1.DAT");
  ASSERT_TRUE(c.make(path)) << std::strerror(errno);
  HostOutputTarget disks(dir.path(), {});
  // A hang gives -1, which differs from the expected number, so blocking fails the test as surely
  // as a wrong error does.
  EXPECT_EQ(open_within_a_second(disks, path), err::path_file_access_error);
  EXPECT_EQ(testing::stat_of(path).st_mode & S_IFMT, c.type);
  // Nothing was left open by the refusal.
  disks.open_file(2, "TORVEK2.DAT");
  disks.append("next");
  disks.close_file();
  EXPECT_EQ(fixtures::read_file(dir.file("TORVEK2.DAT")), "next");
}

// Opening a FIFO for writing without a reader normally blocks, which is why the opens are timed.
// The device node is 1,3, the numbers of /dev/null on Linux, where writes succeed and vanish, so
// only a refusal at the open tells. The case names become part of the test names and must hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Nodes, NotARegularFile,
    ::testing::Values(
        NodeCase{"FifoWithoutAReader", false, [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; },
                 S_IFIFO},
        NodeCase{"UnixSocket", false, make_socket, S_IFSOCK},
        NodeCase{"Folder", false, [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, S_IFDIR},
        NodeCase{"CharacterDeviceOfDevNull", true,
                 [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
                 S_IFCHR}),
    [](const auto& info) { return std::string(info.param.name); });

// The fault as it was found: a block-device node of the output name, over
// another disk, took the salvage over the start of that disk.
TEST(OutputTarget, BlockDeviceNodeOfTheNameIsRefusedAndItsDiskKeepsItsBytes) {
  TempDir images;
  const std::string disk = testing::patterned_bytes(64 * 1024, 41);
  fixtures::write_file(images.file("other.img"), disk);
  testing::LoopDevice loop(images.file("other.img"), 512);
  if (!loop.attached()) return testing::skip_or_fail(loop.why_not());
  TempDir dir;
  // The device number of the loop device, so the node made next leads to the same disk under the
  // output name.
  const dev_t rdev = testing::stat_of(loop.device()).st_rdev;
  ASSERT_EQ(::mknod(dir.file("TORVEK1.DAT").c_str(), S_IFBLK | 0666, rdev), 0) << std::strerror(errno);
  {
    // The inner scope ends the target before the image is read, so bytes still held back would
    // have been written by then and shown in the comparison.
    HostOutputTarget disks(dir.path(), {});
    EXPECT_EQ(failure_of([&] { disks.open_file(1, "TORVEK1.DAT"); }), err::path_file_access_error);
    EXPECT_EQ(failure_of([&] { disks.append("salvage"); }), err::path_file_access_error);
  }
  EXPECT_EQ(fixtures::read_file(images.file("other.img")), disk);
}

}  // namespace
}  // namespace torvek
