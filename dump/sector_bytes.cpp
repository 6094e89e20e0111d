#include "dump/sector_bytes.h"

#include <algorithm>

#include "platform/disks.h"

namespace torvek {

namespace {

constexpr char end_of_file_mark = 26;

std::string make_unread_pattern() {
  std::string pattern(sector_size, ' ');
  pattern.back() = '\0';
  return pattern;
}

}  // namespace

const std::string& unread_sector_pattern() {
  static const std::string pattern = make_unread_pattern();
  return pattern;
}

bool is_unread(std::string_view sector) { return sector == unread_sector_pattern(); }

bool is_uniform(std::string_view sector) {
  return std::all_of(sector.begin(), sector.end(), [&](char c) { return c == sector.front(); });
}

void append_kept_bytes(std::string& out, std::string_view sector) {
  std::copy_if(sector.begin(), sector.end(), std::back_inserter(out),
               [](char c) { return c != end_of_file_mark; });
}

}  // namespace torvek
