// The drive map on rows 19 and 20 of the setup screen: which letter is
// which host path ("A  image  build/sample.img  2880 sectors").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/screen.h"
#include "platform/disk/disks.h"

namespace torvek {

// One drive in at most `cells` cells (CP437): letter, kind, host path,
// and the size of a drive read by sectors: its sectors where there is
// room for them beside the whole path, else its size in bytes ("1.47 MB"),
// with the path shortened in the middle where even that needs it.
std::string drive_entry(char letter, const DriveInfo& info, std::size_t cells);

// Every drive that exists, in letter order, then the `notes` (the options
// of the reads, how much of a rescued image is rescued): one a row when
// there are two or fewer, else side by side in columns over the two rows;
// where columns would cut an entry's name or size or a note, one after
// another instead, on row 18 too when two rows cannot hold them.
void draw_drive_listing(Screen& s, DiskServices& disks, const std::vector<std::string>& notes);
// The same with one note, where it is not empty.
void draw_drive_listing(Screen& s, DiskServices& disks, std::string_view note = {});

// The note for the listing on the document options; "" when neither is on.
std::string read_options_note(bool text_only, bool split);

}  // namespace torvek
