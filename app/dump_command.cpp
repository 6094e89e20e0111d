#include "app/dump_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "app/command_line.h"
#include "app/program.h"
#include "app/progress_line.h"
#include "app/read_report_file.h"
#include "app/report_place.h"
#include "dump/dump.h"
#include "platform/console/failure.h"
#include "platform/disk/host_disks.h"

namespace torvek {

namespace {

// A failed step: what failed, with the host's reason.
struct Refusal {
  int status;
  std::string line;
};

std::optional<Refusal> failed(std::string line) { return Refusal{exit_failure, std::move(line)}; }

std::string host_reason(const std::string& path, int errnum) { return path + ": " + std::strerror(errnum); }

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

std::optional<Refusal> find_last_sector(const DumpOptions& o, HostDisks& disks, std::uint64_t& last) {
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
  return std::nullopt;
}

struct Ending {
  ReadEnd end = ReadEnd::completed;
  std::string reason;
};

Ending dump_range(Console& console, HostDisks& disks, DumpRequest request) {
  try {
    if (dump_sectors(console, disks, request) == DumpResult::cancelled) return {ReadEnd::cancelled, ""};
    return {};
  } catch (const Failure& f) {
    // The file open keeps what reached the disk.
    try {
      disks.close_output();
    } catch (const Failure&) {
    }
    return {ReadEnd::failed, failure_text(f)};
  }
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

int run_dump(const DumpOptions& o, const DriveMap& map, Console& console, std::ostream& out, std::ostream& err,
             std::ostream* progress) {
  HostDisks disks(map);
  std::uint64_t last = 0;
  std::optional<Refusal> refusal = check_source(o, map['A']);
  if (!refusal) refusal = check_target(o, map['C'], disks);
  if (!refusal && !o.report.empty()) {
    if (std::string problem = report_place_problem(o.report, map); !problem.empty())
      refusal = Refusal{exit_usage, problem};
  }
  if (!refusal) refusal = find_last_sector(o, disks, last);
  if (refusal) {
    err << "torvek: " << refusal->line << '\n';
    return refusal->status;
  }
  const std::uint64_t first = o.first.value_or(0);
  ReadRecord record;
  ProgressLine line(record, progress, first, last);
  const DumpRequest request{"A", "C", o.max_kilobytes, o.translate ? "ON" : "OFF", first, SectorBound{last, 0},
                            &line, true};
  const Ending ending = dump_range(console, disks, request);
  line.finish();
  int status = ending.end == ReadEnd::completed ? exit_ok
               : ending.end == ReadEnd::cancelled ? exit_interrupted
                                                  : exit_failure;
  if (ending.end == ReadEnd::failed) err << "torvek: writing to " << o.directory << ": " << ending.reason << '\n';
  if (!o.report.empty()) {
    const ReportHeader header{o.source, o.directory, first,  last,          o.translate, o.max_kilobytes,
                              utc_timestamp(), ending.end, ending.reason};
    try {
      write_read_report(o.report, header, record);
    } catch (const Failure& f) {
      err << "torvek: cannot write the report " << o.report << ": " << failure_text(f) << '\n';
      if (status == exit_ok) status = exit_failure;
    }
  }
  out << summary_line(record.counts()) << '\n';
  return status;
}

}  // namespace torvek
