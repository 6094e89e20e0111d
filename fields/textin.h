// TEXTIN: edits one line of text in place in a fixed-width field.
#pragma once

#include <string>

#include "fields/numin.h"  // exit key codes
#include "platform/console/console.h"

namespace torvek {

void TEXTIN(Console& console, std::string& text, int& width, int& normal_fg, int& normal_bg,
            int& exit_key);

}  // namespace torvek
