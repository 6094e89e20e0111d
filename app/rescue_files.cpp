#include "app/rescue_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/base/failure.h"
#include "platform/disk/drive_map.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/plain_file.h"
#include "platform/disk/sector_source.h"

namespace torvek {

namespace {

constexpr std::size_t buffer_alignment = 4096;

struct FreeAligned {
  void operator()(char* p) const { std::free(p); }
};

// The first `bytes` of the source, read now; nothing where they cannot be.
std::optional<std::string> head_of(SectorDevice& source, std::uint64_t bytes) {
  const std::size_t room = (bytes + buffer_alignment - 1) / buffer_alignment * buffer_alignment;
  std::unique_ptr<char, FreeAligned> buffer(static_cast<char*>(std::aligned_alloc(buffer_alignment, room)));
  if (!buffer) return std::nullopt;
  const DeviceRead got = source.read(0, room / device_sector_bytes, buffer.get());
  if (got.bytes < bytes) return std::nullopt;
  return std::string(buffer.get(), static_cast<std::size_t>(bytes));
}

// The source as it is now, with the checksum of the first bytes the map
// recorded one of, where they still read.
SourceIdentity identity_now(const std::string& path, SectorDevice& source, std::uint64_t size,
                            const std::optional<SourceIdentity>& recorded) {
  SourceIdentity now = identity_of(path, size);
  if (!recorded || recorded->head_bytes == 0 || recorded->head_bytes > now.size) return now;
  if (const std::optional<std::string> head = head_of(source, recorded->head_bytes)) {
    now.head_bytes = recorded->head_bytes;
    now.head_sum = head_checksum(*head);
  }
  return now;
}

// What the map goes on recording of the source: as it is now, and the
// checksum recorded before where it could not be read again (a dying
// disk's first sectors), unless the person took another disk for it.
SourceIdentity identity_kept(const SourceIdentity& now, const std::optional<SourceIdentity>& recorded, bool forced) {
  SourceIdentity kept = now;
  if (recorded && !forced && now.head_bytes == 0 && recorded->head_bytes <= now.size) {
    kept.head_bytes = recorded->head_bytes;
    kept.head_sum = recorded->head_sum;
  }
  return kept;
}

}  // namespace

std::optional<Refusal> open_rescue_source(const RescueOptions& o, RescuePlaces& places, DeviceOpen& opened) {
  if (std::optional<Refusal> r = rescue_usage_problem(o, places)) return r;
  if (std::optional<Refusal> r = rescue_paths_problem(o, places)) return r;
  // One host read for every read asked: the rescue chooses each one.
  opened = open_sector_device(o.source, kind_of_path(o.source), {.plan = ReadPlan::as_asked});
  if (!opened.device) return failed("cannot read " + source_open_reason(o.source, opened.error));
  if (!opened.size_known) return failed("cannot tell the size of " + o.source);
  return std::nullopt;
}

void RescueFiles::unmake() {
  if (image.created && image_folder.valid()) ::unlinkat(image_folder.get(), image_leaf.c_str(), 0);
  if (map_file && map_file->created()) map_file->withdraw();
}

std::optional<Refusal> take_rescue_files(const RescueOptions& o, RescuePlaces places, SectorDevice& source,
                                         std::uint64_t size, RescueFiles& f) {
  f.image = open_image_file(places.image.folder.get(), places.image.leaf, o.image);
  if (!f.image.image) return failed(f.image.problem);
  f.image_leaf = places.image.leaf;
  f.image_folder = std::move(places.image.folder);
  try {
    f.map_file.emplace(std::move(places.map), HeldFile::Lock::exclusive);
  } catch (const Failure& e) {
    f.unmake();
    if (e.host_reason().ends_with(held_file_in_use))
      return failed("cannot write the map " + o.mapfile + ": a torvek rescue or torvek mount of it is running");
    return failed("cannot write the map " + e.host_reason());
  }
  const auto refused = [&f](const Refusal& r) {
    f.unmake();
    return r;
  };
  // Parsed as it is read: a map of a million blocks never stands whole in
  // memory as text beside its blocks.
  MapTextParser parser;
  // Room for the blocks at once, a line being at least as long as the
  // shortest a ddrescue mapfile writes.
  parser.expect_lines(static_cast<std::size_t>(std::min<std::uint64_t>(f.map_file->taken_size(), largest_map_bytes) / 26 + 16));
  const int error = f.map_file->taken_pieces(largest_map_bytes, [&parser](std::string_view piece) { return parser.feed(piece); });
  if (error != 0) {
    const std::string why = error == EFBIG ? o.mapfile + ": larger than a map can be" : host_reason(o.mapfile, error);
    return refused(failed("cannot read the map " + why));
  }
  f.loaded = load_rescue_map(o, parser, size);
  if (f.loaded.refusal) return refused(*f.loaded.refusal);
  const SourceIdentity now = identity_now(o.source, source, size, f.loaded.identity);
  if (std::optional<Refusal> r = identity_problem(o, f.loaded.identity, now)) return refused(*r);
  if (std::optional<Refusal> r = image_short_problem(o, *f.loaded.map, !f.image.created, f.image.held)) return refused(*r);
  if (std::string problem = f.image.image->grow_to(size); !problem.empty()) return refused(failed(problem));
  f.identity = identity_kept(now, f.loaded.identity, o.force_source);
  return std::nullopt;
}

}  // namespace torvek
