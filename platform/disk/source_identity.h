// What can be known of the disk a rescue reads, so that a map is never
// gone on from with another disk in its place: the size; for a block
// device its number and the serial the kernel or udev give; and a checksum
// of its first bytes once they are rescued. Written into the map as a
// comment line (ddrescuelog and ddrescue pass over comments) and read back
// from it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvek {

// The first bytes a map's checksum covers, fewer on a smaller disk.
inline constexpr std::uint64_t identity_head_bytes = 64 * 1024;

struct SourceIdentity {
  std::uint64_t size = 0;
  std::string device;     // "8:16" for a block device, "" for an image file
  std::string serial;     // "" where nothing tells it
  std::uint64_t head_bytes = 0;  // what head_sum covers, 0 before it is known
  std::string head_sum;   // FNV-1a of 64 bits, in hex
};

// The size, device number and serial of the source at `path`.
SourceIdentity identity_of(const std::string& path, std::uint64_t size);

// The checksum of `bytes`, as head_sum keeps it.
std::string head_checksum(std::string_view bytes);

// "Source: size 1474560; device 8:16; serial WD-WX31; first 65536 bytes fnv1a64 0123456789abcdef"
std::string identity_comment(const SourceIdentity& identity);

// The identity a map's text records in such a line, if any.
std::optional<SourceIdentity> identity_in_map_text(std::string_view text);

// Why the disk `now` is not the one `recorded` was taken from: "" when
// nothing that both tell differs; a device number alone does not count,
// since a disk plugged in again often gets another.
std::string identity_mismatch(const SourceIdentity& recorded, const SourceIdentity& now);

}  // namespace torvek
