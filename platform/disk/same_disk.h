// Whether files written into a directory would land on the disk being
// read: the directory's file system lives on that block device, on another
// partition of the same disk, or on a mapping (crypt, LVM, RAID, a loop
// device) over any of them; or, for a disk image, on a loop device that
// serves that very image. Told from st_dev and st_rdev and the kernel's
// block device tree under /sys/dev/block.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

namespace torvek {

inline constexpr const char* block_device_tree = "/sys/dev/block";

// The whole disks a block device keeps its bytes on, as the kernel's block
// device tree `tree` tells: the disks under every device a mapping is
// built on, the disk of a partition, else the device itself (also when the
// tree does not know it); for a loop device over a block device, the disks
// under that device too.
std::set<dev_t> disks_under(dev_t device, const std::string& tree = block_device_tree);

// False when either path cannot be looked at or `device` is no block
// device: the question then has no disk to protect.
bool directory_on_disk_of(const std::string& directory, const std::string& device);

// False when either path cannot be looked at or `image` is no regular file.
bool directory_in_image(const std::string& directory, const std::string& image);

}  // namespace torvek
