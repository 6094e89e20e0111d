// NUMIN: edits a number in place in a fixed-width field on the cursor's row.
#pragma once

#include "platform/console/console.h"

namespace torvek {

// Exit key codes shared by NUMIN and TEXTIN.
namespace exit_code {
inline constexpr int enter = 0;  // also: the edit ran past the field's end
inline constexpr int up = 1;
inline constexpr int down = 2;
inline constexpr int esc = 3;
inline constexpr int tab = 4;
inline constexpr int f1 = 55;
}  // namespace exit_code

// All parameters by reference, as callers pass their own variables: the
// field may set `width` (0 becomes 1) and `normal_fg` (0 on 0 becomes 7).
// The value is held in double precision, so sector numbers and sizes of
// more than seven digits come back exact; the float form rounds it.
void NUMIN(Console& console, double& value, int& width, int& decimals, int& normal_fg,
           int& normal_bg, int& exit_key);
void NUMIN(Console& console, float& value, int& width, int& decimals, int& normal_fg,
           int& normal_bg, int& exit_key);

// A field's layout and the caller's normal colours (the field shows them
// swapped).
struct NumberField {
  int width = 1;
  int decimals = 0;
  int fg = normal_fg;
  int bg = normal_bg;
};

struct NumberEntry {
  double value = 0;
  int exit_key = exit_code::enter;
};

// NUMIN at the cursor on `value`, for callers that keep no variables of
// their own for the layout.
NumberEntry enter_number(Console& console, NumberField field, double value);

}  // namespace torvek
