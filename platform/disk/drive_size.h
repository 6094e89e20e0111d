// The number of sectors a read drive has, from what the host and its
// sector 0 tell. The host's own count wins: the FAT boot sector's total
// misses a short last sector, and a partition table or another file system
// has no such total at all.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/disk/fat.h"

namespace torvek {

// `host_bytes` is the drive's size as the host knows it (an image file's
// length, a block device's size from the kernel); a short last sector
// counts as a sector. Without it, the boot sector's total, in 512-byte
// sectors whatever its own sector size; nothing when neither is known.
std::optional<std::uint64_t> sectors_of_drive(std::optional<std::uint64_t> host_bytes,
                                              const std::optional<FatLayout>& boot_sector);

}  // namespace torvek
