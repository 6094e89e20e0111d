// What a shell command writes on its standard output, for the tests and
// benchmarks that ask a host tool (losetup, dumpe2fs, file, blkid).
#pragma once

#include <optional>
#include <string>

namespace torvek::testing {

// All of it, however the command ended; "" when it could not be run.
std::string command_output(const std::string& command);

// All of it when the command exited with status 0, else nullopt.
std::optional<std::string> successful_output(const std::string& command);

// The first line of `text`, without its line end.
std::string first_line(const std::string& text);

}  // namespace torvek::testing
