#include "dump/dump.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "dump/progress_screen.h"
#include "dump/sector_bytes.h"
#include "platform/console/failure.h"
#include "platform/console/keys.h"
#include "platform/disk/sector_buffer.h"

namespace torvek {

namespace {

constexpr int full_prompts_before_giving_up = 3;

struct DumpRun {
  const DumpRequest& request;
  int quota;  // kept sectors per file
  std::uint64_t current;
  int file_number = 0;
  int sectors_in_file = 0;
  std::uint64_t bytes_in_file = 0;
  int full_prompts = 0;
  std::string buffer{};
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

bool same_letters(std::string_view text, std::string_view upper) {
  return std::equal(text.begin(), text.end(), upper.begin(), upper.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == b;
  });
}

bool target_has_room(DiskServices& disks, const DumpRun& run) {
  const Geometry g = disks.geometry(run.request.target_drive);
  const int free_sectors = int{g.free_clusters} * int{g.sectors_per_cluster};
  return run.quota <= free_sectors;
}

// Closes the open file and opens the next numbered one. Returns false when
// the target stayed too full through every prompt.
bool open_next_file(Console& console, DiskServices& disks, DumpRun& run) {
  for (;;) {
    disks.close_output();
    if (run.full_prompts == full_prompts_before_giving_up) return false;
    if (target_has_room(disks, run)) break;
    if (run.request.unattended)
      raise_failure(err::disk_full, "no room for the next file of " +
                                        std::to_string(run.request.max_kilobytes) + " KB");
    prompt_for_new_target_disk(console);
    ++run.full_prompts;
  }
  run.full_prompts = 0;
  ++run.file_number;
  run.sectors_in_file = 0;
  run.bytes_in_file = 0;
  const std::string path = drive_prefix(run.request) + output_file_name(run.file_number);
  show_output_path(console.screen(), path);
  disks.open_output(path);
  if (run.request.observer) run.request.observer->file_opened(run.file_number);
  return true;
}

SectorOutcome dump_current_sector(DiskServices& disks, DumpRun& run) {
  SectorOutcome outcome{.sector = run.current, .fate = SectorFate::empty};
  fill_unread(run.buffer);
  const std::size_t on_disk = disks.read_sector(run.request.read_drive, run.buffer, run.current);
  if (on_disk == 0) outcome.fate = SectorFate::unreadable;
  if (is_unread(run.buffer)) return outcome;
  // The short last sector of an image: the fill behind its bytes is not on
  // the disk and must not reach the output, nor make the sector look varied.
  run.buffer.resize(on_disk);
  if (run.buffer.empty() || is_uniform(run.buffer)) return outcome;
  if (run.request.translate == "ON") strip_bit7(run.buffer);
  const std::string_view kept = drop_end_of_file_marks(run.buffer);
  disks.append(kept);
  outcome = SectorOutcome{run.current, SectorFate::kept, run.file_number, run.bytes_in_file, kept.size()};
  run.bytes_in_file += kept.size();
  ++run.sectors_in_file;
  return outcome;
}

void tell_end(const DumpRequest& request, DumpResult result) {
  if (request.observer) request.observer->read_ended(result);
}

DumpResult complete(Console& console, const DumpRequest& request) {
  tell_end(request, DumpResult::completed);
  if (!request.unattended) show_completion(console);
  return DumpResult::completed;
}

}  // namespace

std::string output_file_name(int file_number) {
  return "TORVEK" + std::to_string(file_number) + ".DAT";
}

bool is_output_file_name(std::string_view name) {
  constexpr std::string_view stem = "TORVEK", extension = ".DAT";
  if (name.size() <= stem.size() + extension.size()) return false;
  const std::string_view number = name.substr(stem.size(), name.size() - stem.size() - extension.size());
  return same_letters(name.substr(0, stem.size()), stem) &&
         same_letters(name.substr(name.size() - extension.size()), extension) && number.front() != '0' &&
         std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

DumpResult dump_sectors(Console& console, DiskServices& disks, const DumpRequest& request) {
  Screen& s = console.screen();
  DumpRun run{.request = request, .quota = request.max_kilobytes * 2, .current = request.start_sector};
  draw_progress_screen(s, request.read_drive, request.translate, request.last_sector);
  delete_old_files(disks, request);
  if (!open_next_file(console, disks, run)) return complete(console, request);
  for (;;) {
    // A fraction of the last sector is no sector of its own: 20.6 ends at 20.
    if (run.current > request.last_sector.whole) {
      disks.close_output();
      return complete(console, request);
    }
    show_current_sector(s, run.current);
    const SectorOutcome outcome = dump_current_sector(disks, run);
    if (request.observer) request.observer->sector_done(outcome);
    run.current += 1;
    if (key::is_char(console.poll_key(), key::esc)) {
      clear_after_cancel(s);
      disks.close_output();
      tell_end(request, DumpResult::cancelled);
      return DumpResult::cancelled;
    }
    if (run.sectors_in_file == run.quota && !open_next_file(console, disks, run))
      return complete(console, request);
  }
}

}  // namespace torvek
