/*
 * Gathers what identifies a disk, writes it as one line of text, reads that line back from a map
 * and compares two such records. The kernel's device number and serial are looked up from a path,
 * while the checksum of the first bytes is computed apart and has to be put into the record by the
 * caller. The writer and the reader share one format, parts set off by "; ", so a change to either
 * has to be made in both. An empty string or a zero byte count means not known, and the comparison
 * passes over such parts.
 */
#include "platform/disk/source_identity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <vector>

namespace torvek {

namespace {

// Carries the "# " that identity_comment leaves out: whoever writes the map has to put it in
// front, or the line is not found again.
constexpr const char* line_start = "# Source: ";

// A file that is missing or can't be read gives "", which lets serial_of go on to the next place.
std::string first_line_of(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Only what reads back as one word: the serial stands between "; ".
std::string word_of(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                       c == '_' || c == '.' || c == ':';
    // Drops leading spaces and folds a run into one '_': "WD  X 1" becomes "WD_X_1".
    if (c == ' ' && (out.empty() || out.back() == '_')) continue;
    out += plain ? c : '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// The kernel's serial of a disk where its driver gives one, else udev's.
std::string serial_of(dev_t device) {
  const std::string sys = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  // A partition's own folder has none: its disk's, one up, does.
  for (const std::string& base : {sys, sys + "/.."}) {
    for (const char* name : {"/serial", "/device/serial", "/device/wwid"}) {
      if (std::string s = word_of(first_line_of(base + name)); !s.empty()) return s;
    }
  }
  std::ifstream udev("/run/udev/data/b" + std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  for (std::string line; std::getline(udev, line);) {
    // The '=' belongs to the prefix of 12 characters, so a longer name such as ID_SERIAL_SHORT
    // does not match.
    if (line.rfind("E:ID_SERIAL=", 0) == 0) return word_of(line.substr(12));
  }
  return "";
}

std::vector<std::string_view> parts_of(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find("; ", at), text.size());
    parts.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return parts;
}

// Empty text gives no number rather than 0, so a bare "size " does not count as a size.
std::optional<std::uint64_t> number_in(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

bool starts(std::string_view text, std::string_view with) { return text.substr(0, with.size()) == with; }

}  // namespace

SourceIdentity identity_of(const std::string& path, std::uint64_t size) {
  SourceIdentity id;
  id.size = size;
  struct stat st {};
  // stat follows symbolic links, so a link to a device yields the device's own number. If it
  // fails, or for an image file, just the size is filled in.
  if (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
    id.device = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    id.serial = serial_of(st.st_rdev);
  }
  return id;
}

std::string head_checksum(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    // Without the cast, a byte from 0x80 up could be sign-extended where char is signed and change
    // the upper bits of the hash too.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char text[17];
  // Padded to 16 digits, since sums are compared as text; the 17th char is the terminating zero.
  std::snprintf(text, sizeof text, "%016" PRIx64, hash);
  return text;
}

std::string identity_comment(const SourceIdentity& id) {
  std::string line = "Source: size " + std::to_string(id.size);
  if (!id.device.empty()) line += "; device " + id.device;
  if (!id.serial.empty()) line += "; serial " + id.serial;
  if (id.head_bytes > 0) line += "; first " + std::to_string(id.head_bytes) + " bytes fnv1a64 " + id.head_sum;
  return line;
}

std::optional<SourceIdentity> identity_in_map_text(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!starts(line, line_start)) continue;
    SourceIdentity id;
    bool sized = false;
    for (std::string_view part : parts_of(line.substr(std::string_view(line_start).size()))) {
      if (starts(part, "size ")) {
        const std::optional<std::uint64_t> n = number_in(part.substr(5));
        if (n) id.size = *n, sized = true;
      } else if (starts(part, "device ")) {
        id.device = std::string(part.substr(7));
      } else if (starts(part, "serial ")) {
        id.serial = std::string(part.substr(7));
      } else if (starts(part, "first ")) {
        // In "first 65536 bytes" the search from 6 finds the space at 11, and the five characters
        // between are the number.
        const std::size_t space = part.find(' ', 6);
        const std::optional<std::uint64_t> n =
            space == std::string_view::npos ? std::nullopt : number_in(part.substr(6, space - 6));
        const std::string_view sum_mark = " bytes fnv1a64 ";
        // `n` has to be tested first: it is empty when no space was found, and substr from npos
        // would throw.
        if (n && part.substr(space, sum_mark.size()) == sum_mark) {
          id.head_bytes = *n;
          id.head_sum = std::string(part.substr(space + sum_mark.size()));
        }
      }
    }
    // A source line without a readable size is passed over, and the search goes on to the next.
    if (sized) return id;
  }
  return std::nullopt;
}

std::string identity_mismatch(const SourceIdentity& recorded, const SourceIdentity& now) {
  if (recorded.size != now.size)
    return "it is of " + std::to_string(recorded.size) + " bytes, this disk of " + std::to_string(now.size);
  if (!recorded.serial.empty() && !now.serial.empty() && recorded.serial != now.serial)
    return "it was made from the disk with the serial " + recorded.serial + ", and this one's is " + now.serial;
  // Sums over different lengths say nothing about each other: 65536 bytes recorded against 0 now
  // is no mismatch.
  if (recorded.head_bytes > 0 && recorded.head_bytes == now.head_bytes && recorded.head_sum != now.head_sum)
    return "the first " + std::to_string(recorded.head_bytes) + " bytes of this disk are not those it rescued";
  return "";
}

}  // namespace torvek
