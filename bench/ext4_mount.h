// A journaled ext4 file system of the benchmarks' own: a sparse image in
// a temporary directory, made by mkfs.ext4 with its defaults (a journal,
// data=ordered) and loop-mounted for the life of the object, so a target
// that syncs pays what a real disk's journal costs. Root only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tests/disk/disk_test_support.h"

#include "tests/support/temp_dir.h"

namespace torvek::bench {

class Ext4Mount {
 public:
  // The image goes into `parent` when one is given (/dev/shm: a journal
  // whose flushes cost no disk time).
  explicit Ext4Mount(std::uint64_t gibibytes, const std::string& parent = "");
  Ext4Mount(const Ext4Mount&) = delete;
  Ext4Mount& operator=(const Ext4Mount&) = delete;

  bool mounted() const { return mount_ && mount_->mounted(); }
  const std::string& why_not() const { return mount_ ? mount_->why_not() : why_not_; }
  // The mount point; "" when not mounted.
  std::string path() const { return mounted() ? mount_->path() : std::string(); }

 private:
  testing::TempDir dir_;
  std::string image_ = dir_.file("ext4.img");
  // The mount goes before the loop device under it.
  std::optional<testing::LoopDevice> loop_;
  std::optional<testing::DeviceMount> mount_;
  std::string why_not_;
};

// Runs `command` by /bin/sh; true when it exited with one of the two
// statuses (grep counts nothing with status 1).
bool run_shell(const std::string& command, int also_fine = 0);

// Reads `path` once, so that the page cache holds it.
void warm_cache(const std::string& path);

}  // namespace torvek::bench
