#include "files/tsk_image.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace torvek {

namespace {

// Room for the library's own tables on a small disk.
constexpr std::uint64_t allocation_slack = 16 * 1024 * 1024;

std::atomic<std::uint64_t> largest_allocation{UINT64_MAX};

void refuse_allocation(std::size_t length) {
  tsk_error_reset();
  tsk_error_set_errno(TSK_ERR_AUX_MALLOC);
  tsk_error_set_errstr("a request for %zu bytes, more than the disk holds", length);
}

// The library takes a pointer to this whole as its own image and hands it
// back to every callback, so the image's part must come first.
struct DeviceImage {
  TSK_IMG_INFO info;
  SectorDevice* device;
  std::vector<char>* buffer;  // whole sectors of one read
};
static_assert(std::is_standard_layout_v<DeviceImage>);

DeviceImage* device_image(TSK_IMG_INFO* info) { return reinterpret_cast<DeviceImage*>(info); }

// Reads sectors [first, first + count) into `out`, zeros where a sector
// fails. After a failure the rest is read one sector at a time, as a
// device may fail a whole request for one sector in it.
void read_or_zero(SectorDevice& device, std::uint64_t first, std::size_t count, char* out) {
  std::size_t done = 0;
  bool alone = false;
  while (done < count) {
    const std::size_t asked = alone ? 1 : count - done;
    const DeviceRead got = device.read(first + done, asked, out + done * device_sector_bytes);
    const std::size_t whole = got.bytes / device_sector_bytes;
    done += whole;
    if (whole == asked) continue;
    if (got.error == 0) {
      // The device's end: nothing more to read.
      std::memset(out + done * device_sector_bytes, 0, (count - done) * device_sector_bytes);
      break;
    }
    if (!alone && asked > 1) {
      alone = true;
      continue;
    }
    std::memset(out + done * device_sector_bytes, 0, device_sector_bytes);
    ++done;
  }
}

ssize_t read_image(TSK_IMG_INFO* info, TSK_OFF_T offset, char* out, std::size_t length) {
  DeviceImage* image = device_image(info);
  if (offset < 0 || offset >= info->size) return 0;
  const auto begin = static_cast<std::uint64_t>(offset);
  const std::uint64_t end = std::min<std::uint64_t>(begin + length, static_cast<std::uint64_t>(info->size));
  const std::uint64_t first = begin / device_sector_bytes;
  const std::uint64_t last = (end - 1) / device_sector_bytes;
  const std::size_t count = last - first + 1;
  // The library asks for whole sectors nearly always: read them in place.
  if (begin % device_sector_bytes == 0 && (end - begin) == count * device_sector_bytes) {
    read_or_zero(*image->device, first, count, out);
    return static_cast<ssize_t>(end - begin);
  }
  std::vector<char>& buffer = *image->buffer;
  buffer.resize(count * device_sector_bytes);
  read_or_zero(*image->device, first, count, buffer.data());
  std::memcpy(out, buffer.data() + (begin - first * device_sector_bytes), end - begin);
  return static_cast<ssize_t>(end - begin);
}

void close_image(TSK_IMG_INFO* info) {
  DeviceImage* image = device_image(info);
  delete image->buffer;
  std::free(image);
}

void describe_image(TSK_IMG_INFO*, FILE* out) { std::fputs("torvek sector device\n", out); }

}  // namespace

void limit_library_allocations(std::uint64_t disk_bytes) {
  largest_allocation = disk_bytes > UINT64_MAX - allocation_slack ? UINT64_MAX : disk_bytes + allocation_slack;
}

TskImage open_tsk_image(SectorDevice& device) {
  // Zeroed, so the library's read cache starts empty; by calloc, whose
  // fresh pages of the 2 MiB cache are not touched until they are used.
  auto* image = static_cast<DeviceImage*>(std::calloc(1, sizeof(DeviceImage)));
  if (image == nullptr) return nullptr;
  image->device = &device;
  image->buffer = new std::vector<char>;
  const auto size = static_cast<TSK_OFF_T>(device.sectors() * device_sector_bytes);
  TSK_IMG_INFO* info =
      tsk_img_open_external(image, size, device_sector_bytes, read_image, close_image, describe_image);
  if (info == nullptr) {
    close_image(&image->info);
    return nullptr;
  }
  return TskImage(info);
}

}  // namespace torvek

// The library's two allocators, in place of its own (they are reached
// through its symbol table, so the program's take precedence): the same
// zeroed memory and the same error on failure, and no request larger than
// the limit above.
extern "C" void* tsk_malloc(std::size_t length) {
  if (length > torvek::largest_allocation) {
    torvek::refuse_allocation(length);
    return nullptr;
  }
  void* p = std::calloc(length, 1);
  if (p == nullptr) torvek::refuse_allocation(length);
  return p;
}

extern "C" void* tsk_realloc(void* old, std::size_t length) {
  if (length > torvek::largest_allocation) {
    torvek::refuse_allocation(length);
    return nullptr;
  }
  void* p = std::realloc(old, length);
  if (p == nullptr) torvek::refuse_allocation(length);
  return p;
}
