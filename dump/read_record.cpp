#include "dump/read_record.h"

namespace torvek {

namespace {

bool continues(const SectorRun& run, std::uint64_t sector, SectorFate fate, int file_number) {
  return run.fate == fate && run.last + 1 == sector && (fate != SectorFate::kept || run.file_number == file_number);
}

}  // namespace

void ReadRecord::file_opened(std::string_view) { bytes_in_file_ = 0; }

void ReadRecord::reading(const DumpState& state) { state_ = state; }

// Exactly one count moved since the state before the sector.
bool ReadRecord::go_on(const DumpState& state) {
  const DumpCounts& before = state_.counts;
  const DumpCounts& now = state.counts;
  const std::uint64_t sector = state.next - 1;
  // A read that gives each document a file of its own opens that file as
  // the sector comes: the file it went into is the one open after it.
  if (now.kept != before.kept)
    add(sector, SectorFate::kept, now.bytes - before.bytes, now.files);
  else if (now.unreadable != before.unreadable)
    add(sector, SectorFate::unreadable, 0, 0);
  else if (now.not_text != before.not_text)
    add(sector, SectorFate::not_text, 0, 0);
  else
    add(sector, SectorFate::empty, 0, 0);
  state_ = state;
  return true;
}

void ReadRecord::add(std::uint64_t sector, SectorFate fate, std::uint64_t bytes, int file_number) {
  if (!runs_.empty() && continues(runs_.back(), sector, fate, file_number)) {
    runs_.back().last = sector;
    runs_.back().bytes += bytes;
  } else if (fate == SectorFate::kept) {
    runs_.push_back(SectorRun{sector, sector, fate, file_number, bytes_in_file_, bytes});
  } else {
    runs_.push_back(SectorRun{sector, sector, fate, 0, 0, 0});
  }
  bytes_in_file_ += bytes;
}

const char* fate_name(SectorFate fate) {
  switch (fate) {
    case SectorFate::kept:
      return "kept";
    case SectorFate::empty:
      return "empty";
    case SectorFate::unreadable:
      return "unreadable";
    case SectorFate::not_text:
      return "not-text";
  }
  return "";
}

}  // namespace torvek
