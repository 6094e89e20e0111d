// The escape sequences a terminal sends for the keys of the key table, and
// the key string of each: the terminal's own from its terminfo entry, then
// the ones terminals send whatever their entry says. No curses here: the
// entry is read through the lookup the caller hands in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torvek {

struct KeyEntry {
  std::string bytes;  // starts with Esc
  std::string key;
};

using KeyTable = std::vector<KeyEntry>;

// The string capability of the terminal's entry by its terminfo name
// ("kf1", "kLFT5"); "" when the entry lacks it.
using CapabilityLookup = std::function<std::string(const char* name)>;

// Terminfo's meaning of a sequence wins over the fixed one. Capabilities
// that are no escape sequence (kbs is often a bare ^H or ^?) are left out:
// a single control byte keeps the meaning it has as a typed character.
KeyTable build_key_table(const CapabilityLookup& capability);

// The entry whose bytes are the longest that `bytes` starts with, or null.
const KeyEntry* longest_match(const KeyTable& table, std::string_view bytes);

// Whether some entry is longer than `bytes` and starts with them: more
// bytes may still make a key of it.
bool may_grow_into_entry(const KeyTable& table, std::string_view bytes);

}  // namespace torvek
