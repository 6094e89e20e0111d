// The 25x80 text screen as plain data: cells of a CP437 character and an
// attribute, the cursor, the current colours and the single save buffer.
// Nothing here knows about a terminal; the console renders this model.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace torvek {

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;
inline constexpr int print_window_bottom = 24;  // row 25 never scrolls

// An attribute is background * 16 + foreground; bit 7 blinks.
inline constexpr int attr_of(int fg, int bg) { return ((bg & 7) << 4) | (fg & 15); }

// The colours of the screens by what they are for, in one table (as
// htop's CRT colour table names its elements): every screen is black on
// light grey, and its inverse marks what stands out.
enum class ColourRole {
  screen,   // the text, frames and fields of every screen
  title,    // the program's name in the top frame
  notice,   // a box or line that stops the screen: the disk-size dialog, the search at work
};

struct ColourPair {
  int fg;
  int bg;
};

inline constexpr ColourPair colour_table[] = {
    /* screen */ {0, 7},
    /* title  */ {7, 0},
    /* notice */ {7, 0},
};

inline constexpr ColourPair colours_of(ColourRole role) { return colour_table[static_cast<int>(role)]; }
inline constexpr int attr_of(ColourRole role) { return attr_of(colours_of(role).fg, colours_of(role).bg); }

inline constexpr int normal_fg = colours_of(ColourRole::screen).fg;
inline constexpr int normal_bg = colours_of(ColourRole::screen).bg;
inline constexpr int normal_attr = attr_of(ColourRole::screen);
inline constexpr int inverse_attr = attr_of(ColourRole::title);

// The borders frame() draws.
enum class FrameStyle {
  single_line,  // the box-drawing characters 218, 196, 191, 179, 192, 217
  double_line,  // 201, 205, 187, 186, 200, 188
};

// A text at its place on a screen: row and column from 1.
struct PlacedText {
  int row;
  int col;
  std::string_view text;
};

struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 7;
  bool operator==(const Cell&) const = default;
};

enum class DisplayType { colour, monochrome };

struct Cursor {
  int row = 1;
  int col = 1;
  bool wrap_pending = false;  // last write hit column 80; next character goes to the next row
  bool visible = false;
  int first_line = 6;  // shape: first and last scan line of the cell
  int last_line = 7;
};

// The arguments of set_cursor; any of them may be left out.
struct CursorSetting {
  std::optional<int> row = std::nullopt;
  std::optional<int> col = std::nullopt;
  std::optional<int> visible = std::nullopt;
  std::optional<int> first_line = std::nullopt;
  std::optional<int> last_line = std::nullopt;
};

using CellGrid = std::array<Cell, screen_rows * screen_cols>;

struct Screen {
  CellGrid cells{};
  CellGrid save_buffer{};
  Cursor cursor;
  int fg = 7;
  int bg = 0;
  DisplayType display = DisplayType::colour;
  unsigned beeps = 0;
  // Bumped by every change, so a console can tell a busy caller from one
  // that is only waiting for a key.
  unsigned long long revision = 0;

  Cell& at(int row, int col) { return cells[(row - 1) * screen_cols + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells[(row - 1) * screen_cols + (col - 1)]; }
};

// Cursor and colours. set_cursor raises error 5 on an illegal argument.
void set_cursor(Screen& s, const CursorSetting& setting);
void locate(Screen& s, int row, int col);
void show_cursor(Screen& s, bool visible);
int cursor_row(const Screen& s);
int cursor_col(const Screen& s);
void set_colours(Screen& s, int fg, int bg);
void set_colours(Screen& s, ColourRole role);

// Print stream: fit rule, wrap at column 80, scroll of rows 1 to 24, and
// the control characters 7 (beep), 28 (right) and 29 (left).
void print_text(Screen& s, std::string_view text);
void print_line(Screen& s, std::string_view text);
void print_number(Screen& s, float value);
void print_blanks(Screen& s, int n);
void line_end(Screen& s);
void beep(Screen& s);
// Work that changed no cell, such as a search between two drawings of its
// progress: the console takes the next poll for a busy caller's, not for
// a wait for a key.
void mark_busy(Screen& s);
void clear_screen(Screen& s);

// locate, then print_text: how every screen writes a text at a position.
void write_at(Screen& s, int row, int col, std::string_view text);
// write_at for each, in the current colours.
void draw_texts(Screen& s, std::span<const PlacedText> texts);

// Text form: sign place and digits, 7 significant digits, ".5" style
// fractions. Print form: the text form and one trailing blank.
std::string text_form(float value);
std::string print_form(float value);

// Rectangle operations: they write cells directly and never move the
// cursor or change the current colours.
// Style 1 is a single line, 2 a double one, any other the character of
// that code all round.
void frame(Screen& s, int top, int left, int bottom, int right, int style, int attr);
void frame(Screen& s, int top, int left, int bottom, int right, FrameStyle style, int attr);
void window_clear(Screen& s, int top, int left, int bottom, int right, int lines, int attr);
void screen_save(Screen& s, int top, int left, int bottom, int right);
void screen_restore(Screen& s, int top, int left, int bottom, int right);
void save_whole_screen(Screen& s);
void restore_whole_screen(Screen& s);

}  // namespace torvek
