// What a read needs of two drive letters: the read drive as a sector
// device and the target drive as an output target, each opened afresh.
// The full-screen program gets them here for the drives the setup screen
// chose; failures are raised as torvek::Failure, with the host's reason.
#pragma once

#include <memory>

#include "platform/disk/output_target.h"
#include "platform/disk/sector_device.h"

namespace torvek {

class DriveOpener {
 public:
  virtual ~DriveOpener() = default;
  // A drive read by sectors; 68 for any other.
  virtual std::unique_ptr<SectorDevice> open_device(char letter) = 0;
  // A drive that holds files; 68 for any other. No file of a drive read
  // by sectors is ever written or deleted through it.
  virtual std::unique_ptr<OutputTarget> open_target(char letter) = 0;
};

}  // namespace torvek
