#include "dump/progress_screen.h"

#include <string>

#include "platform/console/host_text.h"

namespace torvek {

namespace {

constexpr int label_col = 30;
constexpr int options_row = 6;
constexpr int read_map_row = 9;  // blank under READING DRIVE
constexpr int path_col = 46;
constexpr int path_cells = 79 - path_col + 1;  // up to the frame
constexpr int progress_row = 20;
constexpr int progress_col = 3;
constexpr int progress_cells = 76;  // columns 3 to 78

void clear_rect(Screen& s, int top, int left, int bottom, int right) {
  window_clear(s, top, left, bottom, right, 0, normal_attr);
}

}  // namespace

void draw_progress_screen(Screen& s, std::string_view read_drive, bool translate, SectorBound last_sector) {
  // The caller may come from a screen drawn in other colours; every text of
  // this screen is black on grey.
  set_colours(s, ColourRole::screen);
  clear_rect(s, 4, 2, 20, 79);
  write_at(s, 8, label_col, "READING DRIVE:  " + std::string(read_drive));
  write_at(s, 10, label_col, "WRITING TO:     ");
  write_at(s, 12, label_col, std::string("TRANSLATE IS:   ") + (translate ? "ON" : "OFF"));
  write_at(s, 14, label_col, "TOTAL SECTORS: ");
  print_sector(s, last_sector);
  write_at(s, 16, label_col, "NOW READING SECTOR:");
  clear_rect(s, 23, 2, 23, 79);
  write_at(s, 23, 27, "Press Esc to END disk read.");
}

void show_read_options(Screen& s, bool text_only, bool split) {
  if (!text_only && !split) return;
  std::string options = "OPTIONS:        ";
  if (text_only) options += "TEXT ONLY";
  if (text_only && split) options += ", ";
  if (split) options += "ONE FILE PER DOCUMENT";
  write_at(s, options_row, label_col, options);
}

void show_output_path(Screen& s, std::string_view path) { write_at(s, 10, path_col, path); }

void show_target_directory(Screen& s, std::string_view host_path) {
  write_at(s, 11, path_col, host_text(host_path, path_cells));
}

void show_read_map(Screen& s, std::string_view map_use) {
  constexpr std::size_t cells = 79 - label_col + 1;  // up to the frame
  write_at(s, read_map_row, label_col, host_text("through " + std::string(map_use), cells));
}

// Cutting and padding to the full 76 cells lets a shorter line wipe out the tail of a longer one
// without a clear in between.
void show_progress(Screen& s, std::string_view line) {
  std::string padded(line.substr(0, progress_cells));
  padded.resize(progress_cells, ' ');
  write_at(s, progress_row, progress_col, padded);
}

// The centred text is not padded, so the old bar is cleared first. A line of 40 characters starts
// at column 2 + 38 / 2 = 21.
void show_summary(Screen& s, std::string_view line) {
  clear_rect(s, progress_row, 2, progress_row, 79);
  const int cells = 78;
  const std::string_view shown = line.substr(0, cells);
  write_at(s, progress_row, 2 + (cells - static_cast<int>(shown.size())) / 2, shown);
}

void show_current_sector(Screen& s, std::uint64_t sector) {
  locate(s, 16, 50);
  print_sector(s, static_cast<std::int64_t>(sector));
}

void prompt_for_new_target_disk(Console& console) {
  Screen& s = console.screen();
  write_at(s, 16, label_col, "TARGET DRIVE IS FULL!");
  write_at(s, 18, 15, "Place new disk in target drive, then press Return.");
  // The wait has to precede the clear, or the prompt would vanish before it could be read.
  wait_for_key(console);
  // Takes "NOW READING SECTOR:" with it; the sector numbers go on at (16, 50).
  clear_rect(s, 16, 15, 18, 79);
}

void show_completion(Console& console) {
  Screen& s = console.screen();
  beep(s);
  write_at(s, 18, 29, "DISK READ IS COMPLETED!");
  // The Esc hint starts at column 27, one to the left of the new text, so its first letter would
  // stay without this clear.
  clear_rect(s, 23, 2, 23, 79);
  show_cursor(s, true);
  write_at(s, 23, 28, "Press any key to continue.");
  wait_for_key(console);
}

// Reaches further than the clear in draw_progress_screen: rows 2 to 24, which takes the key hint
// on row 23 too.
void clear_after_cancel(Screen& s) { clear_rect(s, 2, 2, 24, 79); }

}  // namespace torvek
