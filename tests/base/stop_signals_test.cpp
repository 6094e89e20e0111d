/*
 * Raises real signals in the test process and checks what a StopSignals object reports while it
 * lives and which handlers stand once it is gone. Handlers belong to the whole process, so each
 * test keeps its object in a scope and puts back any handler it set itself. The object must exist
 * before a signal is raised, since the default action of these signals ends the process.
 */
#include "platform/base/stop_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace torvek {
namespace {

volatile sig_atomic_t own_handler_ran = 0;
extern "C" void own_handler(int) { own_handler_ran = 1; }

using Handler = void (*)(int);

Handler handler_of(int signal) {
  // With a null new action sigaction only reports, so looking changes nothing.
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST(StopSignals, NothingCameIsZero) {
  const StopSignals signals;
  EXPECT_EQ(signals.received(), 0);
}

TEST(StopSignals, TheFirstSignalThatCameIsKept) {
  const StopSignals signals;
  ::raise(SIGTERM);
  ::raise(SIGHUP);
  ::raise(SIGINT);
  EXPECT_EQ(signals.received(), SIGTERM);
  // SIGHUP did come, but second, and only the first signal counts here.
  EXPECT_FALSE(signals.hung_up());
}

TEST(StopSignals, AHangUpIsTold) {
  const StopSignals signals;
  EXPECT_FALSE(signals.hung_up());
  ::raise(SIGHUP);
  EXPECT_TRUE(signals.hung_up());
}

TEST(StopSignals, ANewWatchStartsWithNothing) {
  {
    const StopSignals before;
    ::raise(SIGINT);
  }
  const StopSignals signals;
  EXPECT_EQ(signals.received(), 0);
}

TEST(StopSignals, AnIgnoredSignalStaysIgnored) {
  const Handler was = ::signal(SIGHUP, SIG_IGN);
  {
    const StopSignals signals;
    EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
    ::raise(SIGHUP);
    EXPECT_EQ(signals.received(), 0);
    EXPECT_NE(handler_of(SIGINT), SIG_DFL);
  }
  EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
  ::signal(SIGHUP, was);
}

TEST(StopSignals, TheHandlersBeforeAreGivenBack) {
  const Handler was = ::signal(SIGTERM, own_handler);
  { const StopSignals signals; }
  EXPECT_EQ(handler_of(SIGTERM), own_handler);
  own_handler_ran = 0;
  ::raise(SIGTERM);
  EXPECT_EQ(own_handler_ran, 1);
  ::signal(SIGTERM, was);
}

// A read that waits for ever, as on a disk that hangs, comes back when
// the signal comes instead of being restarted.
TEST(StopSignals, AWaitingReadIsCutShort) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Must stand before the sender starts, or SIGINT would end the test run.
  const StopSignals signals;
  const pthread_t reader = ::pthread_self();
  // Aimed at the reading thread, as a signal handled on another thread would leave the read
  // waiting.
  std::thread sender([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::pthread_kill(reader, SIGINT);
  });
  char byte;
  const ssize_t n = ::read(fds[0], &byte, 1);
  // Copied at once because the join and closes may change errno.
  const int error = errno;
  sender.join();
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(error, EINTR);
  EXPECT_EQ(signals.received(), SIGINT);
}

}  // namespace
}  // namespace torvek
