#include "files/file_bytes.h"

#include <algorithm>

#include "files/sector_owners.h"

namespace torvek {

namespace {

// Sectors per device read: large enough for the device's windows to
// stream, small enough to stay a small part of the memory a listing has.
constexpr std::size_t sectors_per_read = 2048;

// [0, size) less the covered ranges, joined with the missing ones.
std::vector<ByteRange> missing_of(std::uint64_t size, std::vector<ByteRange> covered, std::vector<ByteRange> missing) {
  std::uint64_t at = 0;
  for (const ByteRange& r : merged_ranges(std::move(covered))) {
    if (r.begin > at) missing.push_back({at, std::min(r.begin, size)});
    at = std::max(at, r.end);
    if (at >= size) break;
  }
  if (at < size) missing.push_back({at, size});
  return merged_ranges(std::move(missing));
}

// The run [file_offset, file_offset + length) of the file clipped to its size.
std::uint64_t clipped_length(const FileRun& run, std::uint64_t size) {
  if (run.file_offset >= size) return 0;
  return std::min(run.length, size - run.file_offset);
}

class RunReader {
 public:
  RunReader(SectorDevice& device, const FileBytesSink& sink, std::vector<ByteRange>& missing)
      : device_(device), sink_(sink), missing_(missing), buffer_(sectors_per_read * device_sector_bytes) {}

  // False when the sink said to stop. After a failed read the rest of the
  // piece is read one sector at a time, as a device may fail a whole
  // request for one sector in it: only the sectors that fail alone are
  // missing.
  bool read(std::uint64_t file_offset, std::uint64_t device_offset, std::uint64_t length) {
    const std::uint64_t end = device_offset + length;
    std::uint64_t sector = device_offset / device_sector_bytes;
    const std::uint64_t last = (end - 1) / device_sector_bytes;
    while (sector <= last) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(last - sector + 1, sectors_per_read));
      std::size_t done = 0;
      bool alone = false;
      while (done < count) {
        const std::size_t asked = alone ? 1 : count - done;
        const DeviceRead got = device_.read(sector + done, asked, buffer_.data() + done * device_sector_bytes);
        const bool at_end = got.error == 0 && got.bytes < asked * device_sector_bytes;
        // A failed read keeps only its whole sectors; the device's end keeps a short last one.
        const std::size_t kept = at_end ? got.bytes : got.bytes / device_sector_bytes * device_sector_bytes;
        const std::uint64_t from = (sector + done) * device_sector_bytes;
        if (!give(file_offset, device_offset, end, from, from + kept, done * device_sector_bytes)) return false;
        if (kept == asked * device_sector_bytes) {
          done += asked;
          continue;
        }
        if (at_end) {
          lose(file_offset, device_offset, end, from + kept, end);
          return true;
        }
        done += got.bytes / device_sector_bytes;
        if (!alone && asked > 1) {
          alone = true;
          continue;
        }
        const std::uint64_t bad_from = (sector + done) * device_sector_bytes;
        lose(file_offset, device_offset, end, bad_from, bad_from + device_sector_bytes);
        ++done;
      }
      sector += count;
    }
    return true;
  }

 private:
  // Disk bytes [from, to), read into the buffer at `at`, clipped to the run.
  bool give(std::uint64_t file_offset, std::uint64_t run_begin, std::uint64_t run_end, std::uint64_t from,
            std::uint64_t to, std::size_t at) {
    const std::uint64_t begin = std::max(from, run_begin);
    const std::uint64_t end = std::min(to, run_end);
    if (begin >= end || !sink_) return true;
    return sink_(file_offset + (begin - run_begin),
                 std::string_view(buffer_.data() + at + (begin - from), static_cast<std::size_t>(end - begin)));
  }

  void lose(std::uint64_t file_offset, std::uint64_t run_begin, std::uint64_t run_end, std::uint64_t from,
            std::uint64_t to) {
    const std::uint64_t begin = std::max(from, run_begin);
    const std::uint64_t end = std::min(to, run_end);
    if (begin < end) append_range(missing_, {file_offset + (begin - run_begin), file_offset + (end - run_begin)});
  }

  SectorDevice& device_;
  const FileBytesSink& sink_;
  std::vector<ByteRange>& missing_;
  std::vector<char> buffer_;
};

// Whether every byte of the record's home can be read.
bool home_readable(SectorDevice& device, const std::vector<ByteRange>& home) {
  std::vector<ByteRange> missing;
  const FileBytesSink none;
  RunReader reader(device, none, missing);
  for (const ByteRange& r : home)
    if (r.size() > 0) reader.read(0, r.begin, r.size());
  return missing.empty();
}

}  // namespace

void append_range(std::vector<ByteRange>& ranges, ByteRange range) {
  if (range.end <= range.begin) return;
  if (!ranges.empty() && ranges.back().end == range.begin)
    ranges.back().end = range.end;
  else
    ranges.push_back(range);
}

std::uint64_t total_bytes(const std::vector<ByteRange>& ranges) {
  std::uint64_t total = 0;
  for (const ByteRange& r : ranges) total += r.size();
  return total;
}

FileRead read_file_bytes(SectorDevice& device, const FoundFile& file, const FileBytesSink& sink) {
  FileRead result;
  std::vector<ByteRange> covered;
  std::vector<ByteRange> missing;
  if (file.resident) {
    const ResidentData& resident = *file.resident;
    if (home_readable(device, resident.home)) {
      covered.push_back({0, std::min<std::uint64_t>(resident.bytes.size(), file.size)});
      if (sink && !resident.bytes.empty() &&
          !sink(0, std::string_view(resident.bytes).substr(0, static_cast<std::size_t>(covered.back().end))))
        result.stopped = true;
    }
    result.missing = missing_of(file.size, std::move(covered), std::move(missing));
    return result;
  }
  RunReader reader(device, sink, missing);
  for (const FileRun& run : file.runs) {
    const std::uint64_t length = clipped_length(run, file.size);
    if (length == 0 || run.kind == RunKind::unknown) continue;
    covered.push_back({run.file_offset, run.file_offset + length});
    if (run.kind == RunKind::zeros) continue;
    if (!reader.read(run.file_offset, run.device_offset, length)) {
      result.stopped = true;
      break;
    }
  }
  result.missing = missing_of(file.size, std::move(covered), std::move(missing));
  return result;
}

std::vector<ByteRange> missing_without_reading(const FoundFile& file, const UnreadableBytes& unreadable) {
  // Most files: runs in order, one after another, on readable bytes; what
  // is missing is then only what no run covers, found without a list.
  if (!file.resident) {
    bool plain = true;
    std::uint64_t at = 0;
    for (const FileRun& run : file.runs) {
      const std::uint64_t length = clipped_length(run, file.size);
      if (length == 0) continue;
      plain = plain && run.kind != RunKind::unknown && run.file_offset == at &&
              (run.kind == RunKind::zeros || unreadable({run.device_offset, run.device_offset + length}).empty());
      if (!plain) break;
      at += length;
    }
    if (plain) return at >= file.size ? std::vector<ByteRange>{} : std::vector<ByteRange>{{at, file.size}};
  }
  std::vector<ByteRange> covered;
  std::vector<ByteRange> missing;
  const auto lost_in = [&](std::uint64_t file_offset, ByteRange disk) {
    for (const ByteRange& bad : unreadable(disk)) {
      const std::uint64_t begin = std::max(bad.begin, disk.begin);
      const std::uint64_t end = std::min(bad.end, disk.end);
      if (begin < end) missing.push_back({file_offset + (begin - disk.begin), file_offset + (end - disk.begin)});
    }
  };
  if (file.resident) {
    bool home_lost = false;
    for (const ByteRange& r : file.resident->home) home_lost = home_lost || !unreadable(r).empty();
    if (!home_lost) covered.push_back({0, std::min<std::uint64_t>(file.resident->bytes.size(), file.size)});
    return missing_of(file.size, std::move(covered), std::move(missing));
  }
  for (const FileRun& run : file.runs) {
    const std::uint64_t length = clipped_length(run, file.size);
    if (length == 0 || run.kind == RunKind::unknown) continue;
    covered.push_back({run.file_offset, run.file_offset + length});
    if (run.kind == RunKind::stored) lost_in(run.file_offset, {run.device_offset, run.device_offset + length});
  }
  return missing_of(file.size, std::move(covered), std::move(missing));
}

}  // namespace torvek
