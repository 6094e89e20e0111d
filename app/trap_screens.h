// The two screens of the error trap: the error box, which names a failure
// and waits for E or C, and the disk-size fallback dialog, which asks the
// user how big a read disk is whose size the drive cannot tell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/sector_number.h"

namespace torvek {

// The lines the error box shows from row 7, column 3, one per row.
std::vector<std::string> error_message(int error_number);

// Draws the error box and returns once E or C (either case) was pressed;
// the caller then restarts the program. The host's reason, where there is
// one, stands on row 14 below the prompt.
void show_error_box(Console& console, int error_number, std::string_view host_reason = {});

// Wipes the progress screen's "Press Esc to END disk read." (row 23)
// once a failure has ended the read: under the error box only E and C
// answer.
void clear_read_prompt(Screen& s);

// The last sector of the read disk as the user gives its size, or nullopt
// when the user pressed Esc at the unit question (a restart). Where the
// host knows the drive's `sectors`, Enter at the unit question takes the
// whole drive, and a typed size larger than the drive is taken as the
// whole drive. Leaves the colours at the screens' normal pair.
std::optional<SectorBound> ask_disk_size(Console& console, std::optional<std::uint64_t> sectors);

// The last sector for a size typed in the dialog: kilobytes times 2,
// megabytes times 2000, to the hundredth; nullopt below 0.
std::optional<SectorBound> last_sector_for_size(double amount, bool megabytes);

}  // namespace torvek
