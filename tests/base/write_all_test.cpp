/*
 * Drives write_all and write_all_at against real descriptors: a pipe, device files and a temporary
 * file. Each result is checked as a pair, the count of bytes written and an errno value that is 0
 * on success. The pipe test needs its steps in order, with the handler set before the timer starts
 * and the write end closed before the reader is joined.
 */
#include "platform/base/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

std::string numbered_bytes(std::size_t n) {
  std::string s(n, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is
  // 1792 + 1, which wraps to 1. A lost or doubled block therefore shows up in the comparison.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

// Reads until end of file or an error, so a file that can't be opened gives an empty string.
std::string contents_of(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

volatile sig_atomic_t alarms = 0;

extern "C" void on_alarm(int) { alarms = alarms + 1; }

// A pipe far smaller than the bytes, drained by a slow reader while a
// timer signal without SA_RESTART keeps breaking into the writes: each
// write either comes back short or fails with EINTR, and all of the
// bytes must still arrive once and in order.
TEST(WriteAll, GoesOnAfterShortWritesAndSignals) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::string bytes = numbered_bytes(4 << 20);
  std::string received;
  std::thread reader([&] {
    // The signals are for the writer.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    // The timer's signal goes to the process, and any thread that doesn't block it may be picked.
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    char buf[4096];
    // Zero means end of file, which comes only once the write end is closed.
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      received.append(buf, static_cast<std::size_t>(n));
      ::usleep(20);
    }
  });
  struct sigaction now {}, before {};
  now.sa_handler = on_alarm;
  sigemptyset(&now.sa_mask);
  now.sa_flags = 0;
  ASSERT_EQ(::sigaction(SIGALRM, &now, &before), 0);
  // First expiry and interval are both 1000 microseconds; the all-zero value stops the timer.
  const itimerval every_ms{{0, 1000}, {0, 1000}}, off{};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every_ms, nullptr), 0);
  const Written w = write_all(pipe_fds[1], bytes);
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &before, nullptr);
  ::close(pipe_fds[1]);
  reader.join();
  ::close(pipe_fds[0]);
  EXPECT_GT(alarms, 0) << "no signal broke into the writes";
  EXPECT_EQ(w.error, 0);
  EXPECT_EQ(w.bytes, bytes.size());
  EXPECT_TRUE(received == bytes) << received.size() << " bytes arrived of " << bytes.size();
}

TEST(WriteAll, AFullDeviceGivesNoSpace) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const Written w = write_all(fd, "some bytes");
  ::close(fd);
  EXPECT_EQ(w.bytes, 0u);
  EXPECT_EQ(w.error, ENOSPC);
}

TEST(WriteAll, AFailureGivesTheHostsErrno) {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The descriptor is open for reading only, so both writes are refused with EBADF.
  EXPECT_EQ(write_all(fd, "x").error, EBADF);
  EXPECT_EQ(write_all_at(fd, "x", 0).error, EBADF);
  ::close(fd);
}

TEST(WriteAll, NothingToWriteWritesNothing) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // This device answers writes with ENOSPC, so an error of 0 shows that empty input isn't reported
  // as a failure.
  const Written w = write_all(fd, "");
  ::close(fd);
  EXPECT_EQ(w.bytes, 0u);
  EXPECT_EQ(w.error, 0);
}

TEST(WriteAll, AtAnOffsetLeavesTheFilesOffset) {
  testing::TempDir dir;
  const std::string path = dir.file("at.bin");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write_all(fd, "head").bytes, 4u);
  const Written w = write_all_at(fd, "tail", 10);
  ASSERT_EQ(write_all(fd, "HEAD").bytes, 4u);
  ::close(fd);
  EXPECT_EQ(w.error, 0);
  EXPECT_EQ(w.bytes, 4u);
  // The second plain write lands at 4, right after the first, not at 14 behind the tail. Bytes 8
  // and 9 were never written and read as zero, hence the explicit length of 14.
  EXPECT_EQ(contents_of(path), std::string("headHEAD\0\0tail", 14));
}

}  // namespace
}  // namespace torvek
