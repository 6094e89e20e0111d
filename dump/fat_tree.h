// The files the surviving directories of the FAT volumes on a disk name,
// learnt before a read by a walk from each root down the folders: so that
// a directory stored after its files on the disk names them all the same,
// with the folders above them. The walk reads only the directories: the
// root where the boot sector puts it, and each folder from its entry's
// first cluster, cluster after cluster as the table says, or, where the
// table is wiped, on into the clusters that follow as long as they go on
// being the same directory's.
#pragma once

#include <cstdint>
#include <vector>

#include "dump/fat_directory.h"
#include "platform/disk/sector_device.h"

namespace torvek {

struct FatTree {
  std::vector<FatFileEntry> files;
  std::vector<std::uint64_t> directory_sectors;  // the sectors the walk took for directories, ascending
};

// The volume whose boot sector is sector 0 of `device`, or those whose
// boot sectors the partition table there points at. Sectors that cannot
// be read end the walk of their directory, and nothing else.
FatTree walk_fat_volumes(SectorDevice& device);

}  // namespace torvek
