#include "dump/read_map.h"

#include <cstring>
#include <type_traits>

namespace torvek {

namespace {

// The runs are copied to the scratch file and back with memcpy, which is defined only for a
// trivially copyable type.
static_assert(std::is_trivially_copyable_v<SectorRun>);
constexpr std::size_t record_bytes = sizeof(SectorRun);

// Kept runs must also follow on in the file: a run at offset 0 with 1,024 bytes is continued only
// by a piece of that file at offset 1,024.
bool continues(const SectorRun& run, const SectorRun& next) {
  if (run.fate != next.fate || run.last + 1 != next.first) return false;
  return run.fate != SectorFate::kept ||
         (run.file_number == next.file_number && run.offset + run.bytes == next.offset);
}

SectorRun run_of(const SectorEvent& e) {
  if (e.fate != SectorFate::kept) return SectorRun{e.sector, e.sector, e.fate, 0, 0, 0};
  return SectorRun{e.sector, e.sector, e.fate, e.file, e.offset, e.bytes};
}

SectorRun stopped(std::uint64_t first, std::uint64_t last) {
  return SectorRun{first, last, SectorFate::stopped, 0, 0, 0};
}

}  // namespace

ReadMap::ReadMap(const std::string& scratch_folder) : scratch_(scratch_folder) {}

void ReadMap::write_run(const SectorRun& run) {
  char record[record_bytes];
  std::memcpy(record, &run, record_bytes);
  if (broken_) return;
  try {
    scratch_.append(std::string_view(record, record_bytes));
  } catch (const Failure& f) {
    broken_ = f;
  }
}

void ReadMap::sector_done(const SectorEvent& event) {
  if (!event.document.empty()) documents_[event.sector] = std::string(event.document);
  const SectorRun next = run_of(event);
  // Noted per sector even when the run absorbs it, because file_closed needs the sector's own
  // offset to find where a loss begins.
  if (event.fate == SectorFate::kept) undurable_[event.file].push_back({event.sector, event.offset, event.bytes});
  if (open_run_ && continues(*open_run_, next)) {
    open_run_->last = next.last;
    open_run_->bytes += next.bytes;
    return;
  }
  if (open_run_) write_run(*open_run_);
  open_run_ = next;
}

void ReadMap::file_closed(int number, std::uint64_t bytes, int) {
  const auto file = undurable_.find(number);
  if (file == undurable_.end()) return;
  for (const KeptSector& k : file->second) {
    // With 1,000 durable bytes, a sector of 512 bytes at offset 512 ends at 1,024 and is the first
    // one lost.
    if (k.offset + k.bytes > bytes) {
      losses_[number] = Loss{k.sector, k.offset};
      break;
    }
  }
  undurable_.erase(file);
}

void ReadMap::document_named(std::uint64_t sector, std::string_view name) {
  documents_.try_emplace(sector, name);  // a name met in time stays
}

void ReadMap::read_ended(const ReadSummary& summary) {
  summary_ = summary;
  if (open_run_) write_run(*open_run_);
  // Cleared once written, or runs() would hand the last run out twice.
  open_run_.reset();
  // A file whose durability was never told holds nothing for sure.
  for (const auto& [number, kept] : undurable_)
    if (!kept.empty()) losses_[number] = Loss{kept.front().sector, kept.front().offset};
  undurable_.clear();
}

void ReadMap::set_right(const SectorRun& run, const std::function<void(const SectorRun&)>& out) const {
  const auto loss = run.fate == SectorFate::kept ? losses_.find(run.file_number) : losses_.end();
  if (loss == losses_.end() || run.last < loss->second.sector) return out(run);
  if (run.first >= loss->second.sector) return out(stopped(run.first, run.last));
  // The loss begins inside the run. Sectors 10 to 14 from offset 0, 512 bytes each, with the loss
  // at sector 12 and offset 1,024, become 10 to 11 kept with 1,024 bytes and 12 to 14 stopped.
  SectorRun kept = run;
  kept.last = loss->second.sector - 1;
  kept.bytes = loss->second.offset - run.offset;
  out(kept);
  out(stopped(loss->second.sector, run.last));
}

void ReadMap::runs(const std::function<void(const SectorRun&)>& run) {
  if (broken_) throw *broken_;
  std::optional<SectorRun> held;
  // Joins pieces again after the correction, since a stopped tail may now touch a stopped run that
  // follows it.
  const auto merge = [&](const SectorRun& piece) {
    if (held && continues(*held, piece)) {
      held->last = piece.last;
      held->bytes += piece.bytes;
      return;
    }
    if (held) run(*held);
    held = piece;
  };
  std::string carry;
  scratch_.read_back([&](std::string_view piece) {
    carry.append(piece);
    std::size_t at = 0;
    // A piece may end in the middle of a record; the remainder waits in `carry` for the next one.
    for (; carry.size() - at >= record_bytes; at += record_bytes) {
      SectorRun r;
      std::memcpy(&r, carry.data() + at, record_bytes);
      set_right(r, merge);
    }
    carry.erase(0, at);
  });
  if (open_run_) set_right(*open_run_, merge);
  if (held) run(*held);
}

std::string_view ReadMap::document_at(std::uint64_t sector) const {
  const auto named = documents_.find(sector);
  return named == documents_.end() ? std::string_view() : std::string_view(named->second);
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
    case SectorFate::stopped:
      return "stopped";
  }
  return "";
}

}  // namespace torvek
