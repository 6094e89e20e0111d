/*
 * Paints a running rescue onto a text screen held by the caller, keeping no state of its own
 * between calls. The frame goes first, because it clears the screen and sets the colours; each
 * progress call then overwrites just the picture and the three rows below the legend. The closing
 * call replaces the phase row and the key row, so the last picture and figures stay in view.
 */
#include "rescue/rescue_screen.h"

#include <string>

#include "platform/base/figure_texts.h"
#include "platform/console/host_text.h"

namespace torvek {

namespace {

constexpr int label_col = 4;
constexpr int value_col = 14;
constexpr int value_cells = 79 - value_col;  // up to the frame
constexpr int picture_top = 7;
// Columns count from 1: (80 - 64) / 2 + 1 = 9, so the picture covers columns 9 to 72.
constexpr int picture_left = (screen_cols - picture_cols) / 2 + 1;
constexpr int legend_row = picture_top + picture_rows + 1;
constexpr int phase_row = 21;
constexpr int figures_row = 22;
constexpr int times_row = 23;
constexpr int keys_row = 24;

// CP437 glyphs of the picture; the mapfile's own characters where it has one.
constexpr char glyph_finished = '\xDB';  // full block
constexpr char glyph_non_tried = '\xB0';  // light shade
constexpr char glyph_current = '\xFE';  // small square

char glyph(CellKind k) {
  switch (k) {
    case CellKind::finished: return glyph_finished;
    case CellKind::non_tried: return glyph_non_tried;
    case CellKind::non_trimmed: return '*';
    case CellKind::non_scraped: return '/';
    case CellKind::bad: return '-';
    case CellKind::current: return glyph_current;
  }
  return ' ';
}

// Stops at columns 2 and 79, so the frame's sides in 1 and 80 survive.
void clear_row(Screen& s, int row) { window_clear(s, row, 2, row, 79, 0, normal_attr); }

// Clearing first keeps the tail of a longer earlier text from showing. From column 4 at most 75
// characters fit, ending in column 78; a column above 79 would turn the length into a huge
// unsigned number.
void write_row(Screen& s, int row, int col, std::string_view text) {
  clear_row(s, row);
  write_at(s, row, col, text.substr(0, static_cast<std::size_t>(79 - col)));
}

}  // namespace

void draw_rescue_frame(Screen& s, const RescueNames& names) {
  set_colours(s, ColourRole::screen);
  show_cursor(s, false);
  clear_screen(s);
  frame(s, 1, 1, screen_rows, screen_cols, FrameStyle::double_line, normal_attr);
  set_colours(s, ColourRole::title);
  write_at(s, 1, 33, " TORVEKANDRIS! ");
  set_colours(s, ColourRole::screen);
  write_at(s, 2, 29, "RESCUE OF A FAILING DISK");
  write_at(s, 3, label_col, "FROM:");
  write_at(s, 3, value_col, host_text(names.source, value_cells));
  write_at(s, 4, label_col, "TO:");
  write_at(s, 4, value_col, host_text(names.image, value_cells));
  write_at(s, 5, label_col, "MAP:");
  write_at(s, 5, value_col, host_text(names.mapfile, value_cells));
  // Starting from a string makes each + append; two bare chars would be added as numbers.
  const std::string legend = std::string(1, glyph_finished) + " finished  " + glyph_non_tried +
                             " not tried  * not trimmed  / not scraped  - bad  " + glyph_current + " now";
  write_at(s, legend_row, (screen_cols - static_cast<int>(legend.size())) / 2 + 1, legend);
  write_at(s, keys_row, 20, "Press Esc or Q to stop; the map is kept.");
}

void show_rescue_progress(Screen& s, const RescueProgress& p) {
  // Cells run row by row, so row 1, column 0 is cell 64; the loop needs all 768 of them.
  const std::vector<CellKind> picture = disk_picture(*p.map, p.domain, picture_rows * picture_cols);
  for (int r = 0; r < picture_rows; ++r) {
    std::string row(picture_cols, ' ');
    for (int c = 0; c < picture_cols; ++c) row[c] = glyph(picture[r * picture_cols + c]);
    write_at(s, picture_top + r, picture_left, row);
  }
  const RescueMap& map = *p.map;
  const Domain& d = p.domain;
  const std::string goal = goal_text(p);
  write_row(s, phase_row, label_col, "PHASE:    " + phase_text(map) + (goal.empty() ? "" : "   GOAL: " + goal));
  // Areas not yet tried are not counted as bad, so rescued and bad bytes need not add up to the
  // total.
  const std::uint64_t bad = bytes_of(map, BlockStatus::non_trimmed, d.begin, d.end) +
                            bytes_of(map, BlockStatus::non_scraped, d.begin, d.end) +
                            bytes_of(map, BlockStatus::bad_sector, d.begin, d.end);
  write_row(s, figures_row, label_col,
            "RESCUED:  " + grouped(bytes_of(map, BlockStatus::finished, d.begin, d.end)) + " of " +
                grouped(d.end - d.begin) + " bytes   BAD AREAS: " + grouped(bad_areas(map)) + " (" + grouped(bad) +
                " bytes)");
  const std::string rate = rescue_rate(p);
  write_row(s, times_row, label_col,
            "RATE:     " + (rate.empty() ? std::string("-") : rate) + "   SINCE A GOOD READ: " +
                duration(p.since_good_read) + "   RUNNING: " + duration(p.seconds));
}

void show_rescue_end(Screen& s, std::string_view summary, std::string_view ending, bool held) {
  write_row(s, phase_row, label_col, summary);
  clear_row(s, keys_row);
  std::string last(ending);
  if (held) last += "  Press Esc, Q or Enter to leave.";
  // At most 76 characters, which centred start in column 3 and end in 78, inside the frame.
  last = last.substr(0, static_cast<std::size_t>(screen_cols - 4));
  write_at(s, keys_row, (screen_cols - static_cast<int>(last.size())) / 2 + 1, last);
}

}  // namespace torvek
