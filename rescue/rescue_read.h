// The one read path of every rescue phase: a stretch of the source read
// through the sector device, its good bytes written to the image at the
// same offsets and marked finished in the map, the rest marked as the
// phase says a failure is marked. The phases decide only what to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "platform/disk/sector_device.h"
#include "platform/disk/rescue_map.h"

namespace torvek {

// Where the image's bytes go. Raises torvek::Failure when a write fails.
class ImageSink {
 public:
  virtual ~ImageSink() = default;
  virtual void write(std::uint64_t pos, const char* bytes, std::size_t size) = 0;
};

struct ReadResult {
  Block block;               // what was asked for
  std::uint64_t good = 0;    // bytes from block.pos that were read and written
  int error = 0;             // the host's errno where the read stopped short
  double seconds = 0;        // how long the device took
  bool stopped() const { return error == EINTR; }
  bool failed() const { return good < block.size && !stopped(); }
};

// Raised by a read when the source itself went away (platform/disk's
// source_is_gone): the phases stop there, the sectors it did not give
// keep what the map said of them, and the map is saved as it is.
struct SourceGone {
  int error;  // the host's errno
};

// What the phases tell as they go and ask before each read.
class RescueWatch {
 public:
  virtual ~RescueWatch() = default;
  // Before every read; false stops the rescue there.
  virtual bool go_on() = 0;
  // After every read, with the map as it now is.
  virtual void read_done(const RescueMap& map, const ReadResult& result) = 0;
};

// The bytes of the source the rescue works on, [begin, end).
struct Domain {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

class RescueReader {
 public:
  using Clock = std::function<double()>;  // seconds, from any start
  RescueReader(SectorDevice& device, ImageSink& image, RescueMap& map, RescueWatch& watch, Clock clock,
               std::size_t largest_read);

  // Bytes of the device's read unit: every read is whole units of it.
  std::uint64_t unit() const { return unit_; }
  // The most bytes one read may ask for.
  std::uint64_t largest_read() const { return largest_read_; }
  RescueMap& map() { return map_; }
  bool go_on() { return watch_.go_on(); }

  // Reads `block` (at most largest_read bytes; its ends need not be whole
  // units) and marks the map: the good bytes finished, the rest of the
  // block `on_failure`, but a single unit that failed is bad at once: it
  // failed a read of its own. A read cut short by a signal marks only what
  // it read; one that finds the source gone marks only what it read, and
  // raises SourceGone.
  ReadResult read(Block block, BlockStatus on_failure);

  // Places where a stretch left not trimmed by one failure meets one left
  // by another, so that the trim takes them apart. Kept in memory only: a
  // resumed rescue trims the stretches its map shows.
  std::set<std::uint64_t>& failure_cuts() { return cuts_; }

  // The read unit from `pos` on, ending at a unit boundary or at `limit`.
  Block unit_after(std::uint64_t pos, std::uint64_t limit) const;
  // The read unit that ends at `end`, starting at a unit boundary or at `floor`.
  Block unit_before(std::uint64_t end, std::uint64_t floor) const;

 private:
  struct FreeAligned {
    void operator()(char* p) const;
  };
  SectorDevice& device_;
  ImageSink& image_;
  RescueMap& map_;
  RescueWatch& watch_;
  Clock clock_;
  std::uint64_t unit_;
  std::uint64_t largest_read_;
  std::size_t buffer_bytes_;
  std::unique_ptr<char, FreeAligned> buffer_;  // aligned for O_DIRECT
  std::set<std::uint64_t> cuts_;
};

// A steady clock in seconds, for the reader outside tests.
double steady_seconds();

}  // namespace torvek
