// A sector device in memory for the phase tests: a disk whose chosen
// sectors fail every read that touches them (the way a damaged disk fails a
// whole request), that can heal a sector after some failed reads, slow
// chosen sectors down on a clock of its own, and that records every read.
#pragma once

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/disk/sector_device.h"
#include "rescue/rescue_read.h"

namespace torvek::testing {

struct DeviceCall {
  std::uint64_t first;
  std::size_t count;
  bool failed;
};

class MemoryDevice : public SectorDevice {
 public:
  MemoryDevice(std::string bytes, std::set<std::uint64_t> bad, std::size_t unit = 512)
      : bytes_(std::move(bytes)), bad_(std::move(bad)), unit_(unit) {}

  std::uint64_t sectors() const override { return (bytes_.size() + 511) / 512; }
  std::size_t block_size() const override { return unit_; }
  DeviceRead read(std::uint64_t first, std::size_t count, char* out) override {
    const std::uint64_t from = first * 512;
    const std::uint64_t to = std::min<std::uint64_t>((first + count) * 512, bytes_.size());
    const bool touches_bad = touches(first, count);
    calls.push_back({first, count, touches_bad});
    for (std::uint64_t s = first; s < first + count; ++s)
      if (slow_.count(s)) clock += slow_seconds;
    clock += 0.001;
    if (from % unit_ != 0 || ((to - from) % unit_ != 0 && to != bytes_.size())) return {0, EINVAL};
    if (touches_bad) {
      for (std::uint64_t s = first; s < first + count; ++s) heal_one(s);
      return {0, EIO};
    }
    if (from >= to) return {0, 0};
    std::memcpy(out, bytes_.data() + from, to - from);
    return {static_cast<std::size_t>(to - from), 0};
  }

  // The sector heals after it failed `failures` more reads.
  void heal_after(std::uint64_t sector, int failures) { heal_[sector] = failures; }
  void slow_down(std::set<std::uint64_t> sectors, double seconds) {
    slow_ = std::move(sectors);
    slow_seconds = seconds;
  }
  std::size_t failed_reads() const {
    std::size_t n = 0;
    for (const DeviceCall& c : calls) n += c.failed;
    return n;
  }
  const std::string& bytes() const { return bytes_; }
  const std::set<std::uint64_t>& bad() const { return bad_; }

  std::vector<DeviceCall> calls;
  double clock = 0;

 private:
  bool touches(std::uint64_t first, std::size_t count) const {
    const auto at = bad_.lower_bound(first);
    return at != bad_.end() && *at < first + count;
  }
  void heal_one(std::uint64_t s) {
    const auto h = heal_.find(s);
    if (h == heal_.end() || !bad_.count(s)) return;
    if (--h->second <= 0) bad_.erase(s);
  }

  std::string bytes_;
  std::set<std::uint64_t> bad_;
  std::size_t unit_;
  std::map<std::uint64_t, int> heal_;
  std::set<std::uint64_t> slow_;
  double slow_seconds = 0;
};

// The image as bytes in memory; unwritten bytes stay '\0'.
class MemoryImage : public ImageSink {
 public:
  explicit MemoryImage(std::size_t size) : bytes(size, '\0'), written(size, false) {}
  void write(std::uint64_t pos, const char* data, std::size_t size) override {
    std::memcpy(bytes.data() + pos, data, size);
    for (std::size_t i = 0; i < size; ++i) written[pos + i] = true;
  }
  std::string bytes;
  std::vector<bool> written;
};

// Goes on until `stop_after` reads were done (never when negative).
class CountingWatch : public RescueWatch {
 public:
  explicit CountingWatch(long stop_after = -1) : stop_after_(stop_after) {}
  bool go_on() override { return stop_after_ < 0 || reads < stop_after_; }
  void read_done(const RescueMap&, const ReadResult&) override { ++reads; }
  long reads = 0;

 private:
  long stop_after_;
};

}  // namespace torvek::testing
