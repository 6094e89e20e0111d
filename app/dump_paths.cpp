#include "app/dump_paths.h"

#include <cerrno>

#include "platform/disk/drive_map.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/host_paths.h"

namespace torvek {

namespace {

bool missing(int error) { return error == ENOENT || error == ENOTDIR; }

bool readable_kind(DriveKind kind) { return kind == DriveKind::image || kind == DriveKind::block_device; }

}  // namespace

DumpPaths prepare_dump_paths(const DumpOptions& o) {
  if (const int e = path_error(o.source); missing(e)) return {"cannot read " + host_reason(o.source, e), ""};
  const int target_error = path_error(o.directory);
  if (!missing(target_error)) return {};
  const std::string parent = parent_of(o.directory);
  if (const int e = path_error(parent); missing(e))
    return {"cannot write to " + o.directory + ": " + host_reason(parent, e), ""};
  // A read that is refused for its source leaves nothing behind.
  if (!readable_kind(kind_of_path(o.source))) return {};
  // Where it cannot be made, the read finds it missing and says why.
  if (make_directory(o.directory) != 0) return {};
  return {"", "created the directory " + o.directory};
}

}  // namespace torvek
