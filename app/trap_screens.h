// The two screens of the error trap: the error box, which names a failure
// and waits for E or C, and the disk-size fallback dialog, which asks the
// user how big a read disk is whose size the drive cannot tell.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/console/console.h"

namespace torvek {

// The lines the error box shows from row 7, column 3, one per row.
std::vector<std::string> error_message(int error_number);

// Draws the error box and returns once E or C (either case) was pressed;
// the caller then restarts the program.
void show_error_box(Console& console, int error_number);

// The last sector of the read disk as the user gives its size, or nullopt
// when the user pressed Esc at the unit question (a restart). Leaves the
// colours at the screens' normal pair.
std::optional<float> ask_disk_size(Console& console);

}  // namespace torvek
