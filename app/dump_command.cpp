#include "app/dump_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "app/command_line.h"
#include "app/program.h"
#include "app/progress_line.h"
#include "app/read_report_file.h"
#include "app/report_place.h"
#include "dump/dump.h"
#include "dump/progress_texts.h"
#include "dump/read_record.h"
#include "platform/console/failure.h"
#include "platform/disk/host_disks.h"
#include "platform/disk/host_errors.h"

namespace torvek {

namespace {

// Wide enough for the summary never to be shortened.
constexpr std::size_t summary_width = 1000;

// A failed step: what failed, with the host's reason.
struct Refusal {
  int status;
  std::string line;
};

std::optional<Refusal> failed(std::string line) { return Refusal{exit_failure, std::move(line)}; }

std::optional<Refusal> check_source(const DumpOptions& o, const Drive& source) {
  if (source.kind == DriveKind::directory)
    return failed("cannot read " + o.source + ": it is a directory, not a disk image or a block device");
  if (source.kind != DriveKind::none) return std::nullopt;
  struct stat st;
  if (::stat(o.source.c_str(), &st) != 0) return failed("cannot read " + host_reason(o.source, errno));
  return failed("cannot read " + o.source + ": not a disk image or a block device");
}

std::optional<Refusal> check_target(const DumpOptions& o, const Drive& target, HostDisks& disks) {
  struct stat st;
  if (::stat(o.directory.c_str(), &st) != 0) return failed("cannot write to " + host_reason(o.directory, errno));
  if (target.kind != DriveKind::directory) return failed("cannot write to " + host_reason(o.directory, ENOTDIR));
  if (disks.same_disk("A", "C"))
    return failed("cannot write to " + o.directory + ": it is on the disk being read, " + o.source);
  if (disks.write_probe("C") == 0) {
    const int why = ::access(o.directory.c_str(), W_OK) != 0 ? errno : EACCES;
    return failed("cannot write to " + host_reason(o.directory, why));
  }
  return std::nullopt;
}

std::optional<Refusal> find_last_sector(const DumpOptions& o, HostDisks& disks, std::uint64_t& last,
                                        std::ostream& err) {
  DriveSize size;
  try {
    size = disks.read_drive_size("A");
  } catch (const Failure& f) {
    if (!f.host_reason().empty()) return failed("cannot read " + f.host_reason());
    size = DriveSize{};
    size.reads_sectors = true;
  }
  const std::optional<std::uint64_t> found = dump_last_sector(size, o.last);
  if (!found)
    return failed("cannot tell the size of " + o.source +
                  ": its sector 0 is no known layout and the host does not know; give --last");
  last = *found;
  // A --last far past the end would read nothing for hours, and one at the
  // top of the sector numbers would wrap round to sector 0.
  if (o.last && size.sectors && *size.sectors > 0 && last > *size.sectors - 1) {
    last = *size.sectors - 1;
    err << "torvek: --last " << *o.last << " is past the end of " << o.source << "; reading to its last sector, "
        << last << '\n';
  }
  return std::nullopt;
}

// The read's listener without a screen: the record for the map and the
// summary, the progress line, and a stop when asked from outside. There is
// nobody to put in a new disk, so a full target ends the read.
class ScriptListener : public ReadRecord {
 public:
  ScriptListener(ProgressLine& progress, const std::function<bool()>& stop) : progress_(progress), stop_(stop) {}
  void reading(const DumpState& state) override {
    ReadRecord::reading(state);
    progress_.update(state);
  }
  bool go_on(const DumpState& state) override {
    ReadRecord::go_on(state);
    return !stop_();
  }

 private:
  ProgressLine& progress_;
  const std::function<bool()>& stop_;
};

struct Ending {
  ReadEnd end = ReadEnd::completed;
  std::string reason;
};

Ending read_range(HostDisks& disks, const DumpRequest& request, ScriptListener& listener) {
  try {
    switch (run_dump(disks, request, listener).end) {
      case DumpEnd::completed:
        return {};
      case DumpEnd::cancelled:
        return {ReadEnd::cancelled, ""};
      case DumpEnd::target_full:
        return {ReadEnd::target_full, "no room for the next file of " + std::to_string(request.max_kilobytes) + " KB"};
    }
    return {};
  } catch (const Failure& f) {
    // The open file keeps what reached the disk.
    try {
      disks.close_output();
    } catch (const Failure&) {
    }
    return {ReadEnd::failed, failure_text(f)};
  }
}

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

DriveMap dump_drive_map(const DumpOptions& options) {
  DriveMap map;
  map['A'] = Drive{options.source, kind_of_path(options.source), {}};
  map['C'] = Drive{options.directory, kind_of_path(options.directory), {}};
  map.current = 'C';
  return map;
}

int run_dump_command(const DumpOptions& o, const DriveMap& map, const std::function<bool()>& stop,
                     std::ostream& out, std::ostream& err, std::ostream* progress) {
  HostDisks disks(map);
  std::uint64_t last = 0;
  std::optional<Refusal> refusal = check_source(o, map['A']);
  if (!refusal) refusal = check_target(o, map['C'], disks);
  if (!refusal && !o.report.empty()) {
    if (std::string problem = report_place_problem(o.report, map); !problem.empty())
      refusal = Refusal{exit_usage, problem};
  }
  if (!refusal) refusal = find_last_sector(o, disks, last, err);
  if (refusal) {
    err << "torvek: " << refusal->line << '\n';
    return refusal->status;
  }
  const std::uint64_t first = o.first.value_or(0);
  ProgressLine line(progress);
  ScriptListener listener(line, stop);
  const DumpRequest request{.read_drive = "A",
                            .target_drive = "C",
                            .max_kilobytes = o.max_kilobytes,
                            .translate = o.translate ? "ON" : "OFF",
                            .start_sector = first,
                            .last_sector = SectorBound{last, 0},
                            .text_only = o.text_only,
                            .split = o.split};
  const Ending ending = read_range(disks, request, listener);
  line.finish();
  int status = status_of(ending.end);
  if (status == exit_failure) err << "torvek: writing to " << o.directory << ": " << ending.reason << '\n';
  if (!o.report.empty()) {
    const ReportHeader header{o.source, o.directory, first,  last,          o.translate, o.max_kilobytes,
                              utc_timestamp(), ending.end, ending.reason,   o.text_only,   o.split};
    try {
      if (o.report == standard_output_report)
        out << report_text(header, listener) << std::flush;
      else
        write_read_report(o.report, header, listener);
    } catch (const Failure& f) {
      err << "torvek: cannot write the report " << o.report << ": " << failure_text(f) << '\n';
      if (status == exit_ok) status = exit_failure;
    }
  }
  // Standard output holds the map itself when it is asked for there.
  (o.report == standard_output_report ? err : out) << summary_line(listener.state(), summary_width) << '\n';
  return status;
}

}  // namespace torvek
