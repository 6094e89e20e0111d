// The disk as The Sleuth Kit's library reads it: an image of the
// library's own kind whose every read goes to a `SectorDevice`. A sector
// that cannot be read comes back as zeros, so a damaged directory reads as
// a wiped one instead of ending the walk; file bytes are never taken from
// here (file_bytes.h reads them, and knows what is missing).
#pragma once

#include <tsk/libtsk.h>

#include <memory>

#include "platform/disk/sector_device.h"

namespace torvek {

struct TskImageClose {
  void operator()(TSK_IMG_INFO* image) const { tsk_img_close(image); }
};
using TskImage = std::unique_ptr<TSK_IMG_INFO, TskImageClose>;

// The device must outlive the image.
TskImage open_tsk_image(SectorDevice& device);

}  // namespace torvek
