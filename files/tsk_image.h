// The disk as The Sleuth Kit's library reads it: an image of the
// library's own kind whose every read goes to a `SectorDevice`. A sector
// that cannot be read comes back as zeros, so a damaged directory reads as
// a wiped one instead of ending the walk; file bytes are never taken from
// here (file_bytes.h reads them, and knows what is missing).
#pragma once

#include <tsk/libtsk.h>

#include <cstdint>
#include <memory>

#include "platform/disk/sector_device.h"

namespace torvek {

struct TskImageClose {
  void operator()(TSK_IMG_INFO* image) const { tsk_img_close(image); }
};
using TskImage = std::unique_ptr<TSK_IMG_INFO, TskImageClose>;

// The device must outlive the image.
TskImage open_tsk_image(SectorDevice& device);

// The most the library may take at once while a walk of a disk of
// `disk_bytes` runs: a damaged record can claim gigabytes (an ext4 inline
// file's size, a directory's), which the library would take and fill
// before anything of ours sees the claim. A larger request fails as a
// failed allocation does, and the library goes on without that record.
void limit_library_allocations(std::uint64_t disk_bytes);

}  // namespace torvek
