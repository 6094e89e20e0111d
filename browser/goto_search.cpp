#include "browser/goto_search.h"

#include <algorithm>
#include <string>

#include "browser/phrase_scan.h"
#include "fields/numin.h"
#include "fields/textin.h"
#include "platform/console/keys.h"
#include "platform/console/sector_number.h"
#include "platform/disk/disks.h"
#include "platform/disk/sector_buffer.h"

namespace torvek {

namespace {

constexpr int prompt_row = 23;
constexpr int prompt_col = 26;
constexpr int search_row = 24;
constexpr int search_col = 48;
constexpr int progress_col = 68;
// The progress number ends before this column, so the help text written
// back over the search line covers it.
constexpr int progress_end_col = 79;
constexpr int goto_min_digits = 5;
constexpr double not_found_pause = 2.0;
// The terminal shows the screen at most about 30 times a second, so a
// number drawn more often than that is never seen, and drawing it at
// every sector costs the search a tenth of its time.
constexpr double progress_interval = 1.0 / 30;

// The sector into `buffer` as a read over the unread fill leaves it: the
// bytes read, then the fill. Only the bytes a read did not give are
// filled, which for almost every sector is none.
void read_over_fill(SectorDevice& device, std::string& buffer, std::uint64_t sector) {
  buffer.resize(sector_size);
  const std::size_t got = std::min<std::size_t>(device.read(sector, 1, buffer.data()).bytes, sector_size);
  if (got < sector_size) buffer.replace(got, sector_size - got, unread_sector_pattern(), got, sector_size - got);
}

enum class Outcome { found, not_found, stopped };

void show_progress(Screen& s, std::int64_t n) {
  const std::string number = print_form_of(n);
  const int col = std::min(progress_col, progress_end_col - static_cast<int>(number.size()));
  write_at(s, search_row, col, number);
}

// The sector number of the search on the screen: the first at once, then
// the one being read whenever the last drawn is older than the interval.
class ProgressNumber {
 public:
  explicit ProgressNumber(Console& console) : console_(console) {}

  void reading(std::int64_t n) {
    const double now = console_.time_of_day();
    double since = now - drawn_at_;
    if (since < 0) since += seconds_per_day;  // the clock passed midnight
    if (drawn_ && since < progress_interval) {
      mark_busy(console_.screen());  // a search that draws nothing still works
      return;
    }
    show_progress(console_.screen(), n);
    drawn_ = true;
    drawn_at_ = now;
  }

 private:
  Console& console_;
  bool drawn_ = false;
  double drawn_at_ = 0;
};

// Reads the sectors after `sector` up to `upper` and moves `sector` to the
// first that holds the phrase; it stays as it was otherwise.

Outcome search_after(Console& console, SectorDevice& device, std::int64_t& sector, std::int64_t upper,
                     const PhraseScan& scan) {
  ProgressNumber progress(console);
  std::string buffer;
  for (std::int64_t n = std::max<std::int64_t>(sector + 1, 0); n <= upper; ++n) {
    // One poll per sector, so Esc stops the search before the next read;
    // any other key is taken and dropped.
    if (key::is_char(console.poll_key(), key::esc)) return Outcome::stopped;
    progress.reading(n);
    read_over_fill(device, buffer, static_cast<std::uint64_t>(n));
    if (scan.found_in(buffer)) {
      sector = n;
      return Outcome::found;
    }
  }
  return Outcome::not_found;
}

}  // namespace

void goto_sector_prompt(Console& console, std::int64_t& sector, std::int64_t upper) {
  Screen& s = console.screen();
  const int digits = static_cast<int>(std::to_string(std::max<std::int64_t>(upper, 0)).size());
  const NumberField field{.width = std::max(goto_min_digits, digits), .decimals = 0};
  for (;;) {
    locate(s, prompt_row, prompt_col);
    const NumberEntry entry = enter_number(console, field, 0);
    if (entry.exit_key != exit_code::enter) break;
    if (entry.value > static_cast<double>(upper)) {
      beep(s);
      continue;
    }
    // A number past what 64 bits hold is refused by the view all the same.
    sector = static_cast<std::int64_t>(std::max(entry.value, -1e18));
    break;
  }
  set_colours(s, ColourRole::screen);
  // The field and two cells more: the 7 of a 5-digit field.
  write_at(s, prompt_row, prompt_col, std::string(static_cast<std::size_t>(field.width) + 2, ' '));
  show_cursor(s, false);
}

void phrase_search(Console& console, SectorDevice& device, std::int64_t& sector, std::int64_t upper) {
  Screen& s = console.screen();
  locate(s, search_row, search_col);
  std::string phrase;
  int width = 30, fg = normal_fg, bg = normal_bg, exit_key = 0;
  TEXTIN(console, phrase, width, fg, bg, exit_key);
  if (exit_key == exit_code::enter) {
    set_colours(s, ColourRole::notice);
    write_at(s, search_row, search_col, "   SEARCHING SECTOR           ");
    PhraseScan scan(phrase);
    if (search_after(console, device, sector, upper, scan) == Outcome::not_found) {
      beep(s);
      write_at(s, search_row, search_col, "      PHRASE NOT FOUND!        ");
      // Sleeps by the clock and reads no keys: what is typed meanwhile is
      // left for the screen's key loop.
      pause_seconds(console, not_found_pause);
    }
  }
  set_colours(s, ColourRole::screen);
  write_at(s, search_row, search_col, "Esc   Returns to setup screen. ");
  show_cursor(s, false);
}

}  // namespace torvek
