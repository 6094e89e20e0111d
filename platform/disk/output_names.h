// The names of the numbered output files, and the test that tells them
// from a user's own files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvek {

// "TORVEK<n>.DAT"
std::string output_file_name(int file_number);

// Whether a host file name is one output_file_name gives, in any case:
// TORVEK, a number from 1 without leading zeros, .DAT. Only these are old
// output files; a user's torvek-notes.dat or TORVEK.DAT is not.
bool is_output_file_name(std::string_view name);

// The number in such a name; one too large for 64 bits is the largest.
std::uint64_t output_file_number(std::string_view name);

}  // namespace torvek
