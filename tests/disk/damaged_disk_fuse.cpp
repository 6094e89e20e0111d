/*
 * Serves a single image file through FUSE whose reads fail, lag or come back short as a DiskModel
 * says. DamagedDiskMount owns a Server, which FUSE hands back to the callbacks as private data.
 * read_image finds the areas a request touches, adds up its cost, sleeps that off, fills in the
 * bytes and logs the outcome. The bytes follow from their offsets alone unless the model names a
 * content file, so tests can work out what to expect without the mount. tally then sums up a log.
 */
#include "tests/disk/damaged_disk_fuse.h"

// The version of the libfuse interface this code is written to.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/disk/fuse_mount.h"

namespace torvek::testing {

namespace {

constexpr const char* image_name = "/disk.img";
constexpr std::uint64_t sector_bytes = 512;
constexpr double mib = 1024.0 * 1024.0;

// One 64-bit word of the disk: a mix of its index, so every sector differs
// and a byte out of place shows.
std::uint64_t word_at(std::uint64_t index) {
  std::uint64_t z = index + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Single bytes up to a multiple of 8, then whole words, then the rest. Offset 5 with size 20 takes
// 3 bytes, the words 1 and 2, and 1 last byte.
void fill(char* out, std::uint64_t offset, std::size_t size) {
  std::size_t i = 0;
  while (i < size && (offset + i) % 8 != 0) {
    out[i] = disk_byte(offset + i);
    ++i;
  }
  for (; i + 8 <= size; i += 8) {
    const std::uint64_t w = word_at((offset + i) / 8);
    std::memcpy(out + i, &w, 8);  // the byte order of this machine, as disk_byte reads it
  }
  for (; i < size; ++i) out[i] = disk_byte(offset + i);
}

struct Server {
  DiskModel model;
  std::mutex mutex;
  std::vector<DiskRequest> log;
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
  std::uint64_t last_end = 0;
  // Costs below the sleep's grain add up here and are slept off together,
  // so many cheap reads cost their sum, not a tick each.
  std::chrono::nanoseconds owed{0};
  int content_fd = -1;  // the model's content file, where it has one

  void wait(std::chrono::nanoseconds cost) {
    // With reads of 300 microseconds the fourth brings the debt to 1.2 ms and sleeps. Taking off
    // the time really slept can leave owed below zero, so an overlong sleep is credited to later
    // reads. There is no lock here; this relies on requests being served one at a time.
    owed += cost;
    if (owed < std::chrono::milliseconds(1)) return;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(owed);
    owed -= std::chrono::steady_clock::now() - start;
  }
};

// Valid only inside a FUSE callback, where the context belongs to the current request.
Server& server() { return *static_cast<Server*>(fuse_get_context()->private_data); }

// The first area that ends after `sector`.
std::vector<DiskArea>::const_iterator area_from(const DiskModel& m, std::uint64_t sector) {
  // Needs the areas sorted and without overlaps. With [10, 20) and [30, 40), sector 20 gives the
  // second area, which starts after it, so callers must check `first` themselves.
  return std::upper_bound(m.areas.begin(), m.areas.end(), sector,
                          [](std::uint64_t s, const DiskArea& a) { return s < a.end(); });
}

int get_attributes(const char* path, struct stat* st, fuse_file_info*) {
  return one_file_attributes(path, image_name, static_cast<off_t>(server().model.bytes), st);
}

int open_image(const char* path, fuse_file_info* fi) { return open_one_file(path, image_name, fi); }

int read_image(const char*, char* out, std::size_t size, off_t offset, fuse_file_info*) {
  Server& s = server();
  const DiskModel& m = s.model;
  const auto from = static_cast<std::uint64_t>(offset);
  // Zero bytes is how a read reports the end of the file.
  if (from >= m.bytes || size == 0) return 0;
  const std::uint64_t to = std::min<std::uint64_t>(from + size, m.bytes);
  std::chrono::nanoseconds cost = m.per_request;
  if (from != s.last_end) cost += m.seek;
  s.last_end = to;
  std::optional<std::uint64_t> first_bad;
  for (auto a = area_from(m, from / sector_bytes); a != m.areas.end() && a->first * sector_bytes < to; ++a) {
    if (a->bad) {
      // The start of the first bad sector touched. With a bad area from byte 2048, a read from
      // 1024 gives 2048, while one from 2600 gives 2560, which lies before the read, so even
      // short_reads returns nothing.
      first_bad = std::max(a->first * sector_bytes, from / sector_bytes * sector_bytes);
      break;
    }
    // Only the part of the read inside the slow area pays its rate per MiB.
    const std::uint64_t lo = std::max(from, a->first * sector_bytes), hi = std::min(to, a->end() * sector_bytes);
    cost += a->per_read + std::chrono::duration_cast<std::chrono::nanoseconds>(a->per_mib * (double(hi - lo) / mib));
  }
  std::uint64_t returned = to - from;
  if (first_bad) {
    returned = m.short_reads && *first_bad > from ? *first_bad - from : 0;
    cost += m.failure_wait;
  }
  // Charged on what is returned: half a MiB at 10 ms per MiB adds 5 ms.
  cost += std::chrono::duration_cast<std::chrono::nanoseconds>(m.per_mib * (double(returned) / mib));
  s.wait(cost);
  if (returned > 0 && s.content_fd >= 0) {
    // Where the content file ends before the disk does, the rest reads as zeros.
    std::memset(out, 0, returned);
    if (::pread(s.content_fd, out, returned, static_cast<off_t>(from)) < 0) return -EIO;
  } else if (returned > 0) {
    fill(out, from, returned);
  }
  {
    // Logged after the wait, so the time includes the cost charged. The lock keeps a test from
    // copying or clearing the log during the append.
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.log.push_back({from, to - from, returned, first_bad.has_value(),
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - s.since).count()});
  }
  if (first_bad && returned == 0) return -EIO;
  return static_cast<int>(returned);
}

fuse_operations operations() {
  fuse_operations ops{};
  ops.getattr = get_attributes;
  ops.open = open_image;
  ops.read = read_image;
  return ops;
}

}  // namespace

char disk_byte(std::uint64_t offset) {
  const std::uint64_t w = word_at(offset / 8);
  char bytes[8];
  std::memcpy(bytes, &w, 8);
  return bytes[offset % 8];
}

// The made bytes only; a model with a content file serves that file's bytes instead.
std::string disk_bytes(std::uint64_t offset, std::size_t size) {
  std::string out(size, '\0');
  fill(out.data(), offset, size);
  return out;
}

bool bad_sector(const DiskModel& model, std::uint64_t sector) {
  const auto a = area_from(model, sector);
  // The area found may begin after the sector, hence the check of `first`.
  return a != model.areas.end() && a->bad && a->first <= sector;
}

// Areas are cut at the end of the disk: with 1000 bytes and sector 1 bad, 488 bytes are bad and
// 512 good.
std::uint64_t good_bytes(const DiskModel& model) {
  std::uint64_t bad = 0;
  for (const DiskArea& a : model.areas)
    if (a.bad) bad += std::min(a.end() * sector_bytes, model.bytes) - std::min(a.first * sector_bytes, model.bytes);
  return model.bytes - bad;
}

struct DamagedDiskMount::Served {
  ~Served() {
    // The mount must go before the descriptor is closed, since a read still being served would use
    // it.
    mount.reset();
    if (server.content_fd >= 0) ::close(server.content_fd);
  }
  Server server;
  std::optional<FuseMount> mount;  // goes before the server it serves
};

DamagedDiskMount::DamagedDiskMount(DiskModel model) : served_(std::make_unique<Served>()) {
  served_->server.model = std::move(model);
  if (!served_->server.model.content.empty())
    served_->server.content_fd = ::open(served_->server.model.content.c_str(), O_RDONLY | O_CLOEXEC);
  FuseMount::Options options;
  options.what = "the damaged disk";
  options.stem = "torvek-damaged";
  // Comes last because requests can arrive once the mount is up, and they need the model and the
  // descriptor in place.
  served_->mount.emplace(operations(), &served_->server, options);
}

DamagedDiskMount::~DamagedDiskMount() = default;

bool DamagedDiskMount::mounted() const { return served_->mount->mounted(); }
const std::string& DamagedDiskMount::why_not() const { return served_->mount->why_not(); }
std::string DamagedDiskMount::image_path() const { return served_->mount->path() + image_name; }
const DiskModel& DamagedDiskMount::model() const { return served_->server.model; }

std::vector<DiskRequest> DamagedDiskMount::requests() const {
  const std::lock_guard<std::mutex> lock(served_->server.mutex);
  return served_->server.log;
}

void DamagedDiskMount::clear_requests() {
  Server& s = served_->server;
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.log.clear();
  s.since = std::chrono::steady_clock::now();
  // The next read pays no seek if it starts at offset 0.
  s.last_end = 0;
}

RequestTally tally(const DiskModel& model, const std::vector<DiskRequest>& log) {
  RequestTally t;
  // Dividing first keeps the product from overflowing and rounds down: 1048576 good bytes give
  // 1038015.
  const std::uint64_t goal = good_bytes(model) / 100 * 99;
  std::vector<bool> seen((model.bytes + sector_bytes - 1) / sector_bytes, false);
  for (const DiskRequest& r : log) {
    ++t.requests;
    t.failed += r.failed;
    t.seconds = r.done_at;
    for (std::uint64_t s = r.offset / sector_bytes; s * sector_bytes < r.offset + r.returned; ++s) {
      // Rereads add nothing, so a sector counts once however often it is returned.
      if (seen[s]) continue;
      seen[s] = true;
      // The last sector may be cut short by the end of the disk.
      t.good_returned += std::min(model.bytes, (s + 1) * sector_bytes) - s * sector_bytes;
    }
    // Set once, by the request that reaches the goal; 0 means not reached yet.
    if (t.good_99_seconds == 0 && t.good_returned >= goal) t.good_99_seconds = r.done_at;
  }
  return t;
}

}  // namespace torvek::testing
