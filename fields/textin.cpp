#include "fields/textin.h"

#include <string>

#include "fields/leave_keys.h"
#include "platform/console/keys.h"

namespace torvek {

namespace {

enum class Mode { overwrite, insert };

// The field while it runs. `text` is always `width` characters: the first
// `length` are the text, the rest blanks. The screen cursor stays on the
// column of `pos`, which may stand after the text and reaches width + 1
// only on the way out.
struct TextField {
  int first_col = 1;
  int width = 1;
  std::string text;
  int length = 0;
  int pos = 1;
  Mode mode = Mode::overwrite;
  DisplayType display = DisplayType::colour;
};

// Underline for overwrite, block for insert; a monochrome cell is 14
// scan lines high, a colour one 8.
void set_mode(Screen& s, TextField& f, Mode mode) {
  f.mode = mode;
  const int last = f.display == DisplayType::monochrome ? 13 : 7;
  const int first = mode == Mode::insert ? 0 : last - 1;
  set_cursor(s, {.first_line = first, .last_line = last});
}

void place_cursor(Screen& s, const TextField& f) { set_cursor(s, {.col = f.first_col + f.pos - 1}); }

char& at(TextField& f, int col) { return f.text[static_cast<std::size_t>(col - 1)]; }
bool blank_at(const TextField& f, int col) { return f.text[static_cast<std::size_t>(col - 1)] == ' '; }

// Shows columns `from` to `to` of the field text again; the cursor stays.
void redraw(Screen& s, const TextField& f, int from, int to) {
  if (from > to) return;
  set_cursor(s, {.col = f.first_col + from - 1});
  print_text(s, std::string_view(f.text).substr(static_cast<std::size_t>(from - 1),
                                                static_cast<std::size_t>(to - from + 1)));
  place_cursor(s, f);
}

std::string without_trailing_blanks(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Taken at the call and again on restore: the display type that picks the
// cursor shapes, and the swapped colours the field is drawn in.
void take_display(Screen& s, TextField& f, int normal_fg, int normal_bg) {
  f.display = s.display;
  set_colours(s, normal_bg, normal_fg);
}

// Draws the field afresh with `working` in overwrite mode at column 1;
// false, with nothing drawn, when the text does not fit.
bool start_over(Screen& s, TextField& f, const std::string& working, int& exit_key) {
  exit_key = exit_code::enter;
  f.mode = Mode::overwrite;
  f.pos = 1;
  f.length = static_cast<int>(working.size());
  if (f.length > f.width) return false;
  f.text = working + std::string(static_cast<std::size_t>(f.width - f.length), ' ');
  set_cursor(s, {.col = f.first_col});
  print_text(s, f.text);
  place_cursor(s, f);
  show_cursor(s, true);
  set_mode(s, f, Mode::overwrite);
  return true;
}

void delete_at_cursor(Screen& s, TextField& f) {
  if (f.pos > f.length) return;
  f.text.erase(static_cast<std::size_t>(f.pos - 1), 1);
  f.text.push_back(' ');
  redraw(s, f, f.pos, f.length);
  --f.length;
}

void erase_to_end(Screen& s, TextField& f) {
  if (f.pos > f.length) return;
  for (int col = f.pos; col <= f.length; ++col) at(f, col) = ' ';
  redraw(s, f, f.pos, f.length);
  f.length = f.pos - 1;
}

void toggle_insert(Screen& s, TextField& f) {
  if (f.mode == Mode::insert)
    set_mode(s, f, Mode::overwrite);
  else if (f.pos <= f.length && f.length < f.width)
    set_mode(s, f, Mode::insert);
}

void word_left(TextField& f) {
  while (f.pos > 1 && blank_at(f, f.pos - 1)) --f.pos;
  while (f.pos > 1 && !blank_at(f, f.pos - 1)) --f.pos;
}

void word_right(TextField& f) {
  int probe = f.pos;
  while (probe <= f.length && !blank_at(f, probe)) ++probe;
  while (probe <= f.length && blank_at(f, probe)) ++probe;
  if (probe <= f.length) f.pos = probe;
}

// Returns true when the typed character filled the field in insert mode,
// which ends the edit; overwrite mode ends through the position instead.
bool type(Screen& s, TextField& f, char ch) {
  const int col = f.pos;
  print_text(s, std::string(1, ch));
  ++f.pos;
  if (f.mode == Mode::overwrite) {
    at(f, col) = ch;
    if (col > f.length) f.length = col;
    return false;
  }
  // Insert mode never holds a full field, so the blank dropped here is
  // one of the padding.
  f.text.insert(static_cast<std::size_t>(col - 1), 1, ch);
  f.text.pop_back();
  ++f.length;
  redraw(s, f, col + 1, f.length);
  return f.length == f.width;
}

// One editing key; true when it ends the edit.
bool edit(Screen& s, TextField& f, std::string_view k) {
  if (k.size() == 1 && static_cast<unsigned char>(k[0]) >= 32) return type(s, f, k[0]);
  if (key::is_char(k, key::backspace)) {
    if (f.pos == 1) return false;
    --f.pos;
    place_cursor(s, f);
    delete_at_cursor(s, f);
    return false;
  }
  if (!key::is_extended(k)) return false;
  switch (static_cast<unsigned char>(k[1])) {
    case key::del: delete_at_cursor(s, f); return false;
    case key::insert: toggle_insert(s, f); return false;
    case key::ctrl_end: erase_to_end(s, f); return false;
    case key::left: if (f.pos > 1) --f.pos; break;
    case key::right: ++f.pos; break;
    case key::home: f.pos = 1; break;
    case key::end: f.pos = f.length + 1; break;
    case key::ctrl_left: word_left(f); break;
    case key::ctrl_right: word_right(f); break;
    default: return false;
  }
  place_cursor(s, f);
  return false;
}

}  // namespace

void TEXTIN(Console& console, std::string& text, int& width, int& normal_fg, int& normal_bg,
            int& exit_key) {
  Screen& s = console.screen();
  TextField f;
  f.first_col = cursor_col(s);
  f.width = width;
  take_display(s, f, normal_fg, normal_bg);
  if (!start_over(s, f, without_trailing_blanks(text), exit_key)) return;
  for (;;) {
    if (f.mode == Mode::insert && f.pos > f.length) set_mode(s, f, Mode::overwrite);
    if (f.pos > f.width) break;
    const std::string k = console.poll_key();
    if (k.empty()) continue;
    if (const auto code = leaving_code(k)) {
      exit_key = *code;
      break;
    }
    if (key::is_extended(k, key::alt_c)) {
      start_over(s, f, std::string(), exit_key);
    } else if (key::is_extended(k, key::alt_r)) {
      take_display(s, f, normal_fg, normal_bg);
      start_over(s, f, without_trailing_blanks(text), exit_key);
    } else if (edit(s, f, k)) {
      break;
    }
  }
  set_mode(s, f, Mode::overwrite);
  text = f.text.substr(0, static_cast<std::size_t>(f.length));
  set_colours(s, normal_fg, normal_bg);
  show_cursor(s, false);
}

}  // namespace torvek
