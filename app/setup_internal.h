// Pieces the setup dialog shares between its files.
#pragma once

#include <string>

#include "platform/console/console.h"

namespace torvek {

// Row 23 inside the lower box carries the prompt of the current field.
inline constexpr int message_row = 23;

// The box that asks floppy users to swap in the target disk; it puts the
// screen back as it was once a key is pressed.
void floppy_warning_box(Console& console);

}  // namespace torvek
