/*
 * Copies the files found in a source's file systems into a folder, carves the rest if asked, and
 * keeps a report of the run. Checks come first, and a failed one ends the run with a refusal; then
 * the folder is locked, the source walked and the report written once with no ending, before
 * recovery starts. From there a failure no longer returns early: it is kept in
 * `recovered.failure`, which becomes the report's ending and turns the exit status into a failure.
 */
#include "app/recover_command.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <variant>

#include "app/carve_rest.h"
#include "app/dump_paths.h"
#include "app/files_source.h"
#include "app/line_redraw.h"
#include "app/read_report_file.h"
#include "app/recover_report.h"
#include "app/recovered_files.h"
#include "app/report_place.h"
#include "platform/base/exit_status.h"
#include "platform/base/failure.h"
#include "platform/base/figure_texts.h"
#include "platform/base/utc_time.h"
#include "platform/disk/flush_behind.h"
#include "platform/disk/held_file.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/host_paths.h"

namespace torvek {

namespace {

constexpr const char* default_report = "torvek-recover.txt";
constexpr const char* carved_folder = "carved";
// Bytes written between two write-backs asked of the folder's disk.
constexpr std::uint64_t flush_step = 32 * 1024 * 1024;

std::optional<Refusal> target_problem(const RecoverOptions& o) {
  // The order decides the message: a path the host reports an error for gets that reason here, and
  // only one that passes but is no folder gets ENOTDIR below.
  if (const int error = path_error(o.directory); error != 0)
    return failed("cannot write to " + host_reason(o.directory, error));
  if (kind_of_path(o.directory) != DriveKind::directory)
    return failed("cannot write to " + host_reason(o.directory, ENOTDIR));
  if (auto r = on_source_problem(o.source, o.directory, "to " + o.directory)) return r;
  if (const int error = write_error(o.directory); error != 0)
    return failed("cannot write to " + host_reason(o.directory, error));
  return std::nullopt;
}

std::string report_path(const RecoverOptions& o) {
  return o.report.empty() ? o.directory + "/" + default_report : o.report;
}

}  // namespace

int run_recover_command(const RecoverOptions& o, std::ostream& out, std::ostream& err, std::ostream* progress) {
  // The folder is made as `torvek dump` makes its own, once the source is one.
  DumpOptions as_dump;
  as_dump.source = o.source;
  as_dump.directory = o.directory;
  const DumpPaths paths = prepare_dump_paths(as_dump);
  if (!paths.refusal.empty()) return refuse(Refusal{exit_usage, paths.refusal}, err);
  if (!paths.created.empty()) err << "torvek: " << paths.created << '\n';
  std::variant<FilesSource, Refusal> opened = open_files_source(o.source, o.map, err);
  if (const Refusal* r = std::get_if<Refusal>(&opened)) return refuse(*r, err);
  FilesSource& source = std::get<FilesSource>(opened);
  if (auto r = target_problem(o)) return refuse(*r, err);
  // The default report lies in the folder target_problem has already accepted, so only a place the
  // user named is checked, against both the source and the folder.
  if (!o.report.empty()) {
    const Drive drives[] = {{o.source, kind_of_path(o.source), {}}, {o.directory, DriveKind::directory, {}}};
    if (std::string problem = report_place_problem(o.report, drives); !problem.empty())
      return refuse(Refusal{exit_usage, problem}, err);
  }
  UniqueFd folder(::open(o.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return refuse(failed("cannot write to " + host_reason(o.directory, errno)), err);
  // LOCK_NB makes a second run on the same folder fail at once instead of waiting. The lock lasts
  // as long as a descriptor of this open folder does, the dup given to the tree included, so it
  // covers everything up to the return.
  if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
    return refuse(failed("cannot write to " + o.directory + ": another read or recovery is writing there"), err);
  // The report's place is taken, and its name, before any file is made.
  std::optional<HeldFile> report;
  const std::string report_at = report_path(o);
  const std::string started = utc_timestamp();
  const DiskFiles disk = walk_disk_files(*source.device);
  if (disk.file_systems.empty()) return refuse(failed("no file system found on " + o.source), err);
  Recovered recovered;
  // Captures by reference: the first call sees `recovered` still empty, the last one sees the
  // results. `report` must hold a file before either call.
  const auto write_report = [&](const std::string& ending) {
    const std::string text = recover_report_text({o.source, o.directory, started, ending}, disk, recovered);
    report->replace([&](const TextSink& sink) { sink(text); });
  };
  try {
    report.emplace(report_at);
    write_report("");
  } catch (const Failure& f) {
    return refuse(Refusal{exit_usage, "cannot write the report " + report_at + ": " + failure_text(f)}, err);
  }

  LineRedraw line(progress);
  // The files' bytes go to the disk while the next ones are read.
  FlushBehind flush(folder.get(), flush_step);
  const RecoverProgress shown = [&](std::size_t done, std::size_t chosen, std::uint64_t bytes, std::uint64_t file) {
    flush.wrote(file);
    if (line.due()) line.draw("recovering: " + grouped(done) + " of " + grouped(chosen) + " files, " + grouped(bytes) + " bytes");
  };
  NamedTree tree(UniqueFd(::dup(folder.get())));
  RecoverChoice choice{o.live, o.deleted, {"deleted", carved_folder, default_report}};
  recovered = recover_files(*source.device, disk, choice, tree, shown);
  line.wipe();

  std::string carved;
  // Carving is given what was recovered, so it comes second, and it is skipped after a failure.
  // Its own failure goes into `recovered.failure`, while its summary is kept for the last line
  // either way.
  if (recovered.failure.empty() && o.carve) {
    const CarveEnd carve = carve_uncovered(*source.device, disk, recovered, o.source, o.directory + "/" + carved_folder);
    if (!carve.failure.empty()) recovered.failure = "carving: " + carve.failure;
    carved = carve.summary;
  }
  // Every file and folder is durable before the report says the end.
  if (const int error = flush.finish(); error != 0 && recovered.failure.empty())
    recovered.failure = "syncing " + host_reason(o.directory, error);
  // The first failure is the one told: a sync error is recorded only where recovery and carving
  // left none, though finish() runs regardless.
  int status = exit_ok;
  if (!recovered.failure.empty()) {
    err << "torvek: " << recovered.failure << '\n';
    status = exit_failure;
  }
  try {
    write_report(recovered.failure.empty() ? "completed" : recovered.failure);
  } catch (const Failure& f) {
    err << "torvek: cannot write the report " << report_at << ": " << failure_text(f) << '\n';
    status = exit_failure;
  }
  // Printed after a failure too, with the counts reached by then.
  out << recover_summary(recover_counts(disk, recovered)) << (carved.empty() ? "" : "; carved: " + carved) << '\n'
      << std::flush;
  return status;
}

}  // namespace torvek
