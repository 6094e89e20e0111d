/*
 * Maps a key string to a field's exit code; NUMIN asks this before it edits, and a nullopt lets
 * the key go on to editing.
 */
#include "fields/leave_keys.h"

#include "fields/numin.h"
#include "platform/console/keys.h"

namespace torvek {

std::optional<int> leaving_code(std::string_view k) {
  // Enter's code is 0, so callers test whether the optional holds a value, not the number.
  if (key::is_char(k, key::enter)) return exit_code::enter;
  if (key::is_char(k, key::esc)) return exit_code::esc;
  if (key::is_char(k, key::tab)) return exit_code::tab;
  if (key::is_extended(k, key::up)) return exit_code::up;
  if (key::is_extended(k, key::down)) return exit_code::down;
  if (key::is_extended(k, key::f1)) return exit_code::f1;
  return std::nullopt;
}

}  // namespace torvek
