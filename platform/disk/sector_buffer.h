// The 512-byte sector buffer as the callers of the sector read use it: a
// read that fails leaves the buffer alone, so each read starts from a fill
// that no real read is expected to leave behind.
#pragma once

#include <string>
#include <string_view>

namespace torvek {

// 511 blanks and one byte 0.
const std::string& unread_sector_pattern();

void fill_unread(std::string& buffer);

// A buffer that still holds the fill after the read was not read.
bool is_unread(std::string_view buffer);

}  // namespace torvek
