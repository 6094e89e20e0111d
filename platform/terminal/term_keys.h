// The pieces of the key parser: typed characters and Esc followed by a
// letter as key strings, the shape of an escape sequence, and the
// sequences terminals send whatever their terminfo entry says.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/console/keys.h"

namespace torvek {

inline constexpr char32_t ctrl_c = 3;
inline constexpr char32_t ctrl_z = 26;

// The CP437 byte (128 to 255) of a character typed beyond ASCII.
std::optional<unsigned char> typed_cp437(char32_t ch);

// The key string of a typed character: Enter, Tab and Backspace by their
// control codes, printable ASCII as itself, other characters as their CP437
// byte; "" for what the program has no key for (other control codes,
// characters CP437 lacks). Esc, Ctrl-C and Ctrl-Z are the caller's.
std::string key_for_char(char32_t ch);

// Esc followed at once by a character: Alt+C and Alt+R have key strings,
// other Alt combinations none ("").
std::string key_after_escape(char32_t next);

// Esc followed by '[' or 'O' opens a sequence; one the key table does not
// know (Ctrl-Up, Shift-F5, ...) has no key, and its bytes must not arrive
// as typed text.
bool opens_sequence(char32_t next);

enum class SequencePlace { inside, last, outside };

// Where the byte `ch`, the `index`th after the introducer, stands in such a
// sequence: parameter and intermediate bytes are inside it, a final byte
// ends it, anything else is a key of its own.
SequencePlace place_in_sequence(char32_t introducer, std::size_t index, char32_t ch);

struct KeySequence {
  std::string_view bytes;
  key::Scan scan;
};

// Sequences tmux, xterm, the linux console and vt220-style terminals send
// for the keys of the key table, defined where terminfo lacks them.
std::span<const KeySequence> fixed_key_sequences();

}  // namespace torvek
