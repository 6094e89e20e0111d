/*
 * Salvages text from the parts of a disk that recovery left over, by running the ordinary dump
 * over a device that shows recovered files as zeros. carve_uncovered turns the list of recovered
 * files into byte ranges, makes the output folder, wraps the device and reads it from first sector
 * to last. A folder that cannot be made, a Failure thrown by the dump and a full target come back
 * as text in the result.
 */
#include "app/carve_rest.h"

#include <algorithm>
#include <cstring>

#include "app/read_report_file.h"
#include "dump/dump.h"
#include "dump/progress_texts.h"
#include "files/sector_owners.h"
#include "platform/base/failure.h"
#include "platform/disk/drive_map.h"
#include "platform/disk/host_output_target.h"
#include "platform/disk/host_paths.h"

namespace torvek {

namespace {

// Wide enough for the summary never to be shortened.
constexpr std::size_t summary_width = 1000;

// The disk with the sectors of recovered files read as zeros: uniform,
// so the dump skips them as it skips any empty sector, and a document
// that runs into one ends there.
class UncoveredDevice : public SectorDevice {
 public:
  UncoveredDevice(SectorDevice& disk, std::vector<ByteRange> covered) : disk_(disk), covered_(std::move(covered)) {}
  std::uint64_t sectors() const override { return disk_.sectors(); }
  std::size_t block_size() const override { return disk_.block_size(); }
  // The disk is read first and the covered parts are zeroed afterwards, within the bytes that
  // arrived. With 512-byte sectors a range from 700 to 1100 blanks 512 to 1536.
  DeviceRead read(std::uint64_t first, std::size_t count, char* out) override {
    const DeviceRead got = disk_.read(first, count, out);
    const std::uint64_t begin = first * device_sector_bytes;
    const std::uint64_t end = begin + got.bytes;
    auto it = std::upper_bound(covered_.begin(), covered_.end(), begin,
                               [](std::uint64_t at, const ByteRange& r) { return at < r.end; });
    for (; it != covered_.end() && it->begin < end; ++it) {
      // Whole sectors: the slack after a file's last byte is its own too.
      const std::uint64_t from = std::max(begin, it->begin / device_sector_bytes * device_sector_bytes);
      const std::uint64_t to = std::min(end, (it->end + device_sector_bytes - 1) / device_sector_bytes * device_sector_bytes);
      if (from < to) std::memset(out + (from - begin), 0, static_cast<std::size_t>(to - from));
    }
    return got;
  }

 private:
  // Held by reference, so the device has to outlive the wrapper.
  SectorDevice& disk_;
  std::vector<ByteRange> covered_;  // sorted, merged
};

}  // namespace

CarveEnd carve_uncovered(SectorDevice& device, const DiskFiles& disk, const Recovered& recovered,
                         const std::string& source, const std::string& folder) {
  CarveEnd end;
  std::vector<bool> written(disk.files.size(), false);
  for (const RecoveredFile& r : recovered.files) written[r.file] = true;
  std::size_t index = 0;
  // The predicate ignores the file it is given and counts its calls, so it relies on being asked
  // once per file, in the order of disk.files.
  std::vector<ByteRange> covered = disk_bytes_of(disk, [&](const FoundFile&) { return written[index++]; });
  if (const int error = path_error(folder); error != 0 && make_directory(folder) != 0) {
    end.failure = "cannot make " + folder + ": " + std::strerror(errno);
    return end;
  }
  UncoveredDevice uncovered(device, std::move(covered));
  const std::uint64_t sectors = device.sectors();
  // The range includes its last sector: 2880 sectors give 0 to 2879. A disk of none gives 0, as 0
  // - 1 would wrap.
  const ReadOptions options{.text_only = true, .split = true, .range = {0, sectors == 0 ? 0 : sectors - 1}};
  ReadSummary summary;
  try {
    std::vector<FileIdentity> sources;
    if (const std::optional<FileIdentity> id = identity_of(source)) sources.push_back(*id);
    HostOutputTarget target(folder, std::move(sources));
    summary = run_dump(uncovered, target, options, {});
  } catch (const Failure& f) {
    end.failure = failure_text(f);
    // run_dump returned nothing here, so the summary keeps its defaults apart from its end.
    summary.end = ReadEnd::failed;
  }
  if (summary.end == ReadEnd::target_full) end.failure = "no room for the next file";
  end.summary = summary_line(summary_state(summary), summary_width);
  return end;
}

}  // namespace torvek
