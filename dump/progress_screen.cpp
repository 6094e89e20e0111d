#include "dump/progress_screen.h"

#include <string>

namespace torvek {

namespace {

constexpr int label_col = 30;

void clear_rect(Screen& s, int top, int left, int bottom, int right) {
  window_clear(s, top, left, bottom, right, 0, normal_attr);
}

}  // namespace

void draw_progress_screen(Screen& s, std::string_view read_drive, std::string_view translate,
                          SectorBound last_sector) {
  // The caller may come from a screen drawn in other colours; every text of
  // this screen is black on grey.
  set_colours(s, normal_fg, normal_bg);
  clear_rect(s, 4, 2, 20, 79);
  write_at(s, 8, label_col, "READING DRIVE:  " + std::string(read_drive));
  write_at(s, 10, label_col, "WRITING TO:     ");
  write_at(s, 12, label_col, "TRANSLATE IS:   " + std::string(translate));
  write_at(s, 14, label_col, "TOTAL SECTORS: ");
  print_sector(s, last_sector);
  write_at(s, 16, label_col, "NOW READING SECTOR:");
  clear_rect(s, 23, 2, 23, 79);
  write_at(s, 23, 27, "Press Esc to END disk read.");
}

void show_output_path(Screen& s, std::string_view path) { write_at(s, 10, 46, path); }

void show_current_sector(Screen& s, std::uint64_t sector) {
  locate(s, 16, 50);
  print_sector(s, static_cast<std::int64_t>(sector));
}

void prompt_for_new_target_disk(Console& console) {
  Screen& s = console.screen();
  write_at(s, 16, label_col, "TARGET DRIVE IS FULL!");
  write_at(s, 18, 15, "Place new disk in target drive, then press Return.");
  wait_for_key(console);
  // Takes "NOW READING SECTOR:" with it; the sector numbers go on at (16, 50).
  clear_rect(s, 16, 15, 18, 79);
}

void show_completion(Console& console) {
  Screen& s = console.screen();
  beep(s);
  write_at(s, 18, 29, "DISK READ IS COMPLETED!");
  clear_rect(s, 23, 2, 23, 79);
  show_cursor(s, true);
  write_at(s, 23, 28, "Press any key to continue.");
  wait_for_key(console);
}

void clear_after_cancel(Screen& s) { clear_rect(s, 2, 2, 24, 79); }

}  // namespace torvek
