// A file written whole or not at all: the text goes to a temporary name in
// the same directory, is synced, and is renamed over the path, so a crash
// leaves the old file or the new one, never half of one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace torvek {

// Raises the error number of a host failure, with the host's reason; the
// temporary file is removed again.
void write_file_atomically(const std::string& path, std::string_view text);

// The same for a text made piece by piece: `write_text` hands each piece
// to the sink it is given.
using TextSink = std::function<void(std::string_view)>;
void write_file_atomically(const std::string& path, const std::function<void(const TextSink&)>& write_text);

// Whether two host paths name one existing file (or directory).
bool same_file(const std::string& a, const std::string& b);

}  // namespace torvek
