// What the bytes a terminal sends mean, fed in as they are read: key
// strings from typed characters (UTF-8), from the escape sequences of a key
// table and from Esc followed by a letter; the two control keys the console
// answers itself; and unknown sequences taken whole so that none of their
// bytes arrive as typed text. No curses and no I/O: the console reads the
// bytes and decides how long to wait for the rest of a sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/terminal/key_table.h"

namespace torvek {

enum class InputKind {
  nothing,    // no bytes wait
  partial,    // the bytes that wait may be the start of a longer key
  key,        // a key string; "" when the bytes give no key
  interrupt,  // Ctrl-C
  suspend,    // Ctrl-Z
};

struct ParsedInput {
  InputKind kind = InputKind::nothing;
  std::size_t length = 0;  // bytes it takes from the start
  std::string key;
};

// What the bytes at the start of `bytes` are. `complete` says that no more
// bytes are coming soon (the escape delay is over): a start that could
// still grow into a longer key is then taken as it stands, a lone Esc as
// Esc.
ParsedInput parse_input(std::string_view bytes, const KeyTable& table, bool complete);

// The bytes read and not yet taken.
struct KeyInput {
  std::string waiting;
};

void feed(KeyInput& input, std::string_view bytes);

// Parses the start of what waits and takes the bytes it used; a partial
// start stays until more bytes come or the caller says they will not.
ParsedInput take_input(KeyInput& input, const KeyTable& table, bool complete);

}  // namespace torvek
