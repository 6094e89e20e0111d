#include "dump/dump.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "dump/progress_screen.h"
#include "dump/sector_bytes.h"
#include "dump/text_sector.h"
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
  int full_prompts = 0;
  // Under split: a document ended, or a sector was skipped, since the
  // last kept sector; the next kept one goes into a file of its own.
  bool document_ended = false;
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
    prompt_for_new_target_disk(console);
    ++run.full_prompts;
  }
  run.full_prompts = 0;
  ++run.file_number;
  run.sectors_in_file = 0;
  const std::string path = drive_prefix(run.request) + output_file_name(run.file_number);
  show_output_path(console.screen(), path);
  disks.open_output(path);
  return true;
}

// Reads the current sector; true when it is one to keep, left in the buffer.
bool read_kept_sector(DiskServices& disks, DumpRun& run) {
  fill_unread(run.buffer);
  const std::size_t on_disk = disks.read_sector(run.request.read_drive, run.buffer, run.current);
  if (is_unread(run.buffer)) return false;
  // The short last sector of an image: the fill behind its bytes is not on
  // the disk and must not reach the output, nor make the sector look varied.
  run.buffer.resize(on_disk);
  if (run.buffer.empty() || is_uniform(run.buffer)) return false;
  return !run.request.text_only || looks_like_text(run.buffer);
}

// Returns false when the target stayed too full for the file that a new
// document needed.
bool dump_current_sector(Console& console, DiskServices& disks, DumpRun& run) {
  if (!read_kept_sector(disks, run)) {
    run.document_ended = run.request.split;
    return true;
  }
  if (run.document_ended && run.sectors_in_file > 0 && !open_next_file(console, disks, run)) return false;
  run.document_ended = false;
  if (run.request.split) {
    // Asked before bit 7 is cleared, which turns a byte 128 into a NUL.
    if (const std::optional<std::size_t> real = bytes_before_padding(run.buffer)) {
      run.buffer.resize(*real);
      run.document_ended = true;
    }
  }
  if (run.request.translate == "ON") strip_bit7(run.buffer);
  disks.append(drop_end_of_file_marks(run.buffer));
  ++run.sectors_in_file;
  return true;
}

DumpResult complete(Console& console) {
  show_completion(console);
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
  if (!open_next_file(console, disks, run)) return complete(console);
  for (;;) {
    // A fraction of the last sector is no sector of its own: 20.6 ends at 20.
    if (run.current > request.last_sector.whole) {
      disks.close_output();
      return complete(console);
    }
    show_current_sector(s, run.current);
    if (!dump_current_sector(console, disks, run)) return complete(console);
    run.current += 1;
    if (key::is_char(console.poll_key(), key::esc)) {
      clear_after_cancel(s);
      disks.close_output();
      return DumpResult::cancelled;
    }
    if (run.sectors_in_file == run.quota && !open_next_file(console, disks, run))
      return complete(console);
  }
}

}  // namespace torvek
