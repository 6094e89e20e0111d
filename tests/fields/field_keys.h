// Key strings for scripting the entry fields in tests.
#pragma once

#include <string>

#include "platform/console/keys.h"

namespace torvek::testing::keys {

// These four keys are single characters, so each string holds one byte. A test hands a whole
// string to con.key() as one keypress, which is why the keys are strings and not chars: one script
// list can then mix them with typed characters and with the keys below.
inline const std::string Enter = "\r";
inline const std::string Esc = "\x1b";
inline const std::string Tab = "\t";
inline const std::string Backspace = "\b";
// Keys without a character of their own take their string from key::extended(), given the key's
// constant.
inline const std::string Up = key::extended(key::up);
inline const std::string Down = key::extended(key::down);
inline const std::string Left = key::extended(key::left);
inline const std::string Right = key::extended(key::right);
inline const std::string Home = key::extended(key::home);
inline const std::string End = key::extended(key::end);
inline const std::string Ins = key::extended(key::insert);
inline const std::string Del = key::extended(key::del);
inline const std::string F1 = key::extended(key::f1);
inline const std::string F2 = key::extended(key::f2);
inline const std::string ShiftTab = key::extended(key::shift_tab);
inline const std::string AltC = key::extended(key::alt_c);
inline const std::string AltR = key::extended(key::alt_r);
inline const std::string CtrlLeft = key::extended(key::ctrl_left);
inline const std::string CtrlRight = key::extended(key::ctrl_right);
inline const std::string CtrlEnd = key::extended(key::ctrl_end);

}  // namespace torvek::testing::keys
