// What the dump does with the 512 bytes of one sector: the test that skips
// a uniform sector, and the bytes kept.
#pragma once

#include <string>
#include <string_view>

namespace torvek {

// Every byte equals the first: a blank or erased sector worth nothing.
bool is_uniform(std::string_view sector);

// Moves the bytes other than 26 (the end-of-file mark a text editor would
// stop at) to the front of `sector`, in order, and returns them. The rest
// of the buffer is left unspecified; it is refilled before the next read.
std::string_view drop_end_of_file_marks(std::string& sector);

}  // namespace torvek
