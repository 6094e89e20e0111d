// The disk and file services on a Linux host: drive letters mapped to disk
// image files, block devices and directories. Every drive read by sectors
// is opened by the one opener (open_device.h), through its rescue map
// where it has one.
#pragma once

#include <memory>

#include "platform/disk/disks.h"
#include "platform/disk/drive_map.h"
#include "platform/disk/drive_maps.h"
#include "platform/disk/drive_opener.h"

namespace torvek {

// How big the drive `d` is, from a fresh look at it, as
// DiskServices::read_drive_size tells it.
DriveSize read_drive_size_of(const Drive& d);

class HostDisks : public DiskServices, public DriveOpener {
 public:
  explicit HostDisks(DriveMap map, DriveMaps maps = {});
  ~HostDisks() override;

  DriveSize read_drive_size(std::string_view drive) override;
  Geometry geometry(std::string_view drive) override;
  int current_drive() override;
  using DiskServices::delete_files;
  using DiskServices::find_first;

  int find_first(std::string_view pattern, NameRule only) override;
  int write_probe(std::string_view drive) override;
  // A block device read and a directory written whose file system lives
  // on that device or elsewhere on the same disk; an image read and a
  // directory on a loop device over that image.
  bool same_disk(std::string_view read_drive, std::string_view target_drive) override;
  // The path relative to the working directory where it lies inside it.
  DriveInfo drive_info(char letter) override;
  // A floppy device (/dev/fd0), or a folder on a mounted diskette.
  bool diskette_drive(char letter) override;
  std::string write_refusal(char letter) override;
  // The host disks hold no file open: nothing to do.
  void close_output() override {}
  void delete_files(std::string_view pattern, NameRule only) override;

  // Image files and block devices, with the drive's bad-sector list, read
  // through the drive's rescue map where it has one.
  std::unique_ptr<SectorDevice> open_device(char letter) override;
  // The drive's directory; the files of every drive read by sectors are
  // the sources it never writes.
  std::unique_ptr<OutputTarget> open_target(char letter) override;

  const DriveMap& drive_map() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace torvek
