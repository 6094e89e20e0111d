// What `torvek rescue` makes sure of before it reads a sector: the places
// of IMAGE and MAPFILE, the map it resumes from, and the range.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "app/command_checks.h"
#include "app/rescue_options.h"
#include "platform/disk/rescue_map.h"
#include "rescue/rescue_read.h"

namespace torvek {

// SOURCE, IMAGE and MAPFILE by their paths: a source a rescue can read,
// an IMAGE and a MAPFILE that are two files, regular where they are there,
// neither the source nor on its disk, and no IMAGE without its map.
std::optional<Refusal> rescue_paths_problem(const RescueOptions& options);

struct LoadedMap {
  std::optional<RescueMap> map;
  std::optional<Refusal> refusal;
};

// The map to go on from: MAPFILE as it is, or a fresh one where there is
// none; refused when it is no map, the map of a disk of another size, or
// marks bytes rescued in an IMAGE that is not there.
LoadedMap load_rescue_map(const RescueOptions& options, std::uint64_t size);

// The bytes --first and --last ask for of a source of `size` bytes; a
// --last past its end is taken as its last sector, with a note on `err`.
std::optional<Refusal> rescue_domain(const RescueOptions& options, std::uint64_t size, Domain& domain,
                                     std::ostream& err);

}  // namespace torvek
