// The settings the user chooses on the setup screen; they live for the
// whole run and survive restarts.
#pragma once

#include <string>

#include "platform/console/screen.h"  // the screens' colours

namespace torvek {

struct Settings {
  std::string read_drive;      // "" before the first pass, then "A" to "G"
  std::string read_all_mark;   // "X" or " " ("" before the first pass)
  std::string translate_mark;  // "X" or " "
  int max_kilobytes = 0;       // 1 to 360 once the dialog returned
  std::string target_drive;
};

}  // namespace torvek
