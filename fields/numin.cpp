#include "fields/numin.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fields/leave_keys.h"
#include "fields/number_text.h"
#include "platform/console/keys.h"

namespace torvek {

namespace {

enum class Entry { right_entry, overwrite };

// The field while it runs. `text` is the whole part (`width` columns,
// right-aligned), then, with decimals, the point and the fraction digits;
// its length never changes. The screen cursor stays on the column of `pos`.
struct NumField {
  int first_col = 1;
  int width = 1;
  int places = 0;
  std::string text;
  int pos = 1;
  Entry entry = Entry::right_entry;
};

int length(const NumField& f) { return static_cast<int>(f.text.size()); }
char at(const NumField& f, int col) { return f.text[static_cast<std::size_t>(col - 1)]; }
bool blank_to_the_left(const NumField& f) { return f.pos == 1 || at(f, f.pos - 1) == ' '; }

void place_cursor(Screen& s, const NumField& f) { set_cursor(s, {.col = f.first_col + f.pos - 1}); }

// Formatting and start; false when the whole part does not fit, in which
// case nothing has been drawn or changed besides a width of 0 becoming 1.
bool start(Screen& s, NumField& f, double value, int& width, int& normal_fg, int normal_bg) {
  if (width == 0) width = 1;
  const std::string whole = whole_part_text(value);
  if (static_cast<int>(whole.size()) > width) return false;
  f.width = width;
  f.text = std::string(static_cast<std::size_t>(width) - whole.size(), ' ') + whole;
  if (f.places > 0) f.text += "." + fraction_digits(value, f.places);
  if (normal_fg == 0 && normal_bg == 0) normal_fg = 7;
  set_colours(s, normal_bg, normal_fg);
  if (std::fabs(value) >= 1) {
    const int digits = static_cast<int>(whole.size()) - (value < 0 ? 1 : 0);
    f.entry = Entry::overwrite;
    f.pos = width - digits + 1;
  } else {
    f.entry = Entry::right_entry;
    f.pos = width;
  }
  set_cursor(s, {.col = f.first_col});
  print_text(s, f.text);
  place_cursor(s, f);
  show_cursor(s, true);
  return true;
}

// Calculator-style entry: the whole part moves one column left and the
// character comes in at the units column.
void enter_from_right(Screen& s, NumField& f, char ch) {
  const auto w = static_cast<std::size_t>(f.width);
  f.text.erase(0, 1);
  f.text.insert(w - 1, 1, ch);
  set_cursor(s, {.col = f.first_col});
  print_text(s, f.text.substr(0, w));
  place_cursor(s, f);
  if (f.text[0] != ' ') {
    f.entry = Entry::overwrite;
    ++f.pos;
    place_cursor(s, f);
  }
}

void type(Screen& s, NumField& f, char ch) {
  if (f.entry == Entry::right_entry) return enter_from_right(s, f, ch);
  f.text[static_cast<std::size_t>(f.pos - 1)] = ch;
  print_text(s, std::string(1, ch));
  ++f.pos;
}

bool minus_accepted(const NumField& f) {
  return f.pos == 1 || (f.text.find('-') == std::string::npos && at(f, f.pos - 1) == ' ');
}

// Space and Del blank only the first character of the number, so repeated
// presses erase it from the left.
void erase(Screen& s, NumField& f) {
  f.entry = Entry::overwrite;
  if (!blank_to_the_left(f)) return;
  f.text[static_cast<std::size_t>(f.pos - 1)] = ' ';
  print_text(s, " ");
  ++f.pos;
}

void move_left(Screen& s, NumField& f) {
  f.entry = Entry::overwrite;
  if (at(f, f.pos) == ' ' || f.pos == 1) return;
  --f.pos;
  if (at(f, f.pos) == '.') --f.pos;
  place_cursor(s, f);
}

void edit(Screen& s, NumField& f, std::string_view k) {
  if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') return type(s, f, k[0]);
  if (key::is_char(k, '-')) {
    if (minus_accepted(f)) type(s, f, '-');
  } else if (key::is_char(k, '.')) {
    if (f.places > 0 && f.entry == Entry::right_entry) {
      f.entry = Entry::overwrite;
      f.pos += 2;
      place_cursor(s, f);
    }
  } else if (key::is_char(k, ' ') || key::is_extended(k, key::del)) {
    erase(s, f);
  } else if (key::is_extended(k, key::left)) {
    move_left(s, f);
  } else if (key::is_extended(k, key::right)) {
    f.entry = Entry::overwrite;
    ++f.pos;
    place_cursor(s, f);
  }
}

}  // namespace

void NUMIN(Console& console, double& value, int& width, int& decimals, int& normal_fg,
           int& normal_bg, int& exit_key) {
  Screen& s = console.screen();
  NumField f;
  f.first_col = cursor_col(s);
  f.places = std::max(decimals, 0);
  if (!start(s, f, value, width, normal_fg, normal_bg)) return;
  exit_key = exit_code::enter;
  while (f.pos <= length(f)) {
    if (at(f, f.pos) == '.') {
      ++f.pos;
      place_cursor(s, f);
    }
    const std::string k = console.poll_key();
    if (k.empty()) continue;
    if (const auto code = leaving_code(k)) {
      exit_key = *code;
      break;
    }
    if (key::is_extended(k, key::alt_c)) {
      value = 0;
      start(s, f, value, width, normal_fg, normal_bg);
      exit_key = exit_code::enter;
    } else {
      edit(s, f, k);
    }
  }
  value = read_number(f.text);
  set_colours(s, normal_fg, normal_bg);
  show_cursor(s, false);
}

void NUMIN(Console& console, float& value, int& width, int& decimals, int& normal_fg,
           int& normal_bg, int& exit_key) {
  // Written back on every way out, a key poll that throws included: the
  // field edits the caller's variable in place (Alt-C zeroes it at once).
  struct WriteBack {
    double exact;
    float& value;
    ~WriteBack() { value = static_cast<float>(exact); }
  } held{value, value};
  NUMIN(console, held.exact, width, decimals, normal_fg, normal_bg, exit_key);
}

NumberEntry enter_number(Console& console, NumberField field, double value) {
  NumberEntry entry{.value = value};
  NUMIN(console, entry.value, field.width, field.decimals, field.fg, field.bg, entry.exit_key);
  return entry;
}

}  // namespace torvek
