/*
 * Builds and mounts an ext2 image in the constructor, each step resting on the one before: root
 * and tools, sparse file, format, counts, loop device, mount. The first step to fail leaves its
 * reason in why_not_ and returns with mount_ empty, so mounted() is false. Once a mount is tried,
 * mount_ gives the reason itself.
 */
#include "tests/disk/ext2_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace torvek::testing {

namespace {

bool on_path(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The standard output of a command, or nullopt when it fails.
std::optional<std::string> output_of(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  // The exit status is known only here, so output already read from a failing command is dropped.
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

bool sparse_file(const std::string& path, long long bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool sized = ::ftruncate(fd, bytes) == 0;
  // close comes first in the condition so that the descriptor is released even when ftruncate
  // failed.
  return ::close(fd) == 0 && sized;
}

// "Free blocks:              3806" in dumpe2fs -h; -1 when missing.
long long field_of(const std::string& listing, const std::string& name) {
  std::istringstream lines(listing);
  // The name must open the line, so "Block count" does not pick up "Reserved block count"; atoll
  // skips the padding after the colon.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(name + ":", 0) == 0) return std::atoll(line.c_str() + name.size() + 1);
  return -1;
}

}  // namespace

Ext2Mount::Ext2Mount(unsigned kilobytes, unsigned reserved_percent) {
  if (!running_as_root()) {
    why_not_ = "mounting an ext2 image needs root";
    return;
  }
  for (const char* tool : {"mke2fs", "dumpe2fs", "losetup"}) {
    if (!on_path(tool)) {
      why_not_ = std::string(tool) + " is not installed";
      return;
    }
  }
  if (!sparse_file(image_, kilobytes * 1024LL)) {
    why_not_ = std::string("no image file: ") + std::strerror(errno);
    return;
  }
  const std::string quoted = "'" + image_ + "'";
  if (std::system(("mke2fs -q -F -t ext2 -b 1024 -m " + std::to_string(reserved_percent) + " " + quoted +
                   " >/dev/null 2>&1").c_str()) != 0) {
    why_not_ = "mke2fs could not make the image";
    return;
  }
  const std::optional<std::string> listing = output_of("dumpe2fs -h " + quoted + " 2>/dev/null");
  if (!listing) {
    why_not_ = "dumpe2fs could not read the image";
    return;
  }
  // The order must follow the fields of Ext2Counts, as the values are assigned by position.
  counts_ = {field_of(*listing, "Block size"), field_of(*listing, "Block count"),
             field_of(*listing, "Free blocks"), field_of(*listing, "Reserved block count")};
  // Built in place, since a LoopDevice cannot be copied.
  loop_.emplace(image_, 512);
  if (!loop_->attached()) {
    why_not_ = loop_->why_not();
    return;
  }
  mount_.emplace(loop_->device(), "ext2", MS_NODEV);
}

}  // namespace torvek::testing
