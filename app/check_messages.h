// The three check messages of the main loop: the same drive twice, a
// target that cannot be written, a read drive that cannot be read. Each
// beeps, draws its box, waits for a key and puts the screen back as it
// was; the rows its box leaves blank say what the letter is on this host
// and why it was refused.
#pragma once

#include "app/settings.h"
#include "platform/console/console.h"
#include "platform/disk/disks.h"

namespace torvek {

void show_same_drive_message(Console& console, DiskServices& disks, const Settings& settings);
void show_target_message(Console& console, DiskServices& disks, const Settings& settings);
void show_invalid_read_drive_message(Console& console, DiskServices& disks, const Settings& settings);

}  // namespace torvek
