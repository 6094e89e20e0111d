/*
 * Answers questions about host paths and creates directories, keeping no state between calls.
 * Apart from parent_of, which works on the text alone, the answers come from the host at the
 * moment of the call and can be outdated by the time the caller acts on them. Failures come back
 * as values, not exceptions.
 */
#include "platform/disk/host_paths.h"

#include <linux/major.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace torvek {

int path_error(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
}

NodeKind node_kind(const std::string& path) {
  struct stat st {};
  // Any lstat failure gives none, so a path behind an unsearchable folder looks the same as one
  // that is absent.
  if (::lstat(path.c_str(), &st) != 0) return NodeKind::none;
  if (S_ISREG(st.st_mode)) return NodeKind::regular;
  if (S_ISDIR(st.st_mode)) return NodeKind::directory;
  if (S_ISLNK(st.st_mode)) return NodeKind::symbolic_link;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return NodeKind::device;
  if (S_ISFIFO(st.st_mode)) return NodeKind::fifo;
  if (S_ISSOCK(st.st_mode)) return NodeKind::socket;
  return NodeKind::other;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string working_directory() {
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  return ec ? "." : cwd;
}

std::string parent_of(const std::string& path) {
  // Slashes are stripped before and after the cut: "a//b/" becomes "a//b", is cut to "a/", and
  // ends as "a". The size test keeps "/" whole, so the root is its own parent.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  p.resize(slash);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

int make_directory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int write_error(const std::string& path) { return ::access(path.c_str(), W_OK) == 0 ? 0 : errno; }

bool on_diskette(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // A device node's st_dev is the file system holding the node, so the drive itself is in st_rdev;
  // for a file or folder st_dev is the drive it lies on.
  const dev_t device = S_ISBLK(st.st_mode) ? st.st_rdev : st.st_dev;
  return major(device) == FLOPPY_MAJOR;
}

}  // namespace torvek
