/*
 * Changes the screen model along two paths. Printed text goes through the cursor: print_text tries
 * to lay it down as one run and otherwise feeds it character by character, with wrapping, cursor
 * characters and scrolling. The rectangle functions write cells directly in the attribute they are
 * given and leave the cursor alone. Both paths bump revision when they change what is shown;
 * saving a rectangle does not.
 */
#include "platform/console/screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/base/failure.h"

namespace torvek {

namespace {

constexpr char beep_char = 7;
constexpr char right_char = 28;
constexpr char left_char = 29;

unsigned char current_attr(const Screen& s) { return static_cast<unsigned char>(attr_of(s.fg, s.bg)); }

void touch(Screen& s) { ++s.revision; }

void blank_row(Screen& s, int row, unsigned char attr) {
  for (int c = 1; c <= screen_cols; ++c) s.at(row, c) = Cell{' ', attr};
}

// Rows 2 to 24 move up one and row 24 is blanked in the current colours. The ranges overlap, which
// a forward copy allows because it writes below where it reads.
void scroll_print_window(Screen& s) {
  auto first = s.cells.begin();
  std::copy(first + screen_cols, first + print_window_bottom * screen_cols, first);
  blank_row(s, print_window_bottom, current_attr(s));
}

// Unlike a printed character, this never scrolls: from column 80 it goes to column 1 of the next
// row, but in row 24 it stays in column 80.
void cursor_right(Screen& s) {
  Cursor& c = s.cursor;
  if (c.wrap_pending || c.col == screen_cols) {
    c.wrap_pending = false;
    if (c.row < print_window_bottom) {
      ++c.row;
      c.col = 1;
    } else {
      c.col = screen_cols;
    }
  } else {
    ++c.col;
  }
}

void cursor_left(Screen& s) {
  Cursor& c = s.cursor;
  if (c.wrap_pending) {
    c.wrap_pending = false;  // the cursor stands in column 80
    c.col = screen_cols - 1;
  } else if (c.col > 1) {
    --c.col;
  } else if (c.row > 1) {
    --c.row;
    c.col = screen_cols;
  }
}

// A character in column 80 leaves the cursor there with wrap_pending set, and the new row starts
// only when another character comes. A text that just fills row 24 therefore does not scroll the
// window.
void put_char(Screen& s, char ch) {
  if (ch == beep_char) {
    ++s.beeps;
    return;
  }
  if (ch == right_char) return cursor_right(s);
  if (ch == left_char) return cursor_left(s);
  Cursor& c = s.cursor;
  if (c.wrap_pending) line_end(s);
  s.at(c.row, c.col) = Cell{static_cast<unsigned char>(ch), current_attr(s)};
  if (c.col == screen_cols)
    c.wrap_pending = true;
  else
    ++c.col;
}

// Text that ends before column 80 and holds no bell or cursor character
// is one run of cells in the cursor's row: the common case, written
// without the checks of each character (the dump prints a sector number
// per sector).
bool print_run(Screen& s, std::string_view text) {
  Cursor& c = s.cursor;
  const int size = static_cast<int>(text.size());
  // The cursor must still stand in the row afterwards, so wrap_pending never has to be set here:
  // from column 70, 10 characters fill 70 to 79 and pass, while 11 are left to print_chars.
  if (c.wrap_pending || c.col + size > screen_cols) return false;
  for (char ch : text)
    if (ch == beep_char || ch == right_char || ch == left_char) return false;
  const unsigned char attr = current_attr(s);
  Cell* cell = &s.at(c.row, c.col);
  for (char ch : text) *cell++ = Cell{static_cast<unsigned char>(ch), attr};
  c.col += size;
  return true;
}

void print_chars(Screen& s, std::string_view text) {
  // The fit rule: a text longer than the rest of the row starts on a new one, so at column 75,
  // with 6 cells left, 7 characters move down whole. At column 1 there is nothing to gain, and a
  // text of more than 80 characters simply wraps. With a wrap pending cursor_col gives 1, so the
  // line ends once, in put_char, and not twice.
  const int left = s.cursor.wrap_pending ? 0 : screen_cols + 1 - s.cursor.col;
  if (static_cast<int>(text.size()) > left && cursor_col(s) != 1) line_end(s);
  for (char ch : text) put_char(s, ch);
}

bool same_cursor(const Cursor& a, const Cursor& b) {
  return a.row == b.row && a.col == b.col && a.wrap_pending == b.wrap_pending &&
         a.visible == b.visible && a.first_line == b.first_line && a.last_line == b.last_line;
}

bool valid_line(int v) { return v >= 0 && v <= 31; }

// Screen::at does not check its arguments, so each rectangle function calls this before it touches
// a cell. A rectangle of a single cell is valid.
void check_rect(int top, int left, int bottom, int right) {
  // Callers pass fixed rectangles; a bad one is a programming fault.
  if (top < 1 || left < 1 || bottom > screen_rows || right > screen_cols || top > bottom ||
      left > right)
    raise_failure(err::illegal_function_call);
}

}  // namespace

// All arguments are checked before the first change. A last_line needs a first_line with it, and a
// first_line alone makes a shape one scan line high.
void set_cursor(Screen& s, const CursorSetting& setting) {
  const bool bad = (setting.row && (*setting.row < 1 || *setting.row > screen_rows)) ||
                   (setting.col && (*setting.col < 1 || *setting.col > screen_cols)) ||
                   (setting.visible && *setting.visible != 0 && *setting.visible != 1) ||
                   (setting.first_line && !valid_line(*setting.first_line)) ||
                   (setting.last_line && !valid_line(*setting.last_line)) ||
                   (setting.last_line && !setting.first_line);
  if (bad) raise_failure(err::illegal_function_call);
  Cursor& c = s.cursor;
  const Cursor before = c;
  // Placing the cursor drops a pending wrap, even at the position it already has; changing only
  // its visibility or shape keeps the wrap.
  if (setting.row || setting.col) c.wrap_pending = false;
  if (setting.row) c.row = *setting.row;
  if (setting.col) c.col = *setting.col;
  if (setting.visible) c.visible = *setting.visible == 1;
  if (setting.first_line) {
    c.first_line = *setting.first_line;
    c.last_line = setting.last_line ? *setting.last_line : *setting.first_line;
  }
  // Screens put the cursor back before every key poll; only a real move
  // counts as work.
  if (!same_cursor(before, c)) touch(s);
}

void locate(Screen& s, int row, int col) { set_cursor(s, {.row = row, .col = col}); }

void show_cursor(Screen& s, bool visible) { set_cursor(s, {.visible = visible ? 1 : 0}); }

// Gives the row where the next character will land: with a wrap pending in row 10 that is 11, but
// in row 24 it stays 24, because the scroll brings the new line there.
int cursor_row(const Screen& s) {
  const Cursor& c = s.cursor;
  if (c.wrap_pending && c.row < print_window_bottom) return c.row + 1;
  return c.row;
}

int cursor_col(const Screen& s) { return s.cursor.wrap_pending ? 1 : s.cursor.col; }

void set_colours(Screen& s, int fg, int bg) {
  if (s.fg == fg && s.bg == bg) return;
  s.fg = fg;
  s.bg = bg;
  touch(s);
}

void set_colours(Screen& s, ColourRole role) { set_colours(s, colours_of(role).fg, colours_of(role).bg); }

// Row 25 neither scrolls nor moves on; the cursor only returns to its column 1. After a text that
// filled column 80 this goes down one row, not two, since it clears the pending wrap.
void line_end(Screen& s) {
  Cursor& c = s.cursor;
  c.wrap_pending = false;
  c.col = 1;
  if (c.row == print_window_bottom)
    scroll_print_window(s);
  else if (c.row < print_window_bottom)
    ++c.row;
  touch(s);
}

void print_text(Screen& s, std::string_view text) {
  if (text.empty()) return;
  // print_run changes nothing when it returns false, so print_chars can start from the same
  // cursor.
  if (!print_run(s, text)) print_chars(s, text);
  touch(s);
}

void print_line(Screen& s, std::string_view text) {
  print_text(s, text);
  line_end(s);
}

void print_number(Screen& s, float value) { print_text(s, print_form(value)); }

void print_blanks(Screen& s, int n) {
  // The count is taken modulo 80: 85 gives 5 blanks and 80 gives none. Printed singly they wrap at
  // the row's end, where one long text would move down whole.
  for (int i = 0; i < std::max(n, 0) % screen_cols; ++i) print_text(s, " ");
}

void beep(Screen& s) { print_text(s, std::string_view(&beep_char, 1)); }

void mark_busy(Screen& s) { touch(s); }

// Row 25 keeps its cells, and the cursor keeps its shape and visibility.
void clear_screen(Screen& s) {
  for (int r = 1; r <= print_window_bottom; ++r) blank_row(s, r, current_attr(s));
  s.cursor.row = 1;
  s.cursor.col = 1;
  s.cursor.wrap_pending = false;
  touch(s);
}

// The fit rule holds here too: 10 characters written at column 75 land at column 1 of the next
// row.
void write_at(Screen& s, int row, int col, std::string_view text) {
  locate(s, row, col);
  print_text(s, text);
}

void draw_texts(Screen& s, std::span<const PlacedText> texts) {
  for (const PlacedText& t : texts) write_at(s, t.row, t.col, t.text);
}

std::string text_form(float value) {
  const double v = value;
  std::string digits;
  if (v == std::trunc(v) && std::fabs(v) < 1e7) {
    // The dump prints a sector number per sector: keep this path cheap.
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<long>(std::fabs(v))).ptr;
    digits.assign(buf, end);
  } else {
    char buf[48];
    // Seven significant digits, with an exponent for large values: 16777216 becomes "
    // 1.677722E+07". The sign is added at the end, so the leading zero is found for negative
    // values too, and -0.25 reads "-.25".
    std::snprintf(buf, sizeof buf, "%.7G", std::fabs(v));
    digits = buf;
    // %G keeps trailing zeros of the fraction only with '#'; strip a bare
    // leading zero so that 0.5 reads ".5".
    if (digits.rfind("0.", 0) == 0) digits.erase(0, 1);
  }
  return (v < 0 ? "-" : " ") + digits;
}

std::string print_form(float value) { return text_form(value) + " "; }

void frame(Screen& s, int top, int left, int bottom, int right, FrameStyle style, int attr) {
  frame(s, top, left, bottom, right, style == FrameStyle::single_line ? 1 : 2, attr);
}

void frame(Screen& s, int top, int left, int bottom, int right, int style, int attr) {
  check_rect(top, left, bottom, right);
  unsigned char h, v, tl, tr, bl, br;
  if (style == 1) {
    h = 196, v = 179, tl = 218, tr = 191, bl = 192, br = 217;
  } else if (style == 2) {
    h = 205, v = 186, tl = 201, tr = 187, bl = 200, br = 188;
  } else {
    h = v = tl = tr = bl = br = static_cast<unsigned char>(style & 0xFF);
  }
  const auto a = static_cast<unsigned char>(attr);
  // The last corner is written after the first and the bottom row after the top, so in a frame one
  // row high the bottom corners are what remains.
  auto border_row = [&](int row, unsigned char first, unsigned char last) {
    s.at(row, left) = {first, a};
    for (int c = left + 1; c < right; ++c) s.at(row, c) = {h, a};
    s.at(row, right) = {last, a};
  };
  border_row(top, tl, tr);
  for (int r = top + 1; r < bottom; ++r) {
    s.at(r, left) = {v, a};
    s.at(r, right) = {v, a};
  }
  border_row(bottom, bl, br);
  touch(s);
}

void window_clear(Screen& s, int top, int left, int bottom, int right, int lines, int attr) {
  check_rect(top, left, bottom, right);
  const int height = bottom - top + 1;
  // Moves the rectangle's content up by `lines`, or blanks all of it when `lines` is 0, negative
  // or at least the height. For rows 5 to 9 and 2 lines, row 5 takes row 7 and rows 8 and 9 become
  // blank; going from the top down reads each row before it is overwritten.
  const int shift = (lines <= 0 || lines >= height) ? height : lines;
  const Cell blank{' ', static_cast<unsigned char>(attr)};
  for (int r = top; r <= bottom; ++r) {
    const int from = r + shift;
    for (int c = left; c <= right; ++c) s.at(r, c) = from <= bottom ? s.at(from, c) : blank;
  }
  touch(s);
}

// The cells are packed from the start of the one buffer without their place or size, so a restore
// needs a rectangle of the same width and height, and the next save overwrites this one.
void screen_save(Screen& s, int top, int left, int bottom, int right) {
  check_rect(top, left, bottom, right);
  auto out = s.save_buffer.begin();
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) *out++ = s.at(r, c);
}

void screen_restore(Screen& s, int top, int left, int bottom, int right) {
  check_rect(top, left, bottom, right);
  auto in = s.save_buffer.cbegin();
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) s.at(r, c) = *in++;
  touch(s);
}

void save_whole_screen(Screen& s) { screen_save(s, 1, 1, screen_rows, screen_cols); }

void restore_whole_screen(Screen& s) { screen_restore(s, 1, 1, screen_rows, screen_cols); }

}  // namespace torvek
