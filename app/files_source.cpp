#include "app/files_source.h"

#include "platform/base/exit_status.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/mapped_device.h"
#include "platform/disk/open_device.h"
#include "platform/disk/rescue_map.h"

namespace torvek {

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

std::variant<FilesSource, Refusal> open_files_source(const std::string& source, const std::string& map,
                                                     std::ostream& err) {
  if (auto r = missing_source(source)) return *r;
  if (auto r = source_problem(source)) return *r;
  FilesSource opened;
  opened.path = source;
  const Drive drive{source, kind_of_path(source), {}};
  ImageMapRead found = image_map_of(drive, map);
  if (!found.error.empty()) {
    if (!map.empty()) return Refusal{exit_usage, found.error};
    err << "torvek: not read through its map: " << found.error << '\n';
  }
  opened.map = std::move(found.map);
  // The library's reads jump about the disk, and the files' runs are read
  // in large pieces: an image is read as asked, where a window of 1 MiB
  // round every small read would be read for nothing. A block device keeps
  // its windows, which give its O_DIRECT reads their alignment.
  const ReadPlan plan = drive.kind == DriveKind::image ? ReadPlan::as_asked : ReadPlan::windows;
  const RescueMap* rescue = opened.map ? &*opened.map : nullptr;
  DeviceOpen device = open_sector_device(source, drive.kind, {.plan = plan, .map = rescue});
  if (!device.device) return failed("cannot read " + host_reason(source, device.error));
  opened.device = std::move(device.device);
  if (drive.kind == DriveKind::image) {
    opened.known_unreadable = [rescue = opened.map, bytes = device.size_bytes](ByteRange range) {
      return unreadable_in(rescue ? &*rescue : nullptr, bytes, range);
    };
  }
  return opened;
}

}  // namespace torvek
