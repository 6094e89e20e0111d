#include "dump/dump.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <optional>

#include "dump/sector_bytes.h"
#include "dump/text_sector.h"
#include "dump/text_verdict.h"
#include "platform/base/failure.h"
#include "platform/disk/disks.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/sector_buffer.h"

namespace torvek {

namespace {

constexpr int full_prompts_before_giving_up = 3;

// A file whose durability the target has not told yet, and where the
// bytes of each of its kept sectors end in it: no more than a file's quota.
struct UndurableFile {
  int number = 0;
  std::vector<std::uint64_t> ends;
};

struct ReadRun {
  SectorDevice& device;
  OutputTarget& target;
  const ReadOptions& options;
  const std::vector<ReadListener*>& listeners;
  int quota;  // kept sectors per file
  ReadSummary summary{};
  bool range_done = false;  // the last sector of the range is behind
  int file_number = 0;
  bool file_open = false;
  int sectors_in_file = 0;
  std::uint64_t file_bytes = 0;  // appended to the open file
  int full_prompts = 0;
  // Under split: a document ended, or a sector was skipped, since the
  // last kept sector; the next kept one goes into a file of its own.
  bool document_ended = false;
  bool end_told = false;
  bool stop_asked = false;  // a listener said to stop while a sector's read was broken into
  std::string buffer{};
  std::vector<UndurableFile> undurable{};
  TextReading text{};
  TextVerdict verdict{.action = TextAction::keep};
};

template <typename Tell>
void tell_all(ReadRun& run, Tell tell) {
  for (ReadListener* l : run.listeners) tell(*l);
}

// Kept sectors count once their bytes are in the file for good; those
// whose bytes never got there were stopped.
void file_durable(ReadRun& run, const FileDurable& d) {
  const auto file = std::find_if(run.undurable.begin(), run.undurable.end(),
                                 [&](const UndurableFile& f) { return f.number == d.number; });
  if (file == run.undurable.end()) return;
  ReadTotals& t = run.summary.totals;
  const auto kept = std::count_if(file->ends.begin(), file->ends.end(), [&](std::uint64_t end) { return end <= d.bytes; });
  t.kept += static_cast<std::uint64_t>(kept);
  t.stopped += file->ends.size() - static_cast<std::uint64_t>(kept);
  t.bytes += std::min(d.bytes, file->ends.empty() ? 0 : file->ends.back());
  run.undurable.erase(file);
  tell_all(run, [&](ReadListener& l) { l.file_closed(d.number, d.bytes, d.error); });
}

void close_open_file(ReadRun& run) {
  if (!run.file_open) return;
  run.file_open = false;
  run.target.close_file();
}

bool target_has_room(ReadRun& run) {
  return run.target.room() >= static_cast<std::uint64_t>(run.quota) * device_sector_bytes;
}

bool ask_target_full(ReadRun& run) {
  bool look_again = false;
  tell_all(run, [&](ReadListener& l) { look_again = l.target_full() || look_again; });
  return look_again;
}

// Closes the open file and opens the next numbered one. Returns false when
// the target stayed too full through every prompt.
bool open_next_file(ReadRun& run) {
  for (;;) {
    close_open_file(run);
    if (run.full_prompts == full_prompts_before_giving_up) return false;
    if (target_has_room(run)) break;
    ++run.full_prompts;
    if (!ask_target_full(run)) run.full_prompts = full_prompts_before_giving_up;
  }
  run.full_prompts = 0;
  ++run.file_number;
  run.sectors_in_file = 0;
  run.file_bytes = 0;
  const std::string name = output_file_name(run.file_number);
  tell_all(run, [&](ReadListener& l) { l.file_opened(run.file_number, name); });
  run.target.open_file(run.file_number, name);
  run.file_open = true;
  run.undurable.push_back(UndurableFile{run.file_number, {}});
  ++run.summary.totals.files;
  return true;
}

bool all_go_on(ReadRun& run, std::uint64_t next) {
  bool go_on = true;
  tell_all(run, [&](ReadListener& l) { go_on = l.go_on(next) && go_on; });
  return go_on;
}

// Reads the sector and tells what it is where it is not one to keep; a
// sector to keep is left in the buffer, as many bytes as the disk has.
std::optional<SectorFate> read_sector(ReadRun& run, std::uint64_t sector, int& error) {
  fill_unread(run.buffer);
  DeviceRead r = run.device.read(sector, 1, run.buffer.data());
  // A signal broke into a read that hung: the sector is stopped where the
  // listeners say to stop, else it is read again.
  while (r.error == EINTR && r.bytes < device_sector_bytes) {
    if (!all_go_on(run, sector)) {
      run.stop_asked = true;
      return SectorFate::stopped;
    }
    fill_unread(run.buffer);
    r = run.device.read(sector, 1, run.buffer.data());
  }
  error = r.error;
  // The disk itself went away (its FUSE server died, it was unplugged):
  // nothing read from here on says anything of its sectors, so the read
  // fails instead of calling every one that is left unreadable.
  if (r.bytes < device_sector_bytes && source_is_gone(r.error))
    raise_failure(err::device_unavailable, std::string("the disk being read went away: ") + std::strerror(r.error));
  if (r.bytes == 0) return SectorFate::unreadable;
  // A sector that holds the unread pattern itself is skipped as unread,
  // though it was read.
  if (is_unread(run.buffer)) return SectorFate::empty;
  // The short last sector of an image: the fill behind its bytes is not on
  // the disk and must not reach the output, nor make the sector look varied.
  run.buffer.resize(std::min(r.bytes, run.buffer.size()));
  if (is_uniform(run.buffer)) return SectorFate::empty;
  run.verdict = run.options.text_only || run.options.split ? judge_text_sector(run.text, sector, run.buffer)
                                                          : TextVerdict{.action = TextAction::keep};
  if (run.verdict.action == TextAction::not_text) return SectorFate::not_text;
  if (run.verdict.action == TextAction::keep_bytes) run.buffer.assign(run.verdict.bytes);
  if (run.verdict.starts_document) run.document_ended = run.options.split;
  return std::nullopt;
}

void count_skipped(ReadTotals& t, SectorFate fate) {
  if (fate == SectorFate::unreadable) ++t.unreadable;
  if (fate == SectorFate::empty) ++t.empty;
  if (fate == SectorFate::not_text) ++t.not_text;
  if (fate == SectorFate::stopped) ++t.stopped;
}

void sector_told(ReadRun& run, const SectorEvent& event) {
  tell_all(run, [&](ReadListener& l) { l.sector_done(event); });
  run.range_done = event.sector == run.options.range.last;
  run.summary.next = event.sector + 1;
}

// Returns false when the target stayed too full for the file that a new
// document needed; that sector is then not told.
bool dump_sector(ReadRun& run, std::uint64_t sector) {
  int error = 0;
  if (const std::optional<SectorFate> skipped = read_sector(run, sector, error)) {
    count_skipped(run.summary.totals, *skipped);
    run.document_ended = run.options.split;
    sector_told(run, SectorEvent{.sector = sector, .fate = *skipped,
                                 .error = *skipped == SectorFate::unreadable ? error : 0});
    return true;
  }
  if (run.document_ended && run.sectors_in_file > 0 && !open_next_file(run)) return false;
  run.document_ended = false;
  if (run.options.split) {
    // Asked before bit 7 is cleared, which turns a byte 128 into a NUL.
    if (const std::optional<std::size_t> real = bytes_before_padding(run.buffer)) {
      run.buffer.resize(*real);
      run.document_ended = true;
    }
    run.document_ended |= run.verdict.ends_document;
  }
  if (run.options.translate || run.verdict.action == TextAction::keep_bit7_cleared) strip_bit7(run.buffer);
  const std::string_view kept = drop_end_of_file_marks(run.buffer);
  const SectorEvent event{.sector = sector, .fate = SectorFate::kept, .error = 0,
                          .bytes = static_cast<std::uint32_t>(kept.size()), .file = run.file_number,
                          .offset = run.file_bytes, .document = run.verdict.document_name};
  run.file_bytes += kept.size();
  run.undurable.back().ends.push_back(run.file_bytes);
  ++run.sectors_in_file;
  // Told before its bytes go to the target: should they never reach the
  // file, the file's durability says so.
  sector_told(run, event);
  run.target.append(kept);
  return true;
}

// The names learnt too late to go with their documents' first sectors.
void tell_late_names(ReadRun& run) {
  for (const auto& [sector, entry] : run.text.late_files) {
    if (sector < run.options.range.first || sector >= run.summary.next) continue;
    const std::string name = entry_label(entry);
    tell_all(run, [&](ReadListener& l) { l.document_named(sector, name); });
  }
}

ReadSummary ended(ReadRun& run, ReadEnd end) {
  close_open_file(run);
  run.target.finish();
  run.summary.end = end;
  run.end_told = true;
  tell_late_names(run);
  tell_all(run, [&](ReadListener& l) { l.read_ended(run.summary); });
  return run.summary;
}

// Sectors of the range remain when the target ran out of room.
ReadSummary out_of_room(ReadRun& run) {
  const bool range_done = run.range_done || run.options.range.first > run.options.range.last;
  return ended(run, range_done ? ReadEnd::completed : ReadEnd::target_full);
}

ReadSummary read_range(ReadRun& run) {
  const SectorRange& range = run.options.range;
  run.target.clear_old_files();
  if (!open_next_file(run)) return out_of_room(run);
  for (std::uint64_t sector = range.first;; ++sector) {
    if (run.range_done || range.first > range.last) return ended(run, ReadEnd::completed);
    tell_all(run, [&](ReadListener& l) { l.reading(sector); });
    if (!dump_sector(run, sector)) return out_of_room(run);
    if (run.stop_asked || !all_go_on(run, run.summary.next)) return ended(run, ReadEnd::cancelled);
    if (run.sectors_in_file == run.quota && !open_next_file(run)) return out_of_room(run);
  }
}

// The open file keeps what reached it, and every file closed is told as
// durable as it became; then the listeners hear how the read ended.
void abandon(ReadRun& run, ReadEnd end, const std::string& reason) {
  try {
    close_open_file(run);
  } catch (const Failure&) {
    // The failure that ended the read is the one to tell.
  }
  try {
    run.target.finish();
  } catch (const Failure&) {
    // The same.
  }
  if (run.end_told) return;
  run.end_told = true;
  run.summary.end = end;
  run.summary.reason = reason;
  tell_late_names(run);
  tell_all(run, [&](ReadListener& l) { l.read_ended(run.summary); });
}

}  // namespace

DumpState progress_state(const SectorRange& range, std::uint64_t next) {
  return DumpState{.first = range.first, .last = range.last, .next = next, .counts = {}};
}

DumpState summary_state(const ReadSummary& summary) {
  DumpState state = progress_state(summary.range, summary.next);
  state.counts = summary.totals;
  state.end = summary.end;
  return state;
}

ReadSummary run_dump(SectorDevice& device, OutputTarget& target, const ReadOptions& options,
                     const std::vector<ReadListener*>& listeners) {
  ReadRun run{.device = device, .target = target, .options = options, .listeners = listeners,
              .quota = options.max_kilobytes * 2};
  run.summary.range = options.range;
  run.summary.next = options.range.first;
  run.text.text_only = options.text_only;
  run.text.split = options.split;
  if (options.split) learn_directories_ahead(run.text, device);
  target.on_durable([&run](const FileDurable& d) { file_durable(run, d); });
  try {
    ReadSummary summary = read_range(run);
    target.on_durable(nullptr);
    return summary;
  } catch (const Failure& f) {
    abandon(run, ReadEnd::failed, f.host_reason());
    target.on_durable(nullptr);
    throw;
  } catch (...) {
    abandon(run, ReadEnd::cancelled, "");
    target.on_durable(nullptr);
    throw;
  }
}

}  // namespace torvek
