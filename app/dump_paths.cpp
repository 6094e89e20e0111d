#include "app/dump_paths.h"

#include "app/command_checks.h"
#include "platform/disk/drive_map.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/host_paths.h"

namespace torvek {

DumpPaths prepare_dump_paths(const DumpOptions& o) {
  if (const std::optional<Refusal> r = missing_source(o.source)) return {r->line, ""};
  if (!is_missing(path_error(o.directory))) return {};
  const std::string parent = parent_of(o.directory);
  if (const int e = path_error(parent); is_missing(e))
    return {"cannot write to " + o.directory + ": " + host_reason(parent, e), ""};
  // A read that is refused for its source leaves nothing behind.
  if (source_problem(o.source)) return {};
  // Where it cannot be made, the read finds it missing and says why.
  if (make_directory(o.directory) != 0) return {};
  return {"", "created the directory " + o.directory};
}

}  // namespace torvek
