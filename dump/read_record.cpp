#include "dump/read_record.h"

namespace torvek {

namespace {

bool continues(const SectorRun& run, const SectorOutcome& o) {
  if (run.fate != o.fate || run.last + 1 != o.sector) return false;
  return o.fate != SectorFate::kept || (run.file_number == o.file_number && run.offset + run.bytes == o.offset);
}

std::string with_thousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void ReadRecord::file_opened(int file_number) { counts_.files = file_number; }

void ReadRecord::sector_done(const SectorOutcome& o) {
  last_done_ = o.sector;
  switch (o.fate) {
    case SectorFate::kept:
      ++counts_.kept;
      counts_.bytes += o.bytes;
      break;
    case SectorFate::empty:
      ++counts_.empty;
      break;
    case SectorFate::unreadable:
      ++counts_.unreadable;
      break;
  }
  if (!runs_.empty() && continues(runs_.back(), o)) {
    runs_.back().last = o.sector;
    runs_.back().bytes += o.bytes;
    return;
  }
  SectorRun run{o.sector, o.sector, o.fate, 0, 0, 0};
  if (o.fate == SectorFate::kept) {
    run.file_number = o.file_number;
    run.offset = o.offset;
    run.bytes = o.bytes;
  }
  runs_.push_back(run);
}

std::string summary_line(const DumpCounts& c) {
  return plural(c.kept, "sector", "sectors") + " kept, " + std::to_string(c.empty) + " empty, " +
         std::to_string(c.unreadable) + " unreadable: " + plural(static_cast<std::uint64_t>(c.files), "file", "files") +
         ", " + with_thousands(c.bytes) + (c.bytes == 1 ? " byte" : " bytes");
}

const char* fate_name(SectorFate fate) {
  switch (fate) {
    case SectorFate::kept:
      return "kept";
    case SectorFate::empty:
      return "empty";
    case SectorFate::unreadable:
      return "unreadable";
  }
  return "";
}

}  // namespace torvek
