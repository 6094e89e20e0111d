// The host's words for the rows a check message leaves blank: what the
// drive letter stands for here (an image file, a device, a folder, or
// nothing) and why the check refused it. The specified lines stay as
// they are; these only say what they mean on this machine.
#pragma once

#include <cstddef>
#include <string>

#include "platform/disk/disks.h"

namespace torvek {

struct CheckNotes {
  std::string what;  // "A: the image file build/sample.img"
  std::string why;   // "the files go into a folder, not into an image file"
};

// "A: the image file build/sample.img", "D: no drive for this
// letter", in at most `cells` cells: a long path is shortened in the middle.
std::string drive_words(char letter, const DriveInfo& info, std::size_t cells);

// The read and the target letter are the same, or the target lies on the
// disk being read.
CheckNotes same_drive_notes(char read, char target, const DriveInfo& target_info, std::size_t cells);

// The target cannot take the output files; `reason` is the host's word
// for a folder that refused them, "" where it gave none.
CheckNotes target_notes(char letter, const DriveInfo& info, const std::string& reason, std::size_t cells);

// The read drive cannot be read by sectors.
CheckNotes read_drive_notes(char letter, const DriveInfo& info, std::size_t cells);

}  // namespace torvek
