// The wait of every message box: poll until a key arrives.
#pragma once

#include <string>

#include "platform/console.h"

namespace torvek {

// Returns the key that ended the wait (it is consumed).
inline std::string wait_for_key(Console& console) {
  for (;;) {
    std::string k = console.poll_key();
    if (!k.empty()) return k;
  }
}

}  // namespace torvek
