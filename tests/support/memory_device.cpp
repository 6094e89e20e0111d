/*
 * Serves reads out of memory and plays out the faults a test has set. A read is logged first, may
 * then be interrupted, is charged to the clock, and only after that is checked for alignment, cut
 * at the end of the disk and matched against the unreadable sectors. Contents come from
 * sector_bytes(), where a sector stored by put() wins over the maker. For a made disk bytes_ is a
 * cache, valid while its length equals size_.
 */
#include "tests/support/memory_device.h"

#include <algorithm>
#include <cstring>

namespace torvek::testing {

MemoryDevice::MemoryDevice(std::string bytes, std::set<std::uint64_t> unreadable, std::size_t unit)
    : bytes_(std::move(bytes)), size_(bytes_.size()), unreadable_(std::move(unreadable)), unit_(unit) {}

MemoryDevice::MemoryDevice(std::uint64_t sectors, SectorMaker make, std::set<std::uint64_t> unreadable,
                           std::size_t unit)
    : size_(sectors * device_sector_bytes), make_(std::move(make)), unreadable_(std::move(unreadable)), unit_(unit) {}

std::uint64_t MemoryDevice::sectors() const {
  if (told_sectors) return told_sectors();
  // Rounds up, so 1000 bytes count as 2 sectors of 512.
  return (size_ + device_sector_bytes - 1) / device_sector_bytes;
}

std::string MemoryDevice::sector_bytes(std::uint64_t sector) const {
  const std::uint64_t from = sector * device_sector_bytes;
  if (from >= size_) return "";
  if (const auto p = put_.find(sector); p != put_.end()) return p->second;
  if (!make_ && bytes_.size() == size_) return bytes_.substr(from, device_sector_bytes);
  std::string s = make_ ? make_(sector) : std::string();
  s.resize(device_sector_bytes, '\0');
  return s;
}

void MemoryDevice::put(std::uint64_t sector, std::string_view text) {
  std::string bytes(text.substr(0, device_sector_bytes));
  bytes.resize(device_sector_bytes, '\0');
  put_[sector] = bytes;
  // The length no longer matches size_, so the next bytes() call builds the whole disk anew.
  if (make_) bytes_.clear();  // made again, with this sector
  else if (bytes_.size() == size_) bytes_.replace(sector * device_sector_bytes, device_sector_bytes, bytes);
}

const std::string& MemoryDevice::bytes() const {
  if (bytes_.size() != size_) {
    bytes_.clear();
    for (std::uint64_t s = 0; s * device_sector_bytes < size_; ++s) bytes_ += sector_bytes(s);
  }
  return bytes_;
}

std::vector<std::uint64_t> MemoryDevice::sectors_read() const {
  std::vector<std::uint64_t> out;
  for (const DeviceCall& c : calls)
    for (std::uint64_t s = c.first; s < c.first + c.count; ++s) out.push_back(s);
  return out;
}

std::size_t MemoryDevice::failed_reads() const {
  return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const DeviceCall& c) { return c.failed; }));
}

bool MemoryDevice::touches_unreadable(std::uint64_t first, std::uint64_t end) const {
  const auto at = unreadable_.lower_bound(first);
  return at != unreadable_.end() && *at < end;
}

void MemoryDevice::heal(std::uint64_t first, std::uint64_t end) {
  // After heal_after(s, 2) the first failed read leaves 1 and the second reaches 0 and frees the
  // sector; that second read still fails, the third succeeds.
  for (auto h = heal_.lower_bound(first); h != heal_.end() && h->first < end; ++h)
    if (unreadable_.count(h->first) && --h->second <= 0) unreadable_.erase(h->first);
}

DeviceRead MemoryDevice::read(std::uint64_t first, std::size_t count, char* out) {
  const std::uint64_t end = first + count;
  // The failed flag is settled here, before before_read can change which sectors are unreadable.
  calls.push_back({first, count, touches_unreadable(first, end)});
  if (before_read) before_read(first, count);
  // An interrupted read costs no clock time and uses up none of a sector's failures.
  if (interrupt_next > 0) {
    --interrupt_next;
    return {0, EINTR};
  }
  for (std::uint64_t s : slow_)
    if (s >= first && s < end) clock += slow_seconds_;
  clock += 0.001;
  const std::uint64_t from = first * device_sector_bytes;
  const std::uint64_t to = std::min<std::uint64_t>(end * device_sector_bytes, size_);
  // The start must lie on a unit boundary; the length may be uneven only when the read reaches the
  // end of the disk.
  if (from % unit_ != 0 || (to > from && (to - from) % unit_ != 0 && to != size_)) return {0, EINVAL};
  if (from >= to) return {0, 0};
  const std::uint64_t last = (to + device_sector_bytes - 1) / device_sector_bytes;  // past the last sector served
  std::uint64_t served_end = last;
  if (touches_unreadable(first, last)) {
    // Copied by value, since heal() may erase this entry.
    const std::uint64_t met = *unreadable_.lower_bound(first);
    if (how_ == FailedRead::whole) {
      heal(first, last);
      return {0, error_};
    }
    heal(met, met + 1);
    // The whole units before the one that failed.
    const std::uint64_t per_unit = std::max<std::uint64_t>(unit_ / device_sector_bytes, 1);
    // With 4096-byte units (8 sectors), first 16 and met 27, 11 / 8 * 8 gives 8, so sectors 16 to
    // 23 are served.
    served_end = first + (met - first) / per_unit * per_unit;
  }
  std::size_t got = 0;
  for (std::uint64_t s = first; s < served_end; ++s) {
    const std::string bytes = sector_bytes(s);
    std::memcpy(out + got, bytes.data(), bytes.size());
    got += bytes.size();
  }
  return {got, served_end == last ? 0 : error_};
}

}  // namespace torvek::testing
