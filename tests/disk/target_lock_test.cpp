// The lock a read holds on its target folder: a second read into the same
// folder, from this process or another one, is refused while the first
// lives, and takes the folder once the first is gone, killed or not.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/failure.h"
#include "platform/disk/host_output_target.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using testing::TempDir;

// The failure that making a target over `dir` raised, if any.
std::optional<Failure> refusal_of(const std::string& dir) {
  try {
    HostOutputTarget target(dir, {});
  } catch (const Failure& f) {
    return f;
  }
  return std::nullopt;
}

TEST(TargetLock, ASecondTargetOnTheFolderIsRefusedWhileTheFirstLives) {
  TempDir dir;
  fixtures::write_file(dir.file("TORVEK1.DAT"), "the first read's");
  {
    HostOutputTarget first(dir.path(), {});
    const std::optional<Failure> second = refusal_of(dir.path());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->number(), err::path_file_access_error);
    EXPECT_EQ(second->host_reason(), dir.path() + ": another torvek read is writing into this folder");
    // The refused read deleted nothing of the first one's.
    EXPECT_EQ(fixtures::read_file(dir.file("TORVEK1.DAT")), "the first read's");
    // Another folder is no concern of the lock.
    TempDir other;
    EXPECT_FALSE(refusal_of(other.path()));
  }
  EXPECT_FALSE(refusal_of(dir.path()));
}

// The lock is the kernel's, held by the descriptor: a read killed with
// SIGKILL lets go of the folder with its death.
TEST(TargetLock, AReadInAnotherProcessHoldsTheFolderUntilItIsKilled) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    try {
      HostOutputTarget held(dir.path(), {});
      const char one = '1';
      if (::write(ready[1], &one, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    } catch (...) {
      ::_exit(1);
    }
  }
  ::close(ready[1]);
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ::close(ready[0]);
  EXPECT_TRUE(refusal_of(dir.path()));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(refusal_of(dir.path()));
}

}  // namespace
}  // namespace torvek
