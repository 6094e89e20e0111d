#include "dump/dump.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "dump/sector_bytes.h"
#include "dump/text_sector.h"
#include "dump/text_verdict.h"
#include "platform/disk/sector_buffer.h"

namespace torvek {

namespace {

constexpr int full_prompts_before_giving_up = 3;

struct DumpRun {
  const DumpRequest& request;
  DumpListener& listener;
  int quota;  // kept sectors per file
  DumpState state;
  int file_number = 0;
  int sectors_in_file = 0;
  int full_prompts = 0;
  // Under split: a document ended, or a sector was skipped, since the
  // last kept sector; the next kept one goes into a file of its own.
  bool document_ended = false;
  std::string buffer{};
  TextReading text{.text_only = request.text_only, .split = request.split};
  TextVerdict verdict{.action = TextAction::keep};
};

std::string drive_prefix(const DumpRequest& request) {
  return request.target_drive.substr(0, 1) + ":\\";
}

void delete_old_files(DiskServices& disks, const DumpRequest& request) {
  // Deleting a pattern that matches nothing is itself an error. The
  // pattern alone would take every long host name that starts with TORVEK.
  const std::string pattern = drive_prefix(request) + "TORVEK*.DAT";
  if (disks.find_first(pattern, is_output_file_name) != 0) disks.delete_files(pattern, is_output_file_name);
}

bool target_has_room(DiskServices& disks, const DumpRun& run) {
  const Geometry g = disks.geometry(run.request.target_drive);
  const int free_sectors = int{g.free_clusters} * int{g.sectors_per_cluster};
  return run.quota <= free_sectors;
}

// Closes the open file and opens the next numbered one. Returns false when
// the target stayed too full through every prompt.
bool open_next_file(DiskServices& disks, DumpRun& run) {
  for (;;) {
    disks.close_output();
    if (run.full_prompts == full_prompts_before_giving_up) return false;
    if (target_has_room(disks, run)) break;
    ++run.full_prompts;
    if (!run.listener.target_full()) run.full_prompts = full_prompts_before_giving_up;
  }
  run.full_prompts = 0;
  ++run.file_number;
  run.sectors_in_file = 0;
  const std::string path = drive_prefix(run.request) + output_file_name(run.file_number);
  run.listener.file_opened(path);
  disks.open_output(path);
  ++run.state.counts.files;
  return true;
}

// Reads the next sector and counts what it is; true when it is one to
// keep, left in the buffer.
bool read_kept_sector(DiskServices& disks, DumpRun& run) {
  DumpCounts& counts = run.state.counts;
  fill_unread(run.buffer);
  const std::size_t on_disk = disks.read_sector(run.request.read_drive, run.buffer, run.state.next);
  if (on_disk == 0) {
    ++counts.unreadable;
    return false;
  }
  // A sector that holds the unread pattern itself is skipped as unread,
  // though it was read.
  if (is_unread(run.buffer)) {
    ++counts.empty;
    return false;
  }
  // The short last sector of an image: the fill behind its bytes is not on
  // the disk and must not reach the output, nor make the sector look varied.
  run.buffer.resize(on_disk);
  if (is_uniform(run.buffer)) {
    ++counts.empty;
    return false;
  }
  run.verdict = run.request.text_only || run.request.split ? judge_text_sector(run.text, run.state.next, run.buffer)
                                                          : TextVerdict{.action = TextAction::keep};
  if (run.verdict.action == TextAction::not_text) {
    ++counts.not_text;
    return false;
  }
  if (run.verdict.action == TextAction::keep_bytes) run.buffer.assign(run.verdict.bytes);
  if (run.verdict.starts_document) run.document_ended = run.request.split;
  return true;
}

// Returns false when the target stayed too full for the file that a new
// document needed.
bool dump_current_sector(DiskServices& disks, DumpRun& run) {
  if (!read_kept_sector(disks, run)) {
    run.document_ended = run.request.split;
    return true;
  }
  if (run.document_ended && run.sectors_in_file > 0 && !open_next_file(disks, run)) return false;
  run.document_ended = false;
  if (run.request.split) {
    // Asked before bit 7 is cleared, which turns a byte 128 into a NUL.
    if (const std::optional<std::size_t> real = bytes_before_padding(run.buffer)) {
      run.buffer.resize(*real);
      run.document_ended = true;
    }
    run.document_ended |= run.verdict.ends_document;
  }
  if (run.request.translate == "ON" || run.verdict.action == TextAction::keep_bit7_cleared) strip_bit7(run.buffer);
  const std::string_view kept = drop_end_of_file_marks(run.buffer);
  disks.append(kept);
  ++run.sectors_in_file;
  DumpCounts& counts = run.state.counts;
  ++counts.kept;
  counts.bytes += kept.size();
  return true;
}

// Sectors of the range remain when the target ran out of room.
DumpState ended(DumpRun& run) {
  const bool range_done = run.state.next > run.state.last || run.state.first > run.state.last;
  run.state.end = range_done ? DumpEnd::completed : DumpEnd::target_full;
  run.listener.ended(run.state);
  return run.state;
}

}  // namespace

DumpState run_dump(DiskServices& disks, const DumpRequest& request, DumpListener& listener) {
  DumpRun run{.request = request, .listener = listener, .quota = request.max_kilobytes * 2, .state = {}};
  // A fraction of the last sector is no sector of its own: 20.6 ends at 20.
  run.state.first = run.state.next = request.start_sector;
  run.state.last = request.last_sector.whole;
  delete_old_files(disks, request);
  if (!open_next_file(disks, run)) return ended(run);
  for (;;) {
    if (run.state.next > run.state.last) {
      disks.close_output();
      return ended(run);
    }
    listener.reading(run.state);
    if (!dump_current_sector(disks, run)) return ended(run);
    run.state.next += 1;
    if (!listener.go_on(run.state)) {
      disks.close_output();
      run.state.end = DumpEnd::cancelled;
      listener.ended(run.state);
      return run.state;
    }
    if (run.sectors_in_file == run.quota && !open_next_file(disks, run)) return ended(run);
  }
}

}  // namespace torvek
