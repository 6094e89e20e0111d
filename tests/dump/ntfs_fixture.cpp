/*
 * Lays out one NTFS file record in a zero-filled string: header, attributes one after another, end
 * marker, then the per-sector check values. Each attribute moves the write position on by its own
 * length, so the used size is known only after the last one. The check values go in last, because
 * they displace bytes that the attributes may have filled.
 */
#include "tests/dump/ntfs_fixture.h"

#include <cstdint>

namespace torvek::testing {

namespace {

constexpr std::size_t sector = 512;
constexpr std::size_t update_sequence = 0x30;
constexpr std::uint16_t check_value = 0x0007;

void put16(std::string& s, std::size_t at, std::uint32_t v) {
  // Low byte first, as NTFS stores its numbers: 0x1234 becomes 34 12.
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}

// Up to the next multiple of 8: a 27-byte value behind its 0x18-byte header takes 51 bytes,
// rounded to 56.
std::size_t rounded(std::size_t n) { return (n + 7) / 8 * 8; }

// A resident attribute of `type` with `value` at `at`; returns its length.
std::size_t put_resident(std::string& r, std::size_t at, std::uint32_t type, const std::string& value) {
  const std::size_t length = rounded(0x18 + value.size());
  put32(r, at, type);
  put32(r, at + 4, static_cast<std::uint32_t>(length));
  put32(r, at + 0x10, static_cast<std::uint32_t>(value.size()));
  put16(r, at + 0x14, 0x18);
  r.replace(at + 0x18, value.size(), value);
  return length;
}

}  // namespace

std::string ntfs_record(const NtfsRecordPlan& plan) {
  const std::size_t record_bytes = plan.record_bytes;
  std::string r(record_bytes, '\0');
  r.replace(0, 4, "FILE");
  put16(r, 0x04, update_sequence);
  // One entry for the check value and one per sector: 3 for 1024 bytes, so the array ends at 0x36
  // and the attributes begin at 0x38.
  const std::size_t sequence_count = record_bytes / sector + 1;
  put16(r, 0x06, static_cast<std::uint32_t>(sequence_count));
  // The attributes begin after the update sequence array.
  const std::size_t first_attribute = rounded(update_sequence + 2 * sequence_count);
  put16(r, 0x14, static_cast<std::uint32_t>(first_attribute));
  put16(r, 0x16, 1);  // in use
  // Padding and data together must leave room for the end marker within record_bytes.
  std::size_t at = first_attribute;
  at += put_resident(r, at, 0x10, std::string(0x48, '\x01'));  // standard information
  if (plan.padding > 0) at += put_resident(r, at, 0x30, std::string(plan.padding, '\x02'));
  if (plan.resident) {
    at += put_resident(r, at, 0x80, plan.data);
  } else {
    put32(r, at, 0x80);
    put32(r, at + 4, 0x48);
    // The non-resident flag; the rest of this attribute stays zero, so it names no clusters.
    r[at + 8] = 1;
    at += 0x48;
  }
  put32(r, at, 0xFFFFFFFF);
  put32(r, 0x18, static_cast<std::uint32_t>(at + 8));
  put32(r, 0x1C, static_cast<std::uint32_t>(record_bytes));
  // Each sector's real last two bytes go into the array; the check value
  // takes their place.
  put16(r, update_sequence, check_value);
  for (std::size_t i = 0; i < record_bytes / sector; ++i) {
    const std::size_t end = (i + 1) * sector - 2;
    r[update_sequence + 2 + 2 * i] = r[end];
    r[update_sequence + 3 + 2 * i] = r[end + 1];
    put16(r, end, check_value);
  }
  return r;
}

}  // namespace torvek::testing
