#include "bench/ext4_mount.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace torvek::bench {

Ext4Mount::Ext4Mount(std::uint64_t gibibytes) {
  if (::geteuid() != 0) {
    why_not_ = "a loop mount needs root";
    return;
  }
  std::filesystem::create_directory(mount_point_);
  const std::string size = std::to_string(gibibytes) + "G";
  if (!run_shell("truncate -s " + size + " '" + image_ + "' && mkfs.ext4 -q -F '" + image_ + "' >/dev/null 2>&1")) {
    why_not_ = "mkfs.ext4 failed (Debian: e2fsprogs)";
    return;
  }
  if (!run_shell("mount -t ext4 -o loop '" + image_ + "' '" + mount_point_ + "' 2>/dev/null")) {
    why_not_ = "mount -o loop of the ext4 image failed";
    return;
  }
  mounted_ = true;
}

Ext4Mount::~Ext4Mount() {
  if (mounted_) run_shell("umount '" + mount_point_ + "'");
}

bool run_shell(const std::string& command, int also_fine) {
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return false;
  return WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == also_fine;
}

void warm_cache(const std::string& path) { run_shell("cat '" + path + "' >/dev/null"); }

}  // namespace torvek::bench
