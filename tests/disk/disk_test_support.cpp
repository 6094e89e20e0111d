/*
 * Helpers for disk tests: drive maps, file checks, repeatable data, mounts, loop devices and
 * hand-made boot sectors. The mount and loop device classes set themselves up in the constructor
 * and undo it in the destructor. Setup that fails does not throw but leaves its reason in
 * why_not_, so a test has to ask whether it worked before using the path.
 */
#include "tests/disk/disk_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/base/failure.h"
#include "tests/support/command_output.h"

namespace torvek::testing {

// Returns 0 when nothing was raised. Exceptions other than Failure pass through.
int failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& f) {
    return f.number();
  }
  return 0;
}

DriveMap empty_map() {
  DriveMap map;
  map.current = 'C';
  return map;
}

void map_drive(DriveMap& map, char letter, const std::string& path) {
  map[letter] = Drive{path, kind_of_path(path), {}};
}

// lstat looks at a symbolic link itself, not at its target. If it fails, the test is marked as
// failed and a zeroed struct comes back.
struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
  return st;
}

// A link whose target is gone still counts as existing.
bool path_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A xorshift generator: the same seed gives the same bytes. It could never leave 0, so the + 1
// makes seed 0 start from 1.
std::string patterned_bytes(std::size_t length, std::uint32_t seed) {
  std::string bytes(length, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xFF);
  }
  return bytes;
}

// Appends blocks until a write fails, then cuts the filler to free about leave bytes. Meant for a
// small file system, since it takes all the room there is. The filler file stays.
void fill_file_system(const std::string& dir, std::size_t leave) {
  const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << dir;
  const std::string block(4096, 'f');
  off_t size = 0;
  for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) size += n;
  EXPECT_EQ(::ftruncate(fd, size - static_cast<off_t>(std::min<std::size_t>(leave, size))), 0);
  ::close(fd);
}

bool running_as_root() { return ::geteuid() == 0; }

std::string fresh_directory(const char* stem) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  // mkdtemp writes the final name over the X characters in place.
  if (!::mkdtemp(tmpl.data())) return {};
  return tmpl;
}

namespace {

// Runs a command and returns its first output line, or "" on failure.
std::string first_line_of(const std::string& command) { return first_line(successful_output(command).value_or("")); }

}  // namespace

FreshMount::FreshMount(const std::string& source, const std::string& type, unsigned long flags,
                       const std::string& options, const std::string& what) {
  if (!running_as_root()) {
    why_not_ = "mounting " + what + " needs root";
    return;
  }
  // Set before the mount is tried, so the destructor removes the directory even when mounting
  // fails.
  path_ = fresh_directory("torvek-mount");
  if (path_.empty()) {
    why_not_ = "no directory for the mount";
    return;
  }
  if (::mount(source.c_str(), path_.c_str(), type.c_str(), flags, options.empty() ? nullptr : options.c_str()) != 0) {
    why_not_ = "mounting " + what + " failed: " + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

FreshMount::~FreshMount() {
  // A plain unmount lets a loop device under the mount go at once; a busy
  // mount still goes, lazily.
  if (mounted_ && ::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
  if (!path_.empty()) ::rmdir(path_.c_str());
}

TmpfsMount::TmpfsMount(const std::string& options, bool read_only)
    : FreshMount("tmpfs", "tmpfs", MS_NOSUID | MS_NODEV | (read_only ? MS_RDONLY : 0), options, "a tmpfs") {}

// A remount replaces the flags, so MS_NOSUID and MS_NODEV have to be given again.
bool TmpfsMount::remount_read_only() {
  return mounted() &&
         ::mount("tmpfs", path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

LoopDevice::LoopDevice(const std::string& image, unsigned logical_sector_size, bool partitions) {
  if (!running_as_root()) {
    why_not_ = "loop devices need root";
    return;
  }
  device_ = first_line_of(std::string("losetup -f --show ") + (partitions ? "-P " : "") + "--sector-size " +
                          std::to_string(logical_sector_size) + " '" + image + "' 2>/dev/null");
  // Without a device path the name is cleared, which also keeps the destructor from detaching
  // anything.
  if (device_.rfind("/dev/", 0) != 0) {
    device_.clear();
    why_not_ = "losetup could not attach a loop device";
  }
}

LoopDevice::~LoopDevice() {
  if (device_.empty()) return;
  run_quietly("losetup -d " + device_);  // nothing more a destructor can do when it fails
}

bool run_quietly(const std::string& command) {
  // The parentheses make the redirection cover the whole command, even one made of several parts.
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

DeviceMount::DeviceMount(const std::string& device, const std::string& type, unsigned long extra_flags)
    : FreshMount(device, type, MS_NOSUID | extra_flags, "", device + " as " + type) {}

}  // namespace torvek::testing

namespace torvek::testing {

// Low byte first: 0x1234 is stored as 34 12. at() throws when the position lies past the end.
void put_le16(std::string& bytes, std::size_t at, unsigned value) {
  bytes.at(at) = static_cast<char>(value & 0xFF);
  bytes.at(at + 1) = static_cast<char>(value >> 8 & 0xFF);
}

void put_le32(std::string& bytes, std::size_t at, std::uint32_t value) {
  put_le16(bytes, at, value & 0xFFFF);
  put_le16(bytes, at + 2, value >> 16);
}

// Stores the fields as given, without checking that they agree. The result is 512 bytes long
// whatever bytes_per_sector says.
std::string boot_sector(const BootFields& f) {
  std::string s(512, '\0');
  s[0] = static_cast<char>(0xEB);
  s[1] = 0x58;
  s[2] = static_cast<char>(0x90);
  put_le16(s, 0x0B, f.bytes_per_sector);
  s[0x0D] = static_cast<char>(f.sectors_per_cluster);
  put_le16(s, 0x0E, f.reserved_sectors);
  s[0x10] = static_cast<char>(f.fat_count);
  put_le16(s, 0x11, f.root_entries);
  put_le16(s, 0x13, f.total_sectors16);
  s[0x15] = static_cast<char>(f.media);
  put_le16(s, 0x16, f.sectors_per_fat16);
  put_le32(s, 0x20, f.total_sectors32);
  put_le32(s, 0x24, f.sectors_per_fat32);
  // The signature 55 AA takes the last two bytes, 510 and 511.
  s[0x1FE] = 0x55;
  s[0x1FF] = static_cast<char>(0xAA);
  return s;
}

}  // namespace torvek::testing
