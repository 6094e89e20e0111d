// A journaled ext4 file system of the benchmarks' own: a sparse image in
// a temporary directory, made by mkfs.ext4 with its defaults (a journal,
// data=ordered) and loop-mounted for the life of the object, so a target
// that syncs pays what a real disk's journal costs. Root only.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/temp_dir.h"

namespace torvek::bench {

class Ext4Mount {
 public:
  explicit Ext4Mount(std::uint64_t gibibytes);
  ~Ext4Mount();
  Ext4Mount(const Ext4Mount&) = delete;
  Ext4Mount& operator=(const Ext4Mount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  // The mount point; "" when not mounted.
  std::string path() const { return mounted_ ? mount_point_ : std::string(); }

 private:
  testing::TempDir dir_;
  std::string image_ = dir_.file("ext4.img");
  std::string mount_point_ = dir_.file("mnt");
  bool mounted_ = false;
  std::string why_not_;
};

// Runs `command` by /bin/sh; true when it exited with one of the two
// statuses (grep counts nothing with status 1).
bool run_shell(const std::string& command, int also_fine = 0);

// Reads `path` once, so that the page cache holds it.
void warm_cache(const std::string& path);

}  // namespace torvek::bench
