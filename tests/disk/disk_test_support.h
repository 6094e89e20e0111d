// Helpers for the disk-service tests: drive maps over temporary files, file
// metadata, and the root-only fixtures (tmpfs mounts, loop devices) that
// clean up after themselves.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/disk/drive_map.h"

namespace torvek::testing {

// The error number `action` raised, or 0 when it raised none.
int failure_of(const std::function<void()>& action);

// A map with no drives at all; the current drive is C.
DriveMap empty_map();

// `letter` mapped to `path` with the kind the path has.
void map_drive(DriveMap& map, char letter, const std::string& path);

struct stat stat_of(const std::string& path);  // fails the test when missing
bool path_exists(const std::string& path);

// Bytes that differ from sector to sector and from byte to byte.
std::string patterned_bytes(std::size_t length, std::uint32_t seed);

bool running_as_root();

// A new empty directory in the temporary directory, "stem-XXXXXX"; "" when
// none could be made.
std::string fresh_directory(const char* stem);

// Another writer takes what room is left on the file system of `dir`:
// `dir`/filler grows until a write is refused, then gives `leave` bytes
// back.
void fill_file_system(const std::string& dir, std::size_t leave = 0);

// A file system mounted at a fresh directory for the life of the object;
// the mount is taken away even when the test fails. Root only.
class FreshMount {
 public:
  // `source`, `type`, `flags` and `options` as mount(2) takes them; `what`
  // names the file system in the reasons why it could not be mounted.
  FreshMount(const std::string& source, const std::string& type, unsigned long flags, const std::string& options,
             const std::string& what);
  ~FreshMount();
  FreshMount(const FreshMount&) = delete;
  FreshMount& operator=(const FreshMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_not_;
};

// A tmpfs mounted at a fresh directory for the life of the object.
class TmpfsMount : public FreshMount {
 public:
  // `options` as mount(8) takes them ("size=64k"); read_only mounts it so.
  explicit TmpfsMount(const std::string& options, bool read_only = false);

  // Makes a mounted tmpfs read-only, keeping its files; false on failure.
  bool remount_read_only();
};

// A loop device over an image file for the life of the object; with
// `partitions` the kernel also makes a device for each partition of the
// image's partition table (device() + "p1" and so on).
class LoopDevice {
 public:
  LoopDevice(const std::string& image, unsigned logical_sector_size, bool partitions = false);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool attached() const { return !device_.empty(); }
  const std::string& why_not() const { return why_not_; }
  const std::string& device() const { return device_; }

 private:
  std::string device_;
  std::string why_not_;
};

// Runs a shell command with its output thrown away; true when it exited 0.
bool run_quietly(const std::string& command);

// A block device's file system mounted at a fresh directory for the life
// of the object.
class DeviceMount : public FreshMount {
 public:
  DeviceMount(const std::string& device, const std::string& type, unsigned long extra_flags = 0);
};

}  // namespace torvek::testing

namespace torvek::testing {

// The fields of a BIOS parameter block, written into a 512-byte sector the
// way FAT formats lay them out (FAT32 sizes in the 32-bit fields).
struct BootFields {
  unsigned bytes_per_sector = 512;
  unsigned sectors_per_cluster = 1;
  unsigned reserved_sectors = 1;
  unsigned fat_count = 2;
  unsigned root_entries = 224;
  unsigned total_sectors16 = 2880;
  unsigned media = 0xF0;
  unsigned sectors_per_fat16 = 9;
  std::uint32_t total_sectors32 = 0;
  std::uint32_t sectors_per_fat32 = 0;
};

std::string boot_sector(const BootFields& f);

void put_le16(std::string& bytes, std::size_t at, unsigned value);
void put_le32(std::string& bytes, std::size_t at, std::uint32_t value);

}  // namespace torvek::testing
