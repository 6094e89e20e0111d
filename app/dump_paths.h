// The paths of `torvek dump` before the read: the three forms answer a
// missing path alike, as bad usage with one line that names it, and a
// script's DIRECTORY is made when only its last part is missing.
#pragma once

#include <string>

#include "app/dump_options.h"

namespace torvek {

struct DumpPaths {
  std::string refusal;  // one line when the paths are bad usage, else ""
  std::string created;  // one line when DIRECTORY was made, else ""
};

// A missing SOURCE, or a DIRECTORY whose parent is missing, is refused.
// A missing DIRECTORY whose parent exists is created, once SOURCE is known
// to be something a read can take and --report and --map are known to be
// usable (their faults are bad usage, refused before anything is made);
// every other fault of the paths is left to the read, which names it as a
// failure.
DumpPaths prepare_dump_paths(const DumpOptions& options);

}  // namespace torvek
