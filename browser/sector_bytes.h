// Small operations on the 512-byte sector buffer shared by the sector view
// and the phrase search.
#pragma once

#include <cstdint>
#include <string>

namespace torvek {

// 511 blanks and one 0 byte: what a buffer still holds after a read that
// read nothing, so such a sector shows and searches as blanks.
void fill_unread(std::string& buffer);

// The read takes the low 16 bits of the number, so 32768 to 65535 reach it
// unchanged (and a number kept signed passes the same pattern).
std::uint16_t sector_pattern(long sector);

// Upper-cases a to z only; bytes from 128 up are left as they are.
void upper_case_letters(std::string& bytes);

}  // namespace torvek
