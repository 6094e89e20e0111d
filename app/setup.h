// The setup screen and its dialog: read drive, type of read, target drive,
// maximum file size, and the menu line.
#pragma once

#include "app/settings.h"
#include "platform/console/console.h"
#include "platform/disk/disks.h"

namespace torvek {

enum class SetupChoice { read_entire_disk, select_sectors, quit };

void draw_setup_screen(Console& console);

// Edits the settings in place. On quit (F6, or Esc on the read-drive
// field) it has closed any open file and cleared the screen.
SetupChoice setup_dialog(Console& console, DiskServices& disks, Settings& settings);

// Whether the read the marks of the type-of-read fields chose translates;
// `before` where neither is marked (before the first pass).
bool translate_chosen(const Settings& settings, bool before);

// The two small field editors; each returns the back-up flag (1 after Esc).
int drive_letter_field(Console& console, std::string& letter);
int option_toggle(Console& console, std::string& mark);

}  // namespace torvek
