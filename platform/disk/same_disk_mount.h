// The mount a file lives on, found by the mount id the kernel gives the
// open file (statx, or the file's fdinfo on kernels without it) in the
// mount table: the only key that names one mount for certain. A device
// number does not: btrfs gives its files one that the table never lists.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace torvek {

struct MountEntry {
  std::string source;  // as the table names it, unescaped ("/dev/sdb1", "/srv/disk.img", "tmpfs")
  std::string type;    // "ext4", "fuseblk", "fuse.sshfs"
  dev_t device = 0;    // the file system's number in the table
  std::string options;  // the file system's own ("upperdir=...,workdir=..." of an overlay)
};

// The mount of the file open at `fd`; nothing when the kernel or the table
// cannot tell.
std::optional<MountEntry> mount_of(int fd);

// FUSE file systems serve bytes that a process in user space makes up,
// often from the image or device their source names.
bool is_fuse_type(const std::string& type);

}  // namespace torvek
