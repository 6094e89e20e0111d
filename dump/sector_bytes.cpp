#include "dump/sector_bytes.h"

#include <algorithm>
#include <cstring>

namespace torvek {

namespace {

constexpr char end_of_file_mark = 26;

}  // namespace

bool is_uniform(std::string_view sector) {
  // Every byte equals the one before it: one memcmp of the sector against
  // itself shifted by a byte, which runs many bytes at a time.
  return sector.size() < 2 || std::memcmp(sector.data(), sector.data() + 1, sector.size() - 1) == 0;
}

std::string_view drop_end_of_file_marks(std::string& sector) {
  // memchr finds the rare marks far faster than a byte loop, and most
  // sectors have none at all.
  char* const begin = sector.data();
  char* const end = begin + sector.size();
  char* mark = static_cast<char*>(std::memchr(begin, end_of_file_mark, sector.size()));
  if (!mark) return sector;
  char* kept_end = mark;
  for (char* from = mark + 1; from < end;) {
    char* next = static_cast<char*>(std::memchr(from, end_of_file_mark, end - from));
    if (!next) next = end;
    std::memmove(kept_end, from, next - from);
    kept_end += next - from;
    from = next + 1;
  }
  return std::string_view(begin, static_cast<std::size_t>(kept_end - begin));
}

}  // namespace torvek
