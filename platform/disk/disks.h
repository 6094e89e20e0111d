// The disk and file services the setup screens and checks ask: the size of
// the read drive, drive geometry, the current drive, file matching, the
// write probe and the one output file. The sectors themselves are read
// through a SectorDevice from the opener (open_device.h, drive_opener.h).
// Failures are raised as torvek::Failure with an error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/disk/drive_map.h"

namespace torvek {

inline constexpr int sector_size = 512;

// Each value a signed 16-bit integer; counts above 32767 arrive negative.
struct Geometry {
  std::int16_t bytes_per_sector = 0;
  std::int16_t sectors_per_cluster = -1;  // -1: not a valid drive
  std::int16_t free_clusters = 0;
  std::int16_t total_clusters = 0;
};

// What the size determination learns of a read drive.
struct DriveSize {
  bool reads_sectors = false;  // false: no drive that is read by sectors (none, or a directory)
  // Sector 0 is a plausible FAT boot sector or a partition table, or the
  // host names the file system on the drive: the disk is not corrupt.
  bool recognised = false;
  std::optional<std::uint64_t> sectors;  // the 512-byte sectors it has, where known
};

// What the screens show of a drive: which kind it is and where it is on
// the host.
struct DriveInfo {
  DriveKind kind = DriveKind::none;
  std::string host_path;  // as a person would type it (relative inside the working directory), UTF-8
  std::optional<std::uint64_t> sectors;  // of a drive read by sectors, where the host tells
};

// A further condition on the host name of each file that a pattern
// matches; none lets every match through.
using NameRule = bool (*)(std::string_view host_name);

class DiskServices {
 public:
  virtual ~DiskServices() = default;

  // How big the read drive is, from a fresh look at it. A drive that cannot
  // be opened, or has no sectors at all, raises its error number with the
  // host's reason; a sector 0 that cannot be read or is not recognised is
  // not a failure (recognised is false).
  virtual DriveSize read_drive_size(std::string_view drive) = 0;

  // An empty drive text means the current drive.
  virtual Geometry geometry(std::string_view drive) = 0;

  // Character code of the current drive's letter (67 for C).
  virtual int current_drive() = 0;

  // -1 when a normal file matches `pattern` ("C:\TORVEK*.DAT") and its
  // name passes `only`, else 0.
  virtual int find_first(std::string_view pattern, NameRule only) = 0;
  int find_first(std::string_view pattern) { return find_first(pattern, nullptr); }

  // -1 when a file can be written on the drive, else 0. Never raises.
  virtual int write_probe(std::string_view drive) = 0;

  // Whether files written on `target_drive` would land on the disk that
  // `read_drive` reads, though the letters differ. Drives that are not
  // host disks share none. Never raises.
  virtual bool same_disk(std::string_view read_drive, std::string_view target_drive) {
    (void)read_drive;
    (void)target_drive;
    return false;
  }

  // A drive letter's kind and host path; a drive with nothing behind it
  // (and every drive of a service that knows no host) is of kind none.
  // Never raises.
  virtual DriveInfo drive_info(char letter) {
    (void)letter;
    return {};
  }

  // Whether the drive behind `letter` takes diskettes, which a user may be
  // asked to swap: A and B, as on the machine the screens were made for.
  // A host answers by what is behind the letter.
  virtual bool diskette_drive(char letter) { return letter == 'A' || letter == 'B'; }

  // The host's words for why a folder drive takes no files ("Read-only
  // file system"), where it knows; "" elsewhere.
  virtual std::string write_refusal(char letter) {
    (void)letter;
    return "";
  }

  // Closes every file the services hold open, as the program's end does.
  // A read writes its output files through an output target of its own
  // (drive_opener.h), which closes them itself.
  virtual void close_output() = 0;

  // Deletes every normal file matching `pattern` whose name passes `only`;
  // raises 53 when none does.
  virtual void delete_files(std::string_view pattern, NameRule only) = 0;
  void delete_files(std::string_view pattern) { delete_files(pattern, nullptr); }
};

// Clears bit 7 of every byte in place.
void strip_bit7(std::string& bytes);

}  // namespace torvek
