#include "platform/disk/host_disks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "platform/disk/directory_drive.h"
#include "platform/disk/dos_path.h"
#include "platform/disk/drive_size.h"
#include "platform/base/failure.h"
#include "platform/base/letter_case.h"
#include "platform/disk/fat.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/host_output_target.h"
#include "platform/disk/host_paths.h"
#include "platform/disk/layout_probe.h"
#include "platform/disk/open_device.h"
#include "platform/disk/sector_source.h"
#include "platform/disk/same_disk.h"

namespace torvek {

struct HostDisks::State {
  DriveMap map;
  DriveMaps maps;
};

namespace {

std::optional<char> letter_of(char c) {
  const char letter = upper_case_letter(c);
  if (letter < 'A' || letter >= 'A' + drive_count) return std::nullopt;
  return letter;
}

// The drive a drive text names; an empty text names the current drive.
std::optional<char> drive_named(std::string_view text, char current) {
  return text.empty() ? std::optional<char>(current) : letter_of(text[0]);
}

bool reads_sectors(DriveKind kind) { return kind == DriveKind::image || kind == DriveKind::block_device; }

// The drive's directory, for the file operations; other drives raise 68.
const std::string& directory_of(const DriveMap& map, std::optional<char> drive) {
  const std::optional<char> letter = drive ? letter_of(*drive) : std::optional<char>(map.current);
  if (!letter || map[*letter].kind != DriveKind::directory) raise_failure(err::device_unavailable);
  return map[*letter].path;
}

// A count as the 16-bit pattern DOS reports. Past 65535 it stays at 65535
// (-1) rather than wrapping: 70000 clusters wrapped would arrive as a small
// positive 4464 and pass for a small disk.
std::int16_t sixteen_bit_count(std::uint64_t count) {
  return static_cast<std::int16_t>(std::min<std::uint64_t>(count, 0xFFFF));
}

// Whether a host file is the image (or device) behind one of the read
// drives: output files of an earlier salvage can be read as a disk from the
// very folder the new ones go to.
bool is_read_drive_file(const DriveMap& map, const std::string& host_path) {
  struct stat file;
  if (::stat(host_path.c_str(), &file) != 0) return false;
  return std::any_of(map.drives.begin(), map.drives.end(), [&](const Drive& d) {
    struct stat drive;
    return reads_sectors(d.kind) && ::stat(d.path.c_str(), &drive) == 0 &&
           drive.st_dev == file.st_dev && drive.st_ino == file.st_ino;
  });
}

// The bytes [offset, offset + length) of the device, by the sectors that
// hold them: what was read, up to the first failure, which is raised.
std::size_t read_device_bytes(SectorDevice& device, std::uint64_t offset, std::size_t length, char* out) {
  const std::uint64_t first = offset / device_sector_bytes;
  const std::size_t skip = static_cast<std::size_t>(offset % device_sector_bytes);
  const std::size_t count = (skip + length + device_sector_bytes - 1) / device_sector_bytes;
  std::string sectors(count * device_sector_bytes, '\0');
  const DeviceRead r = device.read(first, count, sectors.data());
  if (r.error != 0) raise_failure(error_number_for(r.error));
  const std::size_t got = r.bytes > skip ? std::min(r.bytes - skip, length) : 0;
  sectors.copy(out, got, skip);
  return got;
}

Geometry geometry_of_fat(SectorDevice& device) {
  std::string boot(sector_size, '\0');
  const DeviceRead r = device.read(0, 1, boot.data());
  if (r.error != 0 && r.bytes == 0) raise_failure(error_number_for(r.error));
  const std::optional<FatLayout> layout = parse_boot_sector(boot);
  if (!layout) raise_failure(err::disk_media_error);
  const std::uint64_t free = count_free_clusters(*layout, [&](std::uint64_t offset, std::size_t length, char* out) {
    return read_device_bytes(device, offset, length, out);
  });
  // DOS hands the counts over in 16 bits: 40000 clusters arrive as -25536.
  Geometry g;
  g.bytes_per_sector = static_cast<std::int16_t>(layout->bytes_per_sector);
  g.sectors_per_cluster = static_cast<std::int16_t>(layout->sectors_per_cluster);
  g.free_clusters = sixteen_bit_count(free);
  g.total_clusters = sixteen_bit_count(layout->clusters);
  return g;
}

}  // namespace

DriveSize read_drive_size_of(const Drive& d) {
  if (!reads_sectors(d.kind)) return DriveSize{};
  // One read of sector 0, as asked: the windows would read far more of a
  // slow diskette than the size needs.
  DeviceOpen opened = open_sector_device(d.path, d.kind, {.plan = ReadPlan::as_asked, .unreadable = d.unreadable});
  if (!opened.device) raise_failure(error_number_for(opened.error), source_open_reason(d.path, opened.error));
  // An empty loop device or card reader opens like any other; it has no
  // sectors to read, which is what a missing medium means.
  if (opened.size_known && opened.size_bytes == 0) raise_failure(err::disk_not_ready, host_reason(d.path, ENOMEDIUM));
  std::string boot(sector_size, '\0');
  const bool boot_read = opened.device->read(0, 1, boot.data()).bytes == sector_size;
  const std::optional<FatLayout> layout = boot_read ? parse_boot_sector(boot) : std::nullopt;
  DriveSize size;
  size.reads_sectors = true;
  size.recognised = layout.has_value() || (boot_read && host_recognises_layout(d.path));
  size.sectors = sectors_of_drive(opened.size_known ? std::optional(opened.size_bytes) : std::nullopt, layout);
  return size;
}

HostDisks::HostDisks(DriveMap map, DriveMaps maps) : state_(std::make_unique<State>()) {
  state_->map = std::move(map);
  state_->maps = std::move(maps);
}

HostDisks::~HostDisks() = default;

const DriveMap& HostDisks::drive_map() const { return state_->map; }

DriveSize HostDisks::read_drive_size(std::string_view drive) {
  const std::optional<char> letter = drive_named(drive, state_->map.current);
  if (!letter) return DriveSize{};
  return read_drive_size_of(state_->map[*letter]);
}

Geometry HostDisks::geometry(std::string_view drive) {
  const std::optional<char> letter = drive_named(drive, state_->map.current);
  if (!letter) return Geometry{};
  const Drive& d = state_->map[*letter];
  if (d.kind == DriveKind::directory) return directory_geometry(d.path);
  if (!reads_sectors(d.kind)) return Geometry{};
  // A fresh look at the drive: a new disk may be in it, and nothing read
  // before is kept.
  DeviceOpen opened = open_sector_device(d.path, d.kind, {.plan = ReadPlan::as_asked});
  if (!opened.device) raise_failure(error_number_for(opened.error));
  return geometry_of_fat(*opened.device);
}

int HostDisks::current_drive() { return static_cast<unsigned char>(state_->map.current); }

int HostDisks::find_first(std::string_view pattern, NameRule only) {
  const DosPath path = split_dos_path(pattern);
  return normal_file_matches(directory_of(state_->map, path.drive), path, only) ? -1 : 0;
}

int HostDisks::write_probe(std::string_view drive) {
  if (drive.empty()) return 0;
  const std::optional<char> letter = letter_of(drive[0]);
  if (!letter || state_->map[*letter].kind != DriveKind::directory) return 0;
  return directory_is_writable(state_->map[*letter].path) ? -1 : 0;
}

bool HostDisks::same_disk(std::string_view read_drive, std::string_view target_drive) {
  if (read_drive.empty() || target_drive.empty()) return false;
  const std::optional<char> read = letter_of(read_drive[0]);
  const std::optional<char> target = letter_of(target_drive[0]);
  if (!read || !target) return false;
  const Drive& r = state_->map[*read];
  const Drive& t = state_->map[*target];
  if (t.kind != DriveKind::directory) return false;
  if (r.kind != DriveKind::block_device && r.kind != DriveKind::image) return false;
  return shared_disk(r.path, t.path).has_value();
}

void HostDisks::delete_files(std::string_view pattern, NameRule only) {
  const DosPath path = split_dos_path(pattern);
  const DriveMap& map = state_->map;
  delete_matching_files(directory_of(map, path.drive), path, only,
                        [&](const std::string& host_path) { return is_read_drive_file(map, host_path); });
}

std::unique_ptr<SectorDevice> HostDisks::open_device(char letter) {
  const std::optional<char> l = letter_of(letter);
  if (!l || !reads_sectors(state_->map[*l].kind)) raise_failure(err::device_unavailable);
  const Drive& d = state_->map[*l];
  const auto map = state_->maps.maps.find(*l);
  const RescueMap* rescue = map != state_->maps.maps.end() ? &map->second : nullptr;
  DeviceOpen opened = open_sector_device(d.path, d.kind, {.unreadable = d.unreadable, .map = rescue});
  if (!opened.device) raise_failure(error_number_for(opened.error), source_open_reason(d.path, opened.error));
  return std::move(opened.device);
}

std::unique_ptr<OutputTarget> HostDisks::open_target(char letter) {
  const std::optional<char> l = letter_of(letter);
  if (!l || state_->map[*l].kind != DriveKind::directory) raise_failure(err::device_unavailable);
  std::vector<FileIdentity> sources;
  for (const Drive& d : state_->map.drives)
    if (reads_sectors(d.kind))
      if (const std::optional<FileIdentity> id = identity_of(d.path)) sources.push_back(*id);
  return std::make_unique<HostOutputTarget>(state_->map[*l].path, std::move(sources));
}

namespace {

std::string as_typed(const std::string& path) {
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  if (ec || cwd.empty() || cwd == "/") return path;
  const std::string inside = cwd + "/";
  return path.starts_with(inside) && path.size() > inside.size() ? path.substr(inside.size()) : path;
}

// Only asks: a device is opened without waiting for a medium (a floppy
// drive would spin up for every look at the setup screen) and not read.
std::optional<std::uint64_t> sectors_on_host(const Drive& d) {
  std::uint64_t bytes = 0;
  if (d.kind == DriveKind::image) {
    struct stat st;
    if (::stat(d.path.c_str(), &st) != 0) return std::nullopt;
    bytes = static_cast<std::uint64_t>(st.st_size);
  } else {
    const UniqueFd fd(::open(d.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 || ::ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0 || bytes == 0) return std::nullopt;
  }
  return (bytes + sector_size - 1) / sector_size;
}

}  // namespace

DriveInfo HostDisks::drive_info(char letter) {
  const std::optional<char> l = letter_of(letter);
  if (!l) return {};
  const Drive& d = state_->map[*l];
  if (d.kind == DriveKind::none) return {};
  DriveInfo info{d.kind, as_typed(d.path), std::nullopt};
  if (reads_sectors(d.kind)) info.sectors = sectors_on_host(d);
  return info;
}

std::string HostDisks::write_refusal(char letter) {
  const std::optional<char> l = letter_of(letter);
  if (!l || state_->map[*l].kind != DriveKind::directory) return "";
  const int error = write_error(state_->map[*l].path);
  return error == 0 ? "" : std::strerror(error);
}

bool HostDisks::diskette_drive(char letter) {
  const std::optional<char> l = letter_of(letter);
  if (!l) return false;
  const Drive& d = state_->map[*l];
  return d.kind != DriveKind::none && on_diskette(d.path);
}

}  // namespace torvek
