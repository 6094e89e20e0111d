/*
 * Builds a loop-mounted ext4 in steps, each needing the one before: root, a formatted image, a
 * loop device, the mount. The first that fails before the mount leaves its reason in why_not_ and
 * mount_ empty, which mounted() reads as false.
 */
#include "bench/ext4_mount.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace torvek::bench {

Ext4Mount::Ext4Mount(std::uint64_t gibibytes, const std::string& parent) : dir_(parent) {
  if (::geteuid() != 0) {
    why_not_ = "a loop mount needs root";
    return;
  }
  const std::string size = std::to_string(gibibytes) + "G";
  if (!run_shell("truncate -s " + size + " '" + image_ + "' && mkfs.ext4 -q -F '" + image_ + "' >/dev/null 2>&1")) {
    why_not_ = "mkfs.ext4 failed (Debian: e2fsprogs)";
    return;
  }
  loop_.emplace(image_, 512);
  if (!loop_->attached()) {
    why_not_ = loop_->why_not();
    return;
  }
  mount_.emplace(loop_->device(), "ext4");
}

bool run_shell(const std::string& command, int also_fine) {
  const int status = std::system(command.c_str());
  // A shell killed by a signal has no exit status, so it fails whatever also_fine says.
  if (status == -1 || !WIFEXITED(status)) return false;
  return WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == also_fine;
}

void warm_cache(const std::string& path) { run_shell("cat '" + path + "' >/dev/null"); }

}  // namespace torvek::bench
