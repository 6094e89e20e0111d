// `torvek dump` killed with SIGKILL in the middle of a read, the real
// binary and the real signal: nothing is closed, flushed or synced after
// it, and the output files still hold everything the read got through
// except at most its last mebibyte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/disk/output_names.h"
#include "tests/disk/stalling_fuse.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::uint64_t mib = 1024 * 1024;

// Sectors of text lines, each sector its own (its number in it), none
// uniform, no byte 26: every sector is kept as it is, so the files
// together are the image's first bytes.
std::string text_image(std::uint64_t bytes) {
  std::string image;
  image.reserve(bytes);
  char line[64];
  for (std::uint64_t n = 0; image.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "line %09llu of a long letter, salvaged\r\n", static_cast<unsigned long long>(n));
    image += line;
  }
  image.resize(bytes);
  return image;
}

pid_t start_dump(const std::string& source, const std::string& target, const std::string& log) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl(TORVEK_BINARY, TORVEK_BINARY, "dump", source.c_str(), target.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// The output files' bytes one after another, in file order.
std::string files_joined(const std::string& target) {
  std::string joined;
  for (int n = 1; fs::exists(target + "/" + output_file_name(n)); ++n)
    joined += fixtures::read_file(target + "/" + output_file_name(n));
  return joined;
}

TEST(DumpKilled, TheFilesHoldAllTheReadGotThroughButAtMostItsLastMebibyte) {
  // The read hangs in the window that starts at 9 MiB: every byte before
  // it went through the read.
  const std::uint64_t read_through = 9 * mib;
  const std::string image = text_image(16 * mib);
  testing::StallingImageMount disk(image, read_through + 4096);
  if (!disk.mounted()) return testing::skip_or_fail(disk.why_not());
  TempDir dir;
  const std::string target = dir.file("out");
  fs::create_directory(target);
  const pid_t pid = start_dump(disk.image_path(), target, dir.file("log"));
  ASSERT_GT(pid, 0);
  const bool stalled = disk.wait_until_stalled(std::chrono::seconds(30));
  ::kill(pid, SIGKILL);
  disk.release();  // the kill takes effect once the held read is answered
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(stalled) << fixtures::read_file(dir.file("log"));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << fixtures::read_file(dir.file("log"));
  const std::string kept = files_joined(target);
  EXPECT_EQ(kept, image.substr(0, kept.size())) << "the files are the image's first bytes, in order";
  EXPECT_GE(kept.size() + mib, read_through) << "lost more than the last MiB";
  EXPECT_LE(kept.size(), read_through);
}

}  // namespace
}  // namespace torvek
