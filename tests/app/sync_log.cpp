// Linked with the fsync probe into a copy of torvek built from its own
// sources: when TORVEK_SYNC_LOG names a file, every fsync of the run is
// written there as the program ends, one "device inode size" line per
// call in the order made, so a test of the real program can tell which
// files reached the disk, and at what size.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/fsync_probe.h"

namespace {

struct SyncLog {
  std::string path;
  std::optional<torvek::testing::FsyncProbe> probe;

  SyncLog() {
    if (const char* p = std::getenv("TORVEK_SYNC_LOG")) {
      path = p;
      probe.emplace();
    }
  }
  ~SyncLog() {
    if (!probe) return;
    std::ofstream out(path);
    for (const torvek::testing::SyncedFile& f : probe->calls()) out << f.device << ' ' << f.inode << ' ' << f.size << '\n';
  }
};

const SyncLog sync_log;

}  // namespace
