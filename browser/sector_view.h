// The text area of the sector selection screen: one sector read afresh and
// shown as text (or, on request, in hex), and the number of the sector on
// display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "browser/sector_owner_line.h"
#include "platform/console/console.h"
#include "platform/disk/sector_device.h"

namespace torvek {

struct SectorView {
  Console& console;
  SectorDevice& device;   // the read drive, through its rescue map where it has one
  bool translate = false;  // clear bit 7 before showing
  std::int64_t lower = 0;  // sectors that may be shown, inclusive
  std::int64_t upper = 0;
  std::int64_t current = 0;  // the sector on display
  int number_cells = 8;      // blanks that wipe the number on display: the widest it can be
  std::string buffer;
  bool hex = false;  // the hex view instead of the text
  int hex_part = 0;  // which 128 bytes of the sector the hex view shows
  // Whose the sector is, for the row under the hex view's bytes; none
  // where the caller knows of no file system to ask.
  SectorOwnerLine* owners = nullptr;
};

// Where the hex view starts in a sector it moves to: a person reading on
// begins at its first bytes, one paging back, at its last.
enum class HexEntry { first_part, last_part };

// Shows `candidate`, or, when it lies outside the bounds, beeps and shows
// the current sector again. The sector is read every time. The hex view
// keeps its part while the sector stays, and enters another one as
// `entry` says.
void show_sector(SectorView& view, std::int64_t candidate, HexEntry entry = HexEntry::first_part);

// Puts the visible cursor at the sector number and writes it there.
void rewrite_current_number(SectorView& view);

}  // namespace torvek
