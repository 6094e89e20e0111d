// The file system in user space of `torvek mount`: one read-only folder
// holding one read-only file, disk.img, whose bytes come from an open
// file (the image) once the server has said that a range may be served.
// Served by this thread alone until the file system is unmounted or a
// stop signal comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/stop_signals.h"

namespace torvek {

// What the file system asks of the rest of the mount.
class DiskServer {
 public:
  virtual ~DiskServer() = default;
  // Before the bytes of [pos, pos + size) go out from the image: 0 when
  // they may, else the errno the read fails with.
  virtual int prepare(std::uint64_t pos, std::size_t size) = 0;
  // About once a second while no request comes, and after each request:
  // a moment to save what changed.
  virtual void tick() = 0;
};

struct DiskMountSettings {
  std::string mountpoint;
  std::string source_name;  // what the mount table shows as the mount's source
  std::uint64_t size = 0;   // bytes of disk.img
  int image_fd = -1;        // read at the file's own offsets
};

struct DiskMountEnd {
  int signal = 0;        // the stop signal that ended it; 0 when unmounted
  std::string problem;   // the mount could not be made: one line
};

// The served file's name in the mount point.
inline constexpr const char* disk_file_name = "disk.img";

DiskMountEnd serve_disk(const DiskMountSettings& settings, DiskServer& server, const StopSignals& signals);

}  // namespace torvek
