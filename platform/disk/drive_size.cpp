/*
 * Counts a drive's 512-byte sectors, rounding host bytes up: 1000 bytes make 2.
 */
#include "platform/disk/drive_size.h"

#include "platform/disk/disks.h"

namespace torvek {

std::optional<std::uint64_t> sectors_of_drive(std::optional<std::uint64_t> host_bytes,
                                              const std::optional<FatLayout>& boot_sector) {
  if (host_bytes) return *host_bytes / sector_size + (*host_bytes % sector_size != 0 ? 1 : 0);
  // A total of 100 sectors of 2048 bytes counts as 400.
  if (boot_sector) return boot_sector->total_sectors * (boot_sector->bytes_per_sector / sector_size);
  return std::nullopt;
}

}  // namespace torvek
