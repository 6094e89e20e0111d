// What `torvek rescue` and `torvek mount` both take before they read: the
// source as the rescue reads it, and IMAGE and MAPFILE under their locks
// with the map to go on from, by one set of checks, so that the two
// commands refuse the same fault with the same words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/command_checks.h"
#include "app/rescue_checks.h"
#include "app/rescue_options.h"
#include "platform/disk/held_file.h"
#include "platform/disk/open_device.h"
#include "platform/disk/source_identity.h"
#include "rescue/image_file.h"

namespace torvek {

// The source opened, one host read for every read asked; its paths and
// those of IMAGE and MAPFILE checked first, their folders held in `places`.
std::optional<Refusal> open_rescue_source(const RescueOptions& options, RescuePlaces& places, DeviceOpen& opened);

struct RescueFiles {
  ImageOpen image;
  std::optional<HeldFile> map_file;
  LoadedMap loaded;
  SourceIdentity identity;  // what the map goes on recording of the source
  std::string image_leaf;
  UniqueFd image_folder;

  // Takes back what was made for this run (a new IMAGE, a new MAPFILE),
  // for a refusal after the files were taken.
  void unmake();
};

// IMAGE and then MAPFILE taken and locked before either is read, the map
// loaded from what MAPFILE held, checked against the source and the
// image, and IMAGE grown to the source's `size`. On a refusal nothing
// made stays.
std::optional<Refusal> take_rescue_files(const RescueOptions& options, RescuePlaces places, SectorDevice& source,
                                         std::uint64_t size, RescueFiles& files);

}  // namespace torvek
