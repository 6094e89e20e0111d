// The 512-byte sector buffer as the callers of the sector read use it: a
// read that fails leaves the buffer alone, so each read starts from a fill
// that no real read is expected to leave behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvek {

// 511 blanks and one byte 0.
const std::string& unread_sector_pattern();

void fill_unread(std::string& buffer);

// A buffer that still holds the fill after the read was not read.
bool is_unread(std::string_view buffer);

// The read takes the low 16 bits of the number, so 32768 to 65535 reach it
// unchanged (and a number kept signed passes the same pattern).
std::uint16_t sector_number_for_read(long sector);

}  // namespace torvek
