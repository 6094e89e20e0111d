#include "browser/goto_search.h"

#include <string>

#include "fields/numin.h"
#include "fields/textin.h"
#include "platform/console/keys.h"
#include "platform/disk/sector_buffer.h"

namespace torvek {

namespace {

constexpr int prompt_row = 23;
constexpr int prompt_col = 26;
constexpr int search_row = 24;
constexpr int search_col = 48;
constexpr int progress_col = 68;
constexpr double not_found_pause = 2.0;

// Upper-cases a to z only; bytes from 128 up are compared as they are.
void upper_case_letters(std::string& bytes) {
  for (char& c : bytes)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
}

enum class Outcome { found, not_found, stopped };

// Reads the sectors after `sector` up to `upper` and moves `sector` to the
// first that holds the phrase; it stays as it was otherwise.

Outcome search_after(Console& console, DiskServices& disks, long& sector, long upper,
                     std::string_view drive, const std::string& phrase) {
  Screen& s = console.screen();
  std::string buffer;
  for (long n = sector + 1; n <= upper; ++n) {
    // One poll per sector, so Esc stops the search before the next read;
    // any other key is taken and dropped.
    if (key::is_char(console.poll_key(), key::esc)) return Outcome::stopped;
    locate(s, search_row, progress_col);
    print_number(s, static_cast<float>(n));
    fill_unread(buffer);
    disks.read_sector(drive, buffer, sector_number_for_read(n));
    upper_case_letters(buffer);
    if (buffer.find(phrase) != std::string::npos) {
      sector = n;
      return Outcome::found;
    }
  }
  return Outcome::not_found;
}

}  // namespace

void goto_sector_prompt(Console& console, long& sector, long upper) {
  Screen& s = console.screen();
  for (;;) {
    locate(s, prompt_row, prompt_col);
    float value = 0;
    int width = 5, decimals = 0, fg = 0, bg = 7, exit_key = 0;
    NUMIN(console, value, width, decimals, fg, bg, exit_key);
    if (exit_key != exit_code::enter) break;
    if (value > static_cast<float>(upper)) {
      beep(s);
      continue;
    }
    sector = static_cast<long>(value);
    break;
  }
  set_colours(s, 0, 7);
  write_at(s, prompt_row, prompt_col, "       ");
  show_cursor(s, false);
}

void phrase_search(Console& console, DiskServices& disks, long& sector, long upper,
                   std::string_view read_drive) {
  Screen& s = console.screen();
  locate(s, search_row, search_col);
  std::string phrase;
  int width = 30, fg = 0, bg = 7, exit_key = 0;
  TEXTIN(console, phrase, width, fg, bg, exit_key);
  if (exit_key == exit_code::enter) {
    set_colours(s, 7, 0);
    write_at(s, search_row, search_col, "   SEARCHING SECTOR           ");
    upper_case_letters(phrase);
    if (search_after(console, disks, sector, upper, read_drive, phrase) == Outcome::not_found) {
      beep(s);
      write_at(s, search_row, search_col, "      PHRASE NOT FOUND!        ");
      // Sleeps by the clock and reads no keys: what is typed meanwhile is
      // left for the screen's key loop.
      pause_seconds(console, not_found_pause);
    }
  }
  set_colours(s, 0, 7);
  write_at(s, search_row, search_col, "Esc   Returns to setup screen. ");
  show_cursor(s, false);
}

}  // namespace torvek
