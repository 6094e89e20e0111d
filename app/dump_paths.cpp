#include "app/dump_paths.h"

#include <array>

#include "app/command_checks.h"
#include "app/report_place.h"
#include "platform/disk/drive_map.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/host_paths.h"
#include "platform/disk/plain_file.h"

namespace torvek {

namespace {

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The faults of --report and --map that are bad usage, told before the
// directory is made, so that a refused read leaves no new folder behind.
// A report inside the directory to be made is looked at once it is there.
std::string option_problem(const DumpOptions& o) {
  const bool report_in_directory =
      without_trailing_slashes(parent_of(o.read.report)) == without_trailing_slashes(o.directory);
  if (!o.read.report.empty() && !report_in_directory) {
    const std::array drives{Drive{o.source, kind_of_path(o.source), {}}, Drive{o.directory, DriveKind::none, {}}};
    if (std::string problem = report_place_problem(o.read.report, drives); !problem.empty()) return problem;
  }
  if (!o.map.empty()) {
    if (const int e = path_error(o.map); e != 0) return "cannot read the map " + host_reason(o.map, e);
    if (const std::string kind = plain_name_problem(o.map); !kind.empty())
      return "cannot read the map " + o.map + ": it is " + kind + ", not a regular file";
  }
  return "";
}

}  // namespace

DumpPaths prepare_dump_paths(const DumpOptions& o) {
  if (const std::optional<Refusal> r = missing_source(o.source)) return {r->line, ""};
  if (const std::optional<Refusal> r = swapped_names(o.source, o.directory)) return {r->line, ""};
  if (!is_missing(path_error(o.directory))) return {};
  const std::string parent = parent_of(o.directory);
  if (const int e = path_error(parent); is_missing(e))
    return {"cannot write to " + o.directory + ": " + host_reason(parent, e), ""};
  // A read that is refused for its source leaves nothing behind.
  if (source_problem(o.source)) return {};
  if (std::string problem = option_problem(o); !problem.empty()) return {problem, ""};
  // Where it cannot be made, the read finds it missing and says why.
  if (make_directory(o.directory) != 0) return {};
  return {"", "created the directory " + o.directory};
}

}  // namespace torvek
