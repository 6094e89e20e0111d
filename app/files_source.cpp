#include "app/files_source.h"

#include <sys/stat.h>

#include "platform/base/exit_status.h"
#include "platform/base/failure.h"
#include "rescue/rescue_map.h"

namespace torvek {

namespace {

// The map's unfinished stretches inside `range`, and whatever lies past the
// image's end.
std::vector<ByteRange> unreadable_in(const RescueMap* map, std::uint64_t image_bytes, ByteRange range) {
  std::vector<ByteRange> out;
  const std::uint64_t inside_end = std::min(range.end, image_bytes);
  if (map != nullptr && range.begin < inside_end) {
    std::uint64_t at = range.begin;
    while (at < inside_end) {
      const std::optional<std::uint64_t> bad = first_not_finished(*map, at, inside_end);
      if (!bad) break;
      const std::optional<Block> good = next_of(*map, BlockStatus::finished, *bad, inside_end);
      const std::uint64_t end = good ? good->pos : inside_end;
      out.push_back({*bad, end});
      at = end;
    }
  }
  if (range.end > image_bytes) out.push_back({std::max(range.begin, image_bytes), range.end});
  return out;
}

}  // namespace

std::variant<FilesSource, Refusal> open_files_source(const std::string& source, const std::string& map,
                                                     std::ostream& err) {
  if (auto r = missing_source(source)) return *r;
  if (auto r = source_problem(source)) return *r;
  FilesSource opened;
  opened.path = source;
  DriveMap drives;
  drives['A'] = Drive{source, kind_of_path(source), {}};
  if (!map.empty()) {
    add_drive_map(opened.maps, drives, 'A', map);
    if (!opened.maps.problems.empty()) return Refusal{exit_usage, opened.maps.problems.front()};
  } else {
    opened.maps = maps_beside_images(drives);
    for (const std::string& problem : opened.maps.problems)
      err << "torvek: not read through its map: " << problem << '\n';
  }
  opened.disks = std::make_unique<HostDisks>(drives);
  try {
    MappedDrives mapped(*opened.disks, opened.maps);
    opened.device = mapped.open_device('A');
  } catch (const Failure& f) {
    return failed("cannot read " + (f.host_reason().empty() ? source : f.host_reason()));
  }
  if (drives['A'].kind == DriveKind::image) {
    struct stat st {};
    const std::uint64_t bytes = ::stat(source.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    const auto found = opened.maps.maps.find('A');
    const RescueMap* rescue = found == opened.maps.maps.end() ? nullptr : &found->second;
    opened.known_unreadable = [rescue, bytes](ByteRange range) { return unreadable_in(rescue, bytes, range); };
  }
  return opened;
}

}  // namespace torvek
