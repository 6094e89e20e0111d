// Where a file system keeps bytes that its line in the mount table does
// not name: every member device of a btrfs that spans several (the table
// names one), the upper and work directories an overlay writes into, and,
// for a FUSE file system that names no source, the files and devices its
// server holds open, since that is all that can tell where its bytes go.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/disk/same_disk_mount.h"

namespace torvek {

// The devices of the btrfs that `member` belongs to, `member` among them;
// only `member` where the kernel lists no such file system.
std::vector<dev_t> btrfs_members(dev_t member, const std::string& btrfs_tree = "/sys/fs/btrfs");

// The directories an overlay writes into (upperdir, workdir), from its
// options as the mount table gives them.
std::vector<std::string> overlay_written_dirs(const std::string& options);

// What a FUSE server may read or write for a mount that names no source:
// the paths of the regular files and block devices held open by each
// process that has /dev/fuse open.
struct ServerFile {
  std::string path;   // as /proc names it: /proc/PID/fd/N
  std::string shown;  // for a person: the file's own path, and which server holds it
};
std::vector<ServerFile> fuse_server_files();

}  // namespace torvek
