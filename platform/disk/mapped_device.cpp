/*
 * Lays a rescue map over an image's device and finds the map that belongs to an image.
 * image_map_of picks the map named by the caller or the one beside the image, and both go through
 * read_image_map to read_image_map_file, which accepts a map only if its size equals the image's.
 * MappedDevice::read then asks the map before it touches the image.
 */
#include "platform/disk/mapped_device.h"

#include <sys/stat.h>

#include "platform/disk/map_text.h"
#include "platform/disk/plain_file.h"

namespace torvek {

DeviceRead MappedDevice::read(std::uint64_t first, std::size_t count, char* out) {
  const std::uint64_t from = first * device_sector_bytes;
  const std::uint64_t to = from + static_cast<std::uint64_t>(count) * device_sector_bytes;
  // Cut at the map's end, so the tail of a last partial sector does not count as unfinished: in an
  // image of 1000 bytes, sector 1 is checked from 512 to 1000.
  const std::optional<std::uint64_t> gap = first_not_finished(map_, from, std::min(to, map_size(map_)));
  if (!gap) return image_->read(first, count, out);
  // Only whole sectors before the gap: a sector rescued in part is not.
  const auto whole = static_cast<std::size_t>((*gap - from) / device_sector_bytes);
  // With 8 sectors asked from sector 10 and a gap at byte 6200, (6200 - 5120) / 512 leaves 2 whole
  // sectors to read.
  if (whole == 0) return {0, EIO};
  DeviceRead r = image_->read(first, whole, out);
  // EIO is added only when the image gave all that was asked; its own error or short read is
  // passed on as it is.
  if (r.error == 0 && r.bytes == whole * device_sector_bytes) r.error = EIO;
  return r;
}

ImageMapRead read_image_map_file(const std::string& path, std::uint64_t image_bytes) {
  // A FIFO, a device or a link in its place is refused unread.
  const PlainRead read = read_plain_file(path, "cannot read the map", largest_map_bytes);
  if (!read.text) return {std::nullopt, read.problem};
  MapParse parsed = parse_map_text(*read.text);
  if (!parsed.map) return {std::nullopt, "the map " + path + " is no rescue map: " + parsed.error};
  if (map_size(*parsed.map) != image_bytes)
    return {std::nullopt, "the map " + path + " is of " + std::to_string(map_size(*parsed.map)) +
                              " bytes, but the image has " + std::to_string(image_bytes)};
  return {std::move(parsed.map), ""};
}

ImageMapRead read_image_map(const std::string& image, DriveKind kind, const std::string& map_path) {
  struct stat st {};
  // The kind is tested first, so nothing but an image is looked up for its size.
  if (kind != DriveKind::image || ::stat(image.c_str(), &st) != 0)
    return {std::nullopt, "the map " + map_path + " is for an image file, and " + image + " is none"};
  ImageMapRead read = read_image_map_file(map_path, static_cast<std::uint64_t>(st.st_size));
  if (read.map) read.path = map_path;
  return read;
}

std::string map_beside(const std::string& image) {
  const std::string path = image + ".map";
  struct stat st {};
  // A folder or FIFO of that name counts as no map.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : "";
}

// No map and no error means the drive simply has none; callers must look at `error` to tell that
// from a map refused.
ImageMapRead image_map_of(const Drive& drive, const std::string& given) {
  if (!given.empty()) return read_image_map(drive.path, drive.kind, given);
  if (drive.kind != DriveKind::image) return {};
  const std::string beside = map_beside(drive.path);
  return beside.empty() ? ImageMapRead{} : read_image_map(drive.path, drive.kind, beside);
}

}  // namespace torvek
