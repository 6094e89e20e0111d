// A small ext2 file system made with mke2fs in an image file and mounted
// through a loop device for the life of the object: a real file system
// whose free space for users differs from its free blocks, because it
// keeps a share of them for root. Needs root, mke2fs and losetup.
#pragma once

#include <optional>
#include <string>

#include "tests/disk/disk_test_support.h"
#include "tests/support/temp_dir.h"

namespace torvek::testing {

// The superblock's counts as dumpe2fs reads them from the new image.
struct Ext2Counts {
  long long block_size = 0;
  long long blocks = 0;
  long long free_blocks = 0;
  long long reserved_blocks = 0;  // of the free ones, for root only
};

class Ext2Mount {
 public:
  Ext2Mount(unsigned kilobytes, unsigned reserved_percent);
  Ext2Mount(const Ext2Mount&) = delete;
  Ext2Mount& operator=(const Ext2Mount&) = delete;

  bool mounted() const { return mount_ && mount_->mounted(); }
  const std::string& why_not() const { return mount_ ? mount_->why_not() : why_not_; }
  const std::string& path() const { return mount_ ? mount_->path() : no_path_; }
  const Ext2Counts& counts() const { return counts_; }

 private:
  TempDir dir_;
  std::string image_ = dir_.file("ext2.img");
  // The mount goes before the loop device under it.
  std::optional<LoopDevice> loop_;
  std::optional<DeviceMount> mount_;
  Ext2Counts counts_;
  std::string why_not_;
  std::string no_path_;
};

}  // namespace torvek::testing
