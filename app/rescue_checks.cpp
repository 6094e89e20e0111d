#include "app/rescue_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/base/exit_status.h"
#include "platform/disk/atomic_file.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/host_paths.h"
#include "platform/disk/same_disk.h"
#include "platform/disk/map_text.h"

namespace torvek {

namespace {

bool exists(const std::string& path) { return node_kind(path) != NodeKind::none; }

// A path that is there must be a place the rescue may write; the folder it
// goes into must be there and off the source's disk.
std::optional<Refusal> written_path_problem(const RescueOptions& o, const std::string& path, const char* what) {
  const std::string dir = parent_of(path);
  const std::string named = std::string("the ") + what + " " + path;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0)
    return Refusal{exit_usage, std::string("cannot write the ") + what + " " + host_reason(dir, errno)};
  if (same_file(path, o.source)) return failed("cannot write " + named + ": it is the source");
  if (::stat(path.c_str(), &st) == 0) {
    const Backings read = read_from(o.source);
    const Backings written = {Backing{Backing::Kind::file, st.st_dev, st.st_ino, path}};
    if (shared_backing(read, written)) return failed("cannot write " + named + ": the source reads its bytes from it");
  }
  return on_source_problem(o.source, dir, named);
}

}  // namespace

std::optional<Refusal> rescue_paths_problem(const RescueOptions& o) {
  if (auto r = missing_source(o.source)) return r;
  if (auto r = source_problem(o.source)) return r;
  if (o.image == o.mapfile || same_file(o.image, o.mapfile))
    return Refusal{exit_usage, "the IMAGE and the MAPFILE are one file, " + o.image};
  if (const NodeKind kind = node_kind(o.image); kind == NodeKind::symbolic_link)
    return failed("cannot write " + o.image + ": it is a symbolic link");
  else if (kind != NodeKind::none && kind != NodeKind::regular)
    return failed("cannot write " + o.image + ": it is not a regular file");
  if (auto r = written_path_problem(o, o.image, "image")) return r;
  if (auto r = written_path_problem(o, o.mapfile, "map")) return r;
  if (exists(o.image) && !exists(o.mapfile))
    return failed(o.image + " is there but its map " + o.mapfile +
                  " is not: without the map a rescue would read the whole disk again over it; "
                  "give its map, or remove " + o.image);
  return std::nullopt;
}

LoadedMap load_rescue_map(const RescueOptions& o, std::uint64_t size) {
  if (!exists(o.mapfile)) return {fresh_map(size), std::nullopt};
  std::ifstream in(o.mapfile, std::ios::binary);
  if (!in) return {std::nullopt, failed("cannot read the map " + host_reason(o.mapfile, errno))};
  std::ostringstream text;
  text << in.rdbuf();
  MapParse parsed = parse_map_text(text.str());
  if (!parsed.map) return {std::nullopt, failed("the map " + o.mapfile + " is no rescue map: " + parsed.error)};
  if (parsed.map->blocks.empty()) return {fresh_map(size), std::nullopt};
  if (map_size(*parsed.map) != size)
    return {std::nullopt, failed("the map " + o.mapfile + " is of " + std::to_string(map_size(*parsed.map)) +
                                 " bytes, but " + o.source + " has " + std::to_string(size) +
                                 ": it is the map of another disk")};
  if (!exists(o.image) && bytes_of(*parsed.map, BlockStatus::finished) > 0)
    return {std::nullopt, failed("the map " + o.mapfile + " marks bytes rescued, but the image " + o.image +
                                 " that holds them is not there")};
  return {std::move(parsed.map), std::nullopt};
}

std::optional<Refusal> rescue_domain(const RescueOptions& o, std::uint64_t size, Domain& domain, std::ostream& err) {
  const std::uint64_t sectors = (size + 511) / 512;
  const std::uint64_t first = o.first.value_or(0);
  if (first >= sectors)
    return Refusal{exit_usage, "--first " + std::to_string(first) + " is past the end of " + o.source + " (" +
                                   std::to_string(sectors) + " sectors)"};
  const std::uint64_t last = last_within(o.source, o.last.value_or(sectors - 1), sectors, err);
  domain = {first * 512, std::min(size, (last + 1) * 512)};
  return std::nullopt;
}

}  // namespace torvek
