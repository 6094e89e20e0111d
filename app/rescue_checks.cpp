/*
 * Checks that the paths, map, image and sector range of a rescue fit together, each step giving a
 * Refusal or nullopt to go on. rescue_usage_problem must run first, because it fills the
 * RescuePlaces whose held folders rescue_paths_problem looks the names up in. Later,
 * load_rescue_map yields the map that image_short_problem measures the image against and the
 * recorded identity that identity_problem compares with the source. Results pass between the steps
 * through the caller; no state is kept here.
 */
#include "app/rescue_checks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/base/exit_status.h"
#include "platform/disk/atomic_file.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/host_paths.h"
#include "platform/disk/same_disk.h"
#include "rescue/image_file.h"
#include "platform/disk/map_text.h"

namespace torvek {

namespace {

// The name is looked up in the held folder and not by its full path. A symbolic link counts as
// there even when its target does not exist.
bool there(const NameInFolder& n) {
  struct stat st {};
  return ::fstatat(n.folder.get(), n.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<Refusal> folder_problem(const NameInFolder& n, const char* what) {
  if (n.folder.valid()) return std::nullopt;
  return Refusal{exit_usage, std::string("cannot write the ") + what + " " + host_reason(parent_of(n.path), n.error)};
}

// A name that is there must be a regular file the rescue may write; the
// folder it goes into must be off the source's disk.
std::optional<Refusal> written_path_problem(const RescueOptions& o, const Backings& read, const NameInFolder& n,
                                            const char* what) {
  // `what` is "image" or "map", so one set of checks and messages serves both files.
  const std::string named = std::string("the ") + what + " " + n.path;
  if (const std::string kind = plain_name_problem(n.folder.get(), n.leaf); !kind.empty())
    return failed("cannot write " + named + ": it is " + kind + ", not a regular file");
  struct stat st {}, source {};
  // A name that does not exist yet skips the comparisons with the source, and only its folder is
  // checked at the end.
  if (::fstatat(n.folder.get(), n.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // Device and inode together identify a file, so a hard link to the source or another spelling
    // of its path is caught too.
    if (::stat(o.source.c_str(), &source) == 0 && st.st_dev == source.st_dev && st.st_ino == source.st_ino)
      return failed("cannot write " + named + ": it is the source");
    // The file is put as a list of one backing so that it can be compared with everything the
    // source reads from, as when the source is a loop device over this very image.
    const Backings written = {Backing{Backing::Kind::file, st.st_dev, st.st_ino, n.path}};
    if (shared_backing(read, written))
      return failed("cannot write " + named + ": the source reads its bytes from it");
  }
  return on_source_problem(o.source, read, n.folder.get(), named);
}

}  // namespace

std::optional<Refusal> rescue_usage_problem(const RescueOptions& o, RescuePlaces& places) {
  if (auto r = missing_source(o.source)) return r;
  if (auto r = swapped_names(o.source, o.image)) return r;
  // The places are filled only after the source's checks have passed; an earlier refusal leaves
  // them as the caller gave them.
  places.image = name_in_folder(o.image);
  places.map = name_in_folder(o.mapfile);
  if (auto r = folder_problem(places.image, "image")) return r;
  if (auto r = folder_problem(places.map, "map")) return r;
  // Equal names are refused even when neither file exists yet; same_file is for one file named in
  // two ways.
  if (o.image == o.mapfile || same_file(o.image, o.mapfile))
    return Refusal{exit_usage, "the IMAGE and the MAPFILE are one file, " + o.image};
  return std::nullopt;
}

std::optional<Refusal> rescue_paths_problem(const RescueOptions& o, const RescuePlaces& places) {
  if (auto r = source_problem(o.source)) return r;
  if (std::string in_use = image_in_use_problem(places.image.folder.get(), places.image.leaf, o.image); !in_use.empty())
    return failed(in_use);
  // written_path_problem asks this again, but here a bad image name is refused before the costly
  // read_from.
  if (const std::string kind = plain_name_problem(places.image.folder.get(), places.image.leaf); !kind.empty())
    return failed("cannot write " + o.image + ": it is " + kind + ", not a regular file");
  // Looked at once: a FUSE source that names none means a look at every
  // process.
  const Backings read = read_from(o.source);
  if (auto r = written_path_problem(o, read, places.image, "image")) return r;
  if (auto r = written_path_problem(o, read, places.map, "map")) return r;
  // The opposite case, a map without its image, passes here and is left to image_short_problem,
  // which refuses it only if the map marks bytes finished.
  if (there(places.image) && !there(places.map))
    return failed(o.image + " is there but its map " + o.mapfile +
                  " is not: without the map a rescue would read the whole disk again over it; "
                  "give its map, or remove " + o.image);
  return std::nullopt;
}

LoadedMap load_rescue_map(const RescueOptions& o, std::string_view text, std::uint64_t size) {
  MapTextParser parser;
  parser.feed(text);
  return load_rescue_map(o, parser, size);
}

LoadedMap load_rescue_map(const RescueOptions& o, MapTextParser& parser, std::uint64_t size) {
  MapParse parsed = parser.finish();
  if (!parsed.map) return {std::nullopt, std::nullopt, failed("the map " + o.mapfile + " is no rescue map: " + parsed.error)};
  const std::optional<SourceIdentity> identity = identity_in_map_text(parser.comments());
  // A map with no blocks counts as a fresh start over the whole source. It is taken before the
  // size comparison, and any identity in its comments is dropped, so identity_problem has nothing
  // to hold against the source.
  if (parsed.map->blocks.empty()) return {fresh_map(size), std::nullopt, std::nullopt};
  if (map_size(*parsed.map) != size)
    return {std::nullopt, std::nullopt,
            failed("the map " + o.mapfile + " is of " + std::to_string(map_size(*parsed.map)) + " bytes, but " +
                   o.source + " has " + std::to_string(size) + ": it is the map of another disk")};
  return {std::move(parsed.map), identity, std::nullopt};
}

std::optional<Refusal> image_short_problem(const RescueOptions& o, const RescueMap& map, bool image_was_there,
                                           std::uint64_t held) {
  std::uint64_t needed = 0;
  // Each finished block overwrites the last value, so this relies on the blocks being in ascending
  // order. Finished blocks ending at 4096 and 12288 give 12288, and an image of 10000 bytes is
  // then refused.
  for (const MapBlock& b : map.blocks)
    if (b.status == BlockStatus::finished) needed = b.block.end();
  // With nothing rescued yet, an absent or empty image is acceptable.
  if (needed == 0) return std::nullopt;
  if (!image_was_there)
    return failed("the map " + o.mapfile + " marks bytes rescued, but the image " + o.image +
                  " that holds them is not there");
  if (held >= needed) return std::nullopt;
  return failed("the image " + o.image + " holds " + std::to_string(held) + " bytes, but its map marks bytes up to " +
                std::to_string(needed) + " rescued: they are no longer in it; give its own image, or remove the map");
}

std::optional<Refusal> rescue_domain(const RescueOptions& o, std::uint64_t size, Domain& domain, std::ostream& err) {
  // A partial last sector counts as one: 1000 bytes make 2 sectors.
  const std::uint64_t sectors = (size + 511) / 512;
  const std::uint64_t first = o.first.value_or(0);
  // An empty source has 0 sectors, so even the default first sector 0 is refused here. That also
  // keeps `sectors - 1` below from wrapping around.
  if (first >= sectors)
    return Refusal{exit_usage, "--first " + std::to_string(first) + " is past the end of " + o.source + " (" +
                                   std::to_string(sectors) + " sectors)"};
  const std::uint64_t last = last_within(o.source, o.last.value_or(sectors - 1), sectors, err);
  // `last` is inclusive, hence the + 1, and the end is cut to the source's size. For 1000 bytes
  // with first 1 and last 1 the domain is 512 to 1000, not 1024.
  domain = {first * 512, std::min(size, (last + 1) * 512)};
  return std::nullopt;
}

std::optional<Refusal> identity_problem(const RescueOptions& o, const std::optional<SourceIdentity>& recorded,
                                        const SourceIdentity& now) {
  // A map that records no identity passes, as there is nothing to compare.
  if (!recorded || o.force_source) return std::nullopt;
  const std::string why = identity_mismatch(*recorded, now);
  if (why.empty()) return std::nullopt;
  return failed("the map " + o.mapfile + " is not of " + o.source + ": " + why +
                "; give --force-source to go on from it all the same");
}

}  // namespace torvek
