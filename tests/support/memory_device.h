// A sector device in memory, for every test that reads sectors without a
// real disk's faults: its bytes given whole or made sector by sector (for
// disks too large to hold), chosen sectors unreadable, some of them
// healing after a number of failed reads, chosen sectors slow on a clock
// of its own, and a log of every read. A read that meets an unreadable
// sector fails either whole (no bytes, the way a damaged disk often fails
// a whole request) or part-way (the bytes before the failed read unit and
// the errno, as pread gives them). Either way the rest of the buffer is
// left as it was, holding whatever an earlier read put there.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk/sector_device.h"

namespace torvek::testing {

struct DeviceCall {
  std::uint64_t first;
  std::size_t count;
  bool failed;  // it met an unreadable sector
};

enum class FailedRead {
  whole,     // a read that meets an unreadable sector returns no bytes
  part_way,  // it returns the bytes of the whole units before that sector
};

class MemoryDevice : public SectorDevice {
 public:
  using SectorMaker = std::function<std::string(std::uint64_t sector)>;

  // A disk of these bytes; a short last sector reads short.
  explicit MemoryDevice(std::string bytes, std::set<std::uint64_t> unreadable = {}, std::size_t unit = 512);
  // A disk of `sectors` whole sectors, each made by `make` when read
  // (512 bytes of it are used; a shorter one is padded with zero bytes),
  // or all zero bytes without one.
  MemoryDevice(std::uint64_t sectors, SectorMaker make = nullptr, std::set<std::uint64_t> unreadable = {},
               std::size_t unit = 512);

  std::uint64_t sectors() const override;
  std::size_t block_size() const override { return unit_; }
  DeviceRead read(std::uint64_t first, std::size_t count, char* out) override;

  // How reads that meet an unreadable sector fail, and with which errno.
  void fail(FailedRead how, int error = EIO) {
    how_ = how;
    error_ = error;
  }
  void make_unreadable(std::uint64_t sector) { unreadable_.insert(sector); }
  // The sector reads well from now on, as a worn one sometimes does.
  void make_readable(std::uint64_t sector) { unreadable_.erase(sector); }
  // From now on the sector holds `text`, then zero bytes.
  void put(std::uint64_t sector, std::string_view text);
  // The sector reads well after it failed `failures` more reads.
  void heal_after(std::uint64_t sector, int failures) { heal_[sector] = failures; }
  // Each read that takes in one of `sectors` costs `seconds` more on the clock.
  void slow_down(std::set<std::uint64_t> sectors, double seconds) {
    slow_ = std::move(sectors);
    slow_seconds_ = seconds;
  }
  // The size the device tells, where it is not what it holds: a drive
  // that cannot tell its size tells 0 and reads all the same.
  std::function<std::uint64_t()> told_sectors;
  // Runs before each read is served (after it is logged).
  std::function<void(std::uint64_t first, std::size_t count)> before_read;

  std::size_t failed_reads() const;
  // Every sector the reads asked for, in order, those of a read of several
  // one by one.
  std::vector<std::uint64_t> sectors_read() const;
  // The bytes of the disk; for a made disk, made now.
  const std::string& bytes() const;
  std::string sector_bytes(std::uint64_t sector) const;
  const std::set<std::uint64_t>& unreadable() const { return unreadable_; }

  std::vector<DeviceCall> calls;
  double clock = 0;
  // Reads to come that a signal breaks into: they end at once with EINTR
  // and no bytes, as a read that hangs does when a signal comes.
  int interrupt_next = 0;  // seconds: a thousandth per read and the slow sectors' cost

 private:
  bool touches_unreadable(std::uint64_t first, std::uint64_t end) const;
  void heal(std::uint64_t first, std::uint64_t end);

  mutable std::string bytes_;
  std::uint64_t size_ = 0;  // bytes
  SectorMaker make_;
  std::set<std::uint64_t> unreadable_;
  std::size_t unit_;
  FailedRead how_ = FailedRead::whole;
  int error_ = EIO;
  std::map<std::uint64_t, std::string> put_;
  std::map<std::uint64_t, int> heal_;
  std::set<std::uint64_t> slow_;
  double slow_seconds_ = 0;
};

}  // namespace torvek::testing
