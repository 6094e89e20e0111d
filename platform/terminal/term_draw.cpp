/*
 * Brings the terminal in line with the screen model and records in ShownScreen what it now shows.
 * A normal draw rings the bells, hands the changed cells to curses, then moves the cursor and
 * refreshes, which sends them out. Cursor shapes go past curses straight to standard output, so
 * they are written after the refresh.
 */
#include "platform/terminal/term_draw.h"

#include <unistd.h>

#include <curses.h>

#include "platform/console/cp437.h"
#include "platform/base/write_all.h"

namespace torvek {

namespace {

void ring_bells(ShownScreen& shown, const Screen& screen) {
  // With 2 rung and 5 asked for, three sound. The model's count must not fall, or this would ring
  // on until the counter wraps.
  for (; shown.rung_beeps != screen.beeps; ++shown.rung_beeps) ::beep();
}

void draw_cell(const ShownScreen& shown, int row, int col, Cell cell) {
  const CellLook look = cell_look(cell.attr, shown.depth);
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  const wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attrs, static_cast<short>(look.pair), nullptr);
  // The bottom-right cell reports ERR after drawing; nothing to do about it.
  mvadd_wch(row, col, &cc);
}

void draw_cells(ShownScreen& shown, const Screen& screen) {
  for (int r = 0; r < screen_rows; ++r) {
    for (int c = 0; c < screen_cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r * screen_cols + c);
      // While `valid` is false the stored cells mean nothing, so each one is drawn even if it
      // seems equal.
      if (shown.valid && shown.cells[i] == screen.cells[i]) continue;
      draw_cell(shown, r, c, screen.cells[i]);
      shown.cells[i] = screen.cells[i];
    }
  }
  shown.valid = true;
}

void show_cursor(ShownScreen& shown, const Cursor& cursor) {
  const int visible = cursor.visible ? 1 : 0;
  if (visible != shown.visible) curs_set(visible);
  // The model counts rows and columns from 1, curses from 0.
  move(cursor.row - 1, cursor.col - 1);
  refresh();
  if (!cursor.visible) {
    // `block` keeps its old value here; the shape is sent again on the next show because `visible`
    // is then not 1.
    shown.visible = 0;
    return;
  }
  // curs_set(1) may reset the shape (the linux console's cnorm does), so
  // the shape goes out after it.
  const int block = cursor.first_line == 0 ? 1 : 0;
  if (block != shown.block || shown.visible != 1) emit(block ? shown.shapes.block : shown.shapes.underline);
  shown.visible = 1;
  shown.block = block;
}

}  // namespace

ShapeSequences shape_sequences_for(std::string_view term) {
  if (term.starts_with("linux")) return {"\033[?8c", "\033[?2c", "\033[?0c"};
  return {"\033[2 q", "\033[4 q", "\033[0 q"};
}

void draw_screen(ShownScreen& shown, const Screen& screen) {
  ring_bells(shown, screen);
  draw_cells(shown, screen);
  show_cursor(shown, screen.cursor);
}

// Leaves the cells and cursor state in `shown` as they were, so forget_shown must run before the
// next draw_screen; on_resize sees to that.
void draw_too_small_notice(ShownScreen& shown, const Screen& screen) {
  ring_bells(shown, screen);
  erase();
  const std::string line1 = "Terminal too small for torvek.";
  const std::string line2 =
      "Need 80x25, have " + std::to_string(COLS) + "x" + std::to_string(LINES) + ".";
  mvaddnstr(0, 0, line1.c_str(), COLS);
  if (LINES > 1) mvaddnstr(1, 0, line2.c_str(), COLS);
  curs_set(0);
  refresh();
}

void forget_shown(ShownScreen& shown) {
  shown.valid = false;
  // -1 equals neither 0 nor 1, so the next draw sets the cursor's visibility afresh, and its shape
  // if shown. rung_beeps stays, or old beeps would ring again.
  shown.visible = -1;
  shown.block = -1;
}

void emit(std::string_view bytes) {
  write_all(STDOUT_FILENO, bytes);
}

}  // namespace torvek
