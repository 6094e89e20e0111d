#include "platform/disk/layout_probe.h"

#include <blkid.h>

#include <memory>

namespace torvek {

namespace {

struct ProbeFree {
  void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};

// blkid_do_safeprobe: 0 found one, 1 found nothing, -2 found several
// (still something the host knows), -1 failed.
constexpr int probe_found = 0;
constexpr int probe_ambiguous = -2;

}  // namespace

bool host_recognises_layout(const std::string& path) {
  // libblkid opens the path itself, buffered: the drive's own descriptor may
  // be O_DIRECT, which its unaligned reads would be refused on.
  const std::unique_ptr<blkid_struct_probe, ProbeFree> probe(blkid_new_probe_from_filename(path.c_str()));
  if (!probe) return false;
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_enable_partitions(probe.get(), 1);
  const int result = blkid_do_safeprobe(probe.get());
  return result == probe_found || result == probe_ambiguous;
}

}  // namespace torvek
