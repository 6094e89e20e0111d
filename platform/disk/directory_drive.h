// A host directory serving as a drive that holds files: it is both the root
// and the current directory of its letter. Failures are raised.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/disk/disks.h"
#include "platform/disk/dos_path.h"

namespace torvek {

// statvfs in DOS terms: 512-byte sectors, sectors per cluster from the
// block size (1 to 64), cluster counts clamped to 0..32767.
Geometry directory_geometry(const std::string& directory);

// True when a normal file (a regular file that is not a dot-file) in the
// folder of `path` matches its name pattern and passes `only`. A folder
// that does not exist holds no match.
bool normal_file_matches(const std::string& directory, const DosPath& path, NameRule only);

// Files a delete must leave alone, whatever their mode.
using KeptFile = std::function<bool(const std::string& host_path)>;

// Deletes the matching normal files that pass `only`, whose owner-write
// bit is set and that are not `kept`. Raises 53 when nothing matches and 75
// when a read-only or kept file matched, after the others are gone.
void delete_matching_files(const std::string& directory, const DosPath& path, NameRule only,
                           const KeptFile& kept);

// Whether a file can be created in the directory: creates a probe file of
// its own (never opening one that was there before) and deletes it again.
bool directory_is_writable(const std::string& directory);

}  // namespace torvek
