// What the benchmarks over a whole gibibyte share: the sparse image of
// mixed sectors in a temporary directory, a loop device over it, the
// dump through the host services, and the plain copy that is the dump's
// baseline.
#pragma once

#include <cstdint>
#include <string>

#include "platform/disk/drive_map.h"
#include "tests/disk/disk_test_support.h"
#include "tests/support/temp_dir.h"

namespace torvek::bench {

inline constexpr std::uint64_t gib_sectors = std::uint64_t{1} << 21;  // 1 GiB of 512-byte sectors
inline constexpr std::size_t copy_block = 1024 * 1024;
inline constexpr std::size_t output_file_bytes = 360 * 1024;  // the dump's largest files

// Of every 1 MiB: 640 KiB of text (a few sectors ending in a byte 26, one
// in 32 blank), 192 KiB of random bytes and 192 KiB never written, which
// stays a hole in the file and reads as zeros.
// Other sizes, whole mebibytes, are the same pattern longer or shorter.
struct GibImage {
  testing::TempDir dir;
  std::string path = dir.file("gib.img");
  std::string target = dir.file("target");  // the dump's files and the copy's
  std::uint64_t sectors;
  explicit GibImage(std::uint64_t sectors = gib_sectors);
};

// The phrase the search benchmarks look for; the image does not hold it,
// in any case.
inline constexpr const char* absent_phrase = "quantum flux";

// The image (or a device) as drive A and the target as drive C.
DriveMap drives_over(const std::string& source, DriveKind kind, const std::string& target);

// The whole drive dumped to C as F2 would, at 360 KB a file, with --text
// when asked; false when the dump did not reach its completion message.
bool dump_whole_drive(const DriveMap& map, std::uint64_t sectors, bool text_only = false);

// A copy of `source` in 1 MiB reads that drops the bytes 26 and writes
// what is left into new files of the dump's size in `target`, each fsynced
// as it is closed; the files of the copy before it are deleted first, as
// the dump deletes the files of the dump before it. `direct` reads with
// O_DIRECT, as dd iflag=direct does.
void copy_without_26(const std::string& source, bool direct, const std::string& target);

// A loop device over an image in 512-byte sectors for the life of the
// object (root only); device() is "" when there is none.
class LoopDevice : public testing::LoopDevice {
 public:
  explicit LoopDevice(const std::string& image) : testing::LoopDevice(image, 512) {}
};

}  // namespace torvek::bench
