#include "app/dump_command.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "app/command_checks.h"
#include "app/command_line.h"
#include "app/program.h"
#include "app/progress_line.h"
#include "app/read_report_file.h"
#include "app/report_place.h"
#include "dump/dump.h"
#include "dump/progress_texts.h"
#include "dump/read_map.h"
#include "dump/read_report.h"
#include "platform/base/failure.h"
#include "platform/disk/directory_drive.h"
#include "platform/disk/host_disks.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/host_output_target.h"
#include "platform/disk/host_paths.h"
#include "platform/disk/drive_maps.h"
#include "platform/disk/mapped_device.h"
#include "platform/disk/open_device.h"

namespace torvek {

namespace {

// Wide enough for the summary never to be shortened.
constexpr std::size_t summary_width = 1000;

std::optional<Refusal> check_target(const DumpOptions& o, const Drive& target) {
  if (const int error = path_error(o.directory); error != 0)
    return failed("cannot write to " + host_reason(o.directory, error));
  if (target.kind != DriveKind::directory) return failed("cannot write to " + host_reason(o.directory, ENOTDIR));
  if (auto r = on_source_problem(o.source, o.directory, "to " + o.directory)) return r;
  if (!directory_is_writable(o.directory)) {
    const int error = write_error(o.directory);
    const int why = error != 0 ? error : EACCES;
    return failed("cannot write to " + host_reason(o.directory, why));
  }
  return std::nullopt;
}

std::optional<Refusal> find_last_sector(const DumpOptions& o, const Drive& source, std::uint64_t& last,
                                        std::ostream& err) {
  DriveSize size;
  try {
    size = read_drive_size_of(source);
  } catch (const Failure& f) {
    if (!f.host_reason().empty()) return failed("cannot read " + f.host_reason());
    size = DriveSize{};
    size.reads_sectors = true;
  }
  const std::optional<std::uint64_t> found = dump_last_sector(size, o.last);
  if (!found)
    return failed("cannot tell the size of " + o.source +
                  ": its sector 0 is no known layout and the host does not know; give --last");
  last = o.last && size.sectors ? last_within(o.source, *found, *size.sectors, err) : *found;
  return std::nullopt;
}

// Asks from outside whether to stop: SIGINT or SIGTERM. There is nobody
// to put in a new disk, so a full target ends the read.
class StopWatch : public ReadListener {
 public:
  explicit StopWatch(const std::function<bool()>& stop) : stop_(stop) {}
  bool go_on(std::uint64_t) override { return !stop_(); }

 private:
  const std::function<bool()>& stop_;
};

struct Ending {
  ReadSummary summary;
  std::string reason;  // of a failed read
};

// The report's in-progress map could not be put in place: the read is
// refused before anything of the target is touched.
struct ReportRefused {
  std::string reason;
};

// The source by its path, through its rescue map where it has one, and the
// directory, which never writes over the source.
Ending read_range(const Drive& source, const DeviceOptions& device_options, const std::string& directory,
                  const ReadOptions& options, const std::vector<ReadListener*>& listeners,
                  const std::function<void()>& before_clearing) {
  Ending ending;
  try {
    DeviceOpen opened = open_sector_device(source.path, source.kind, device_options);
    if (!opened.device) raise_failure(error_number_for(opened.error), host_reason(source.path, opened.error));
    const std::unique_ptr<SectorDevice> device = std::move(opened.device);
    std::vector<FileIdentity> sources;
    if (const std::optional<FileIdentity> id = identity_of(source.path)) sources.push_back(*id);
    const std::unique_ptr<OutputTarget> target = std::make_unique<HostOutputTarget>(directory, std::move(sources));
    try {
      before_clearing();
    } catch (const Failure& f) {
      throw ReportRefused{failure_text(f)};
    }
    ending.summary = run_dump(*device, *target, options, listeners);
    if (ending.summary.end == ReadEnd::target_full)
      ending.reason = "no room for the next file of " + std::to_string(options.max_kilobytes) + " KB";
  } catch (const Failure& f) {
    // The open file keeps what reached the disk; the summary came with the end.
    ending.summary.end = ReadEnd::failed;
    ending.reason = failure_text(f);
  }
  return ending;
}

// The end as the listeners heard it, and the summary they were told.
struct EndRecord : ReadListener {
  explicit EndRecord(const SectorRange& range) { summary.range = range, summary.next = range.first; }
  void read_ended(const ReadSummary& told) override { summary = told; }
  ReadSummary summary;
};

int status_of(ReadEnd end) {
  switch (end) {
    case ReadEnd::completed:
      return exit_ok;
    case ReadEnd::cancelled:
      return exit_interrupted;
    case ReadEnd::target_full:
    case ReadEnd::failed:
      return exit_failure;
  }
  return exit_failure;
}

}  // namespace

std::optional<std::uint64_t> dump_last_sector(const DriveSize& size, std::optional<std::uint64_t> given) {
  if (given) return given;
  if (!size.sectors) return std::nullopt;
  if (size.recognised) return last_sector_of(*size.sectors);
  return *size.sectors == 0 ? 0 : *size.sectors - 1;
}

int run_dump_command(const DumpOptions& o, const std::function<bool()>& stop, std::ostream& out,
                     std::ostream& err, std::ostream* progress, const std::set<std::uint64_t>& unreadable) {
  const Drive source{o.source, kind_of_path(o.source), unreadable};
  const Drive directory{o.directory, kind_of_path(o.directory), {}};
  std::uint64_t last = 0;
  std::optional<Refusal> refusal = source_problem(o.source);
  if (!refusal) refusal = check_target(o, directory);
  if (!refusal && !o.read.report.empty()) {
    if (std::string problem = report_place_problem(o.read.report, std::array{source, directory}); !problem.empty())
      refusal = Refusal{exit_usage, problem};
  }
  if (!refusal) refusal = find_last_sector(o, source, last, err);
  // A rescued image is read through its map: --map, or IMAGE.map beside it.
  ImageMapRead map;
  if (!refusal) {
    map = image_map_of(source, o.map);
    if (!map.error.empty() && !o.map.empty()) refusal = Refusal{exit_usage, map.error};
    if (!map.error.empty() && o.map.empty()) err << "torvek: not read through its map: " << map.error << '\n';
  }
  const DeviceOptions device_options{.unreadable = unreadable, .map = map.map ? &*map.map : nullptr};
  if (refusal) return refuse(*refusal, err);
  // A read through a map reads less than the image holds: said before it.
  const std::string used_map = map.map ? map_use(map.path, *map.map) : "";
  if (map.map)
    err << "torvek: reading " << o.source << " through its rescue map " << used_map
        << ": what the map does not mark finished is unreadable\n";
  // Taken before the read: a folder that cannot take the map is told now.
  std::optional<HeldFile> report;
  try {
    if (!o.read.report.empty() && o.read.report != standard_output_report) report.emplace(o.read.report);
  } catch (const Failure& f) {
    err << "torvek: cannot write the report " << o.read.report << ": " << failure_text(f) << '\n';
    return exit_usage;
  }
  ReadOptions options = o.read;
  options.range = {o.first.value_or(0), last};
  ProgressLine line(progress, options.range);
  StopWatch watch(stop);
  EndRecord told(options.range);
  std::optional<ReadMap> read_map;
  std::vector<ReadListener*> listeners{&line, &watch, &told};
  if (!o.read.report.empty()) {
    try {
      // A map on standard output keeps its runs in the target until then.
      read_map.emplace(o.read.report == standard_output_report ? o.directory : map_scratch_folder(o.read.report));
      listeners.push_back(&*read_map);
    } catch (const Failure& f) {
      err << "torvek: cannot write the report " << o.read.report << ": " << failure_text(f) << '\n';
      return exit_usage;
    }
  }
  // An older map is replaced by this read's before its files are deleted.
  const auto in_progress = [&] {
    if (report)
      write_in_progress_report(*report, ReportHeader{o.source, o.directory, options, utc_timestamp(), "", used_map});
  };
  Ending ending;
  try {
    ending = read_range(source, device_options, o.directory, options, listeners, in_progress);
  } catch (const ReportRefused& r) {
    line.finish();
    err << "torvek: cannot write the report " << o.read.report << ": " << r.reason << '\n';
    return exit_usage;
  }
  line.finish();
  if (ending.summary.end == ReadEnd::failed) {
    ending.summary = told.summary;
    ending.summary.end = ReadEnd::failed;
  }
  int status = status_of(ending.summary.end);
  if (status == exit_failure) err << "torvek: writing to " << o.directory << ": " << ending.reason << '\n';
  int output_error = 0;
  if (read_map) {
    const ReportHeader header{o.source, o.directory, options, utc_timestamp(), ending.reason, used_map};
    try {
      if (o.read.report == standard_output_report)
        write_report_text(header, *read_map, [&](std::string_view piece) {
          // The first failure's reason is kept: later writes are not tried.
          if (!out) return;
          out << piece;
          if (!out) output_error = errno;
        });
      else
        write_read_report(*report, header, *read_map);
      out << std::flush;
    } catch (const Failure& f) {
      if (report) report->withdraw();
      err << "torvek: cannot write the report " << o.read.report << ": " << failure_text(f) << '\n';
      if (status == exit_ok) status = exit_failure;
    }
  }
  // Standard output holds the map itself when it is asked for there.
  (o.read.report == standard_output_report ? err : out) << summary_line(summary_state(ending.summary), summary_width)
                                                   << '\n';
  return output_checked(out, err, status, output_error);
}

}  // namespace torvek
