// The kernel's block device tree (/sys/dev/block), walked from one device
// down to what keeps its bytes: the whole disks under every mapping
// (crypt, LVM, RAID) and partition, and the files that loop devices serve.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace torvek {

inline constexpr const char* block_device_tree = "/sys/dev/block";

struct BlockBelow {
  std::set<dev_t> disks;                  // whole disks, the device itself among them when it is one
  std::vector<std::string> backing_files;  // the regular files loop devices on the way serve
};

// What `device` keeps its bytes on, as `tree` tells: the disks under every
// device a mapping is built on, the disk of a partition, else the device
// itself (also when the tree does not know it); for a loop device over a
// block device, what is under that device too.
BlockBelow block_below(dev_t device, const std::string& tree = block_device_tree);

std::set<dev_t> disks_under(dev_t device, const std::string& tree = block_device_tree);

// "/dev/sdb" for a disk the tree knows, else "block device 8:16".
std::string disk_name(dev_t disk, const std::string& tree = block_device_tree);

}  // namespace torvek
