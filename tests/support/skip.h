// Tests that need something of the machine (root, tmux, a loop device, a
// disk tool, a pseudo-terminal) skip with the reason where it is missing.
// CI sets TORVEK_NO_SKIPS=1: a CI machine has all of these, so there the
// same reason fails the test instead of letting its coverage go unnoticed.
#pragma once

#include <string>

namespace torvek::testing {

// True when TORVEK_NO_SKIPS is set to anything but "" or "0".
bool skips_are_failures();

// Records a skip with `reason`, or under TORVEK_NO_SKIPS a fatal failure
// with it. The test returns right after: `return skip_or_fail(reason);`.
void skip_or_fail(const std::string& reason);

}  // namespace torvek::testing
