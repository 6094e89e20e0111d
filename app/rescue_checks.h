// What `torvek rescue` makes sure of before it reads a sector: the places
// of IMAGE and MAPFILE, the map it goes on from and the disk that map was
// made from, and the range.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "app/command_checks.h"
#include "app/rescue_options.h"
#include "platform/disk/map_text.h"
#include "platform/disk/plain_file.h"
#include "platform/disk/rescue_map.h"
#include "platform/disk/source_identity.h"
#include "rescue/rescue_read.h"

namespace torvek {

// The folders IMAGE and MAPFILE go into, held from the checks to the
// files made in them, so that a folder swapped meanwhile redirects nothing.
struct RescuePlaces {
  NameInFolder image;
  NameInFolder map;
};

// The bad usage of SOURCE, IMAGE and MAPFILE, before anything is opened or
// made: a missing source, a folder that is not there, IMAGE and MAPFILE
// one file. `places` are held from here on.
std::optional<Refusal> rescue_usage_problem(const RescueOptions& options, RescuePlaces& places);

// The rest of what the paths must be: a source a rescue can read; an
// IMAGE and a MAPFILE that are absent or regular files, neither the source
// nor what it reads from, in folders off its disk; no IMAGE without its map.
std::optional<Refusal> rescue_paths_problem(const RescueOptions& options, const RescuePlaces& places);

struct LoadedMap {
  std::optional<RescueMap> map;
  std::optional<SourceIdentity> identity;  // as the map records it
  std::optional<Refusal> refusal;
};

// The map to go on from, of the text MAPFILE held (empty: a fresh map):
// refused when it is no map or the map of a disk of another size.
LoadedMap load_rescue_map(const RescueOptions& options, std::string_view text, std::uint64_t size);
// The same from a parser the map's file was fed to in pieces.
LoadedMap load_rescue_map(const RescueOptions& options, MapTextParser& parser, std::uint64_t size);

// Where the map marks bytes rescued, the IMAGE must hold them: an image
// that is not there, or shorter than the last of them (emptied or cut
// short since), is refused. `held` is the image's size as it was found.
std::optional<Refusal> image_short_problem(const RescueOptions& options, const RescueMap& map, bool image_was_there,
                                           std::uint64_t held);

// The bytes --first and --last ask for of a source of `size` bytes; a
// --last past its end is taken as its last sector, with a note on `err`.
std::optional<Refusal> rescue_domain(const RescueOptions& options, std::uint64_t size, Domain& domain,
                                     std::ostream& err);

// A map recorded of another disk than `now` is refused unless the person
// said --force-source.
std::optional<Refusal> identity_problem(const RescueOptions& options, const std::optional<SourceIdentity>& recorded,
                                        const SourceIdentity& now);

}  // namespace torvek
