// A failing disk in user space, for the rescue's tests and benchmarks: one
// image of up to many GiB whose bytes are made from their offsets (nothing
// held in memory), with bad areas that fail every read touching them, slow
// areas whose reads succeed late, and a cost for every read the way a disk
// charges it (a fixed cost, a cost per byte, a seek when a read does not
// start where the last one ended). One request is served at a time, and
// each is logged with its place, size, outcome and when it ended, so a test
// can check the order and count of the reads a rescue issued.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torvek::testing {

using Micros = std::chrono::microseconds;

// Sectors of 512 bytes, [first, first + sectors).
struct DiskArea {
  std::uint64_t first = 0;
  std::uint64_t sectors = 0;
  // Bad: every read that touches the area fails. Otherwise slow: reads that
  // touch it succeed, after `per_read` once and `per_mib` for each MiB of it
  // they read (a halo around damage waits per read, a weak area per byte).
  bool bad = false;
  Micros per_read{0};
  Micros per_mib{0};
  std::uint64_t end() const { return first + sectors; }
};

struct DiskModel {
  std::uint64_t bytes = 0;
  std::vector<DiskArea> areas;  // sorted by `first`, without overlaps
  Micros failure_wait{0};       // what a failed read takes before it gives up
  Micros per_request{0};        // every read
  Micros per_mib{0};            // every MiB a read returns
  Micros seek{0};               // a read that does not start where the last ended
  // A failing read returns the whole sectors before its first bad one
  // instead of nothing, as some disks and drivers answer.
  bool short_reads = false;
  // An image file whose bytes the disk holds (a file system made for the
  // test), read as the disk is read; empty: bytes made from their offsets.
  std::string content;
};

struct DiskRequest {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t returned = 0;  // bytes given back
  bool failed = false;
  double done_at = 0;          // seconds since the log was last cleared
};

// The byte the model's disk holds at `offset`.
char disk_byte(std::uint64_t offset);
// `size` bytes of the disk from `offset`.
std::string disk_bytes(std::uint64_t offset, std::size_t size);

// Whether the sector is in a bad area of the model.
bool bad_sector(const DiskModel& model, std::uint64_t sector);
// Bytes of the disk outside its bad areas.
std::uint64_t good_bytes(const DiskModel& model);

class DamagedDiskMount {
 public:
  explicit DamagedDiskMount(DiskModel model);
  ~DamagedDiskMount();
  DamagedDiskMount(const DamagedDiskMount&) = delete;
  DamagedDiskMount& operator=(const DamagedDiskMount&) = delete;

  bool mounted() const;
  const std::string& why_not() const;
  std::string image_path() const;  // the served image, read-only
  const DiskModel& model() const;

  // The requests since the last clear, in the order they were served.
  std::vector<DiskRequest> requests() const;
  void clear_requests();

 private:
  struct Served;
  std::unique_ptr<Served> served_;
};

// What a log of requests shows.
struct RequestTally {
  std::uint64_t requests = 0;
  std::uint64_t failed = 0;
  double seconds = 0;         // when the last request ended
  double good_99_seconds = 0; // when 99% of the disk's good bytes had been returned once; 0 if never
  std::uint64_t good_returned = 0;  // distinct good bytes returned
};
RequestTally tally(const DiskModel& model, const std::vector<DiskRequest>& log);

}  // namespace torvek::testing
