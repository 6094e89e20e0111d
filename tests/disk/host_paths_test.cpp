/*
 * Tests how host paths are classified and how the working directory is reported, against real
 * nodes made in a temporary folder. One fixture makes a file, a folder, two links, a FIFO and a
 * socket, and the two classifying tests ask about them, one judging the path itself and one
 * following links. The working-directory tests move the whole process into another folder, so a
 * guard object takes it back when each test ends.
 */
#include "platform/disk/host_paths.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

struct Places {
  testing::TempDir dir;
  // Initialised after `dir`, whose folder these names lie in, so `dir` has to stay declared first.
  std::string file = dir.file("file"), folder = dir.file("folder"), link_to_folder = dir.file("link"),
              dangling = dir.file("dangling"), fifo = dir.file("fifo"), socket = dir.file("socket"),
              missing = dir.file("missing");
  int socket_fd = -1;

  Places() {
    std::ofstream(file) << "x";
    EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(::symlink(folder.c_str(), link_to_folder.c_str()), 0);
    // The target is never created, so the link itself exists while following it finds nothing.
    EXPECT_EQ(::symlink(missing.c_str(), dangling.c_str()), 0);
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  ~Places() { ::close(socket_fd); }
};

TEST(NodeKind, SaysWhatThePathItselfNames) {
  const Places p;
  EXPECT_EQ(node_kind(p.file), NodeKind::regular);
  EXPECT_EQ(node_kind(p.folder), NodeKind::directory);
  EXPECT_EQ(node_kind(p.link_to_folder), NodeKind::symbolic_link);
  EXPECT_EQ(node_kind(p.dangling), NodeKind::symbolic_link);
  EXPECT_EQ(node_kind(p.fifo), NodeKind::fifo);
  EXPECT_EQ(node_kind(p.socket), NodeKind::socket);
  EXPECT_EQ(node_kind("/dev/null"), NodeKind::device);
  EXPECT_EQ(node_kind(p.missing), NodeKind::none);
  // A regular file cannot have an entry below it; the host's ENOTDIR has to count as no node, like
  // a missing name.
  EXPECT_EQ(node_kind(p.file + "/below"), NodeKind::none);
}

TEST(IsDirectory, FollowsALinkAndNothingElseCounts) {
  const Places p;
  EXPECT_TRUE(is_directory(p.folder));
  EXPECT_TRUE(is_directory(p.link_to_folder));
  EXPECT_FALSE(is_directory(p.file));
  EXPECT_FALSE(is_directory(p.dangling));
  EXPECT_FALSE(is_directory(p.fifo));
  EXPECT_FALSE(is_directory(p.missing));
}

// Goes into a folder for the test's life and back out after it.
struct InFolder {
  std::string before = std::filesystem::current_path().string();
  explicit InFolder(const std::string& folder) { EXPECT_EQ(::chdir(folder.c_str()), 0); }
  ~InFolder() { EXPECT_EQ(::chdir(before.c_str()), 0); }
};

TEST(WorkingDirectory, IsWhereTheProcessIs) {
  const testing::TempDir dir;
  const InFolder in(dir.path());
  EXPECT_EQ(working_directory(), std::filesystem::canonical(dir.path()).string());
}

TEST(WorkingDirectory, IsTheDotWhenTheFolderIsGone) {
  const testing::TempDir dir;
  const std::string gone = dir.file("gone");
  ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
  // Destroyed before `dir`, so the process has left the folder by the time the temporary folder
  // goes.
  const InFolder in(gone);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  EXPECT_EQ(working_directory(), ".");
}

}  // namespace
}  // namespace torvek
