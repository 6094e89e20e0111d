/*
 * Holds the two single-key field editors of the setup dialog. Each takes its position from the
 * cursor on entry and loops until a key is accepted, changing the caller's string only then. Enter
 * keeps the present value and is ignored while there is none.
 */
#include <string_view>

#include "app/setup.h"
#include "app/setup_internal.h"
#include "platform/console/keys.h"

namespace torvek {

namespace {

constexpr std::string_view toggle_message =
    "  X - Selects an option.  Spacebar - Removes the option.  Esc key - backs up. ";

bool is_drive_letter(char c) { return c >= 'A' && c <= 'G'; }

}  // namespace

int drive_letter_field(Console& console, std::string& letter) {
  Screen& s = console.screen();
  const int row = cursor_row(s);
  const int col = cursor_col(s);
  print_text(s, letter);
  // Back to the field's own cell, so the accepted letter is printed over the one just shown.
  set_cursor(s, {.row = row, .col = col, .visible = 1});
  for (;;) {
    std::string k = wait_for_key(console);
    if (key::is_char(k, key::esc)) return 1;
    if (key::is_char(k, key::enter)) {
      if (letter.empty()) continue;
      // From here Enter counts as typing the present letter, so it passes the same range check.
      k = letter;
    }
    k = key::upper(k);
    if (is_drive_letter(k[0])) {
      letter = k.substr(0, 1);
      print_text(s, letter);
      return 0;
    }
    beep(s);
  }
}

int option_toggle(Console& console, std::string& mark) {
  Screen& s = console.screen();
  // Taken before the message is written, so the cursor can be returned to the field afterwards.
  const int row = cursor_row(s);
  const int col = cursor_col(s);
  write_at(s, message_row, 2, toggle_message);
  set_cursor(s, {.row = row, .col = col, .visible = 1});
  for (;;) {
    std::string k = wait_for_key(console);
    if (key::is_char(k, key::esc)) {
      print_text(s, mark);
      return 1;
    }
    if (key::is_char(k, key::enter)) {
      if (mark.empty()) continue;
      k = mark;
    }
    k = key::upper(k);
    if (k == "X" || k == " ") {
      mark = k;
      print_text(s, mark);
      return 0;
    }
    beep(s);
  }
}

}  // namespace torvek
