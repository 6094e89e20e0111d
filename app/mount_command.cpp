#include "app/mount_command.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "app/command_checks.h"
#include "app/rescue_checks.h"
#include "app/rescue_command.h"
#include "app/rescue_files.h"
#include "platform/base/exit_status.h"
#include "platform/base/failure.h"
#include "platform/base/figure_texts.h"
#include "platform/base/stop_signals.h"
#include "platform/disk/drive_map.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/host_paths.h"
#include "platform/disk/open_device.h"
#include "mount/disk_fuse.h"
#include "mount/live_disk.h"
#include "rescue/image_file.h"
#include "rescue/map_file.h"
#include "rescue/rescue_domain.h"
#include "rescue/rescue_progress.h"

namespace torvek {

namespace {

// What was read from the source or asked for is saved at least this
// often while the mount runs, as the rescue saves its map: a kill -9
// loses no more.
constexpr double save_every_seconds = 5.0;
constexpr std::size_t largest_read = 1024 * 1024;

// The checks of a rescue of SOURCE into IMAGE and MAPFILE, which the
// mount writes as a rescue does.
RescueOptions as_rescue(const MountOptions& o) {
  RescueOptions r;
  r.source = o.source;
  r.image = o.image;
  r.mapfile = o.mapfile;
  return r;
}

// What the mount adds to the rescue's checks: its mount point and its
// record of what was asked for.
std::optional<Refusal> mount_paths_problem(const MountOptions& o) {
  const std::string& m = o.mountpoint;
  switch (node_kind(m)) {
    case NodeKind::directory: break;
    case NodeKind::none: return Refusal{exit_usage, "cannot mount on " + host_reason(m, path_error(m))};
    default: return failed("cannot mount on " + m + ": it is not a folder");
  }
  if (auto r = on_source_problem(o.source, m, "the mount point " + m)) return r;
  const std::string accessed = accessed_path(o);
  if (const NodeKind kind = node_kind(accessed); kind != NodeKind::none && kind != NodeKind::regular)
    return failed("cannot write " + accessed + ": it is not a regular file");
  if (!o.on_demand && node_kind(o.image) == NodeKind::none)
    return failed(o.image + " is not there: without --on-demand the mount serves only what the image holds");
  return std::nullopt;
}

struct LoadedDomain {
  std::optional<RescueMap> map;
  std::string problem;
};

// IMAGE.accessed as an earlier mount left it, to add to; a fresh one
// where there is none.
LoadedDomain load_accessed(const std::string& path, std::uint64_t size) {
  MapFileRead read = read_map_file(path, "record of what was read");
  RescueMap accessed = fresh_map(size);
  accessed.phase = RescuePhase::finished;
  if (read.absent) return {accessed, ""};
  if (!read.map) return {std::nullopt, read.problem};
  // The parts come sorted and apart: the domain is made in one pass.
  std::vector<MapBlock> blocks;
  std::uint64_t at = 0;
  for (const Block& b : domain_parts(*read.map, {0, size})) {
    if (b.pos > at) blocks.push_back({{at, b.pos - at}, BlockStatus::non_tried});
    if (!blocks.empty() && blocks.back().status == BlockStatus::finished && blocks.back().block.end() == b.pos)
      blocks.back().block.size += b.size;
    else
      blocks.push_back({b, BlockStatus::finished});
    at = b.end();
  }
  if (at < size) blocks.push_back({{at, size - at}, BlockStatus::non_tried});
  accessed.blocks = std::move(blocks);
  return {accessed, ""};
}

// Reads from the source go on until a stop signal comes.
class MountWatch : public RescueWatch {
 public:
  explicit MountWatch(const StopSignals& signals) : signals_(signals) {}
  bool go_on() override { return signals_.received() == 0; }
  void read_done(const RescueMap&, const ReadResult&) override {}

 private:
  const StopSignals& signals_;
};

struct Mount : DiskServer {
  const MountOptions& o;
  ImageFile& image;
  RescueMap& map;
  HeldFile& map_file;
  HeldFile& accessed_file;
  LiveDisk live;
  MapHeader header;
  double last_save = steady_seconds();

  Mount(const MountOptions& options, ImageFile& image, RescueMap& map, HeldFile& map_file, RescueMap& accessed,
        HeldFile& accessed_file, RescueReader* reader, MapHeader header)
      : o(options),
        image(image),
        map(map),
        map_file(map_file),
        accessed_file(accessed_file),
        live(map, accessed, reader),
        header(std::move(header)) {}

  int prepare(std::uint64_t pos, std::size_t size) override {
    try {
      return live.prepare(pos, size);
    } catch (const Failure&) {
      // The image would not take the bytes: the read fails, and the map
      // keeps them unread.
      return EIO;
    } catch (const SourceGone&) {
      // Nothing more comes from the source; what the image holds is still
      // served, and what was not read stays as the map said.
      return EIO;
    }
  }

  void tick() override {
    if (steady_seconds() - last_save < save_every_seconds) return;
    try {
      save();
    } catch (const Failure&) {
      // Tried again at the next tick and at the end, which says why.
    }
    last_save = steady_seconds();
  }

  // The image's bytes and then the map, as a rescue saves them; then what
  // was asked for.
  void save() {
    if (live.map_changed()) {
      save_rescue_map(image, map_file, map, header);
      live.map_saved();
    }
    if (live.accessed_changed()) {
      write_map_file(accessed_file, live.accessed(), header);
      live.accessed_saved();
    }
  }
};

DiskMountSettings mount_settings(const MountOptions& o, std::uint64_t size, int image_fd) {
  DiskMountSettings s;
  s.mountpoint = o.mountpoint;
  s.source_name = std::filesystem::absolute(o.image).lexically_normal().string();
  s.size = size;
  s.image_fd = image_fd;
  return s;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out = "torvek mount";
  for (const std::string& w : words) out += " " + w;
  return out;
}

std::string summary(Mount& m) {
  return rescue_summary(m.map, Domain{0, m.live.size()}) + "; " +
         grouped(m.live.read_from_source()) + " bytes read from the source now, " +
         grouped(bytes_of(m.live.accessed(), BlockStatus::finished)) + " asked for in all (" + accessed_path(m.o) + ")";
}

}  // namespace

int run_mount_command(const MountOptions& o, std::ostream& out, std::ostream& err) {
  const RescueOptions as = as_rescue(o);
  RescuePlaces places;
  DeviceOpen opened;
  if (std::optional<Refusal> r = open_rescue_source(as, places, opened)) return refuse(*r, err);
  if (std::optional<Refusal> r = mount_paths_problem(o)) return refuse(*r, err);
  SectorDevice& source = *opened.device;
  const std::uint64_t size = opened.size_bytes;
  LoadedDomain accessed = load_accessed(accessed_path(o), size);
  if (!accessed.map) return refuse(failed(accessed.problem), err);
  const bool accessed_was_there = node_kind(accessed_path(o)) != NodeKind::none;
  std::optional<HeldFile> accessed_file;
  try {
    accessed_file.emplace(accessed_path(o));
  } catch (const Failure& f) {
    return refuse(failed("cannot write " + f.host_reason()), err);
  }
  RescueFiles files;
  if (std::optional<Refusal> r = take_rescue_files(as, std::move(places), source, size, files)) return refuse(*r, err);
  const MapHeader header{joined(o.words), map_local_time(), identity_comment(files.identity)};
  // The map is there from the start when the mount may write the image,
  // and what was asked for from the first read: a place that cannot take
  // them is found before anything is served.
  try {
    if (o.on_demand) write_map_file(*files.map_file, *files.loaded.map, header);
    write_map_file(*accessed_file, *accessed.map, header);
  } catch (const Failure& f) {
    files.unmake();
    return refuse(failed("cannot write " + f.host_reason()), err);
  }
  ImageFile& image = *files.image.image;
  RescueMap& map = *files.loaded.map;
  const StopSignals signals;
  MountWatch watch(signals);
  std::optional<RescueReader> reader;
  if (o.on_demand) reader.emplace(source, image, map, watch, steady_seconds, largest_read);
  Mount mount(o, image, map, *files.map_file, *accessed.map, *accessed_file, reader ? &*reader : nullptr, header);
  const std::string file = o.mountpoint + "/" + disk_file_name;
  err << "torvek: " << file << " is " << o.source << " as " << o.image << " holds it"
      << (o.on_demand ? ", the rest read from " + o.source + " when asked for" : std::string(", the rest unreadable"))
      << "; fusermount -u " << o.mountpoint << " ends it\n";
  const DiskMountEnd end = serve_disk(mount_settings(o, size, image.fd()), mount, signals);
  if (!end.problem.empty()) {
    // Nothing was served: what was made for it goes again.
    files.unmake();
    if (!accessed_was_there) accessed_file->withdraw();
    return refuse(failed(end.problem), err);
  }
  int status = end.signal != 0 ? rescue_exit_signal_base + end.signal : exit_ok;
  try {
    mount.save();
  } catch (const Failure& f) {
    err << "torvek: cannot save " << f.host_reason() << '\n';
    status = exit_failure;
  }
  out << summary(mount) << '\n';
  if (end.signal != 0) err << "torvek: stopped by " << signal_name(end.signal) << "; the map and " << accessed_path(o)
                           << " are saved\n";
  return output_checked(out, err, status);
}

}  // namespace torvek
