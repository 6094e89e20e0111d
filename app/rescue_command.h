// `torvek rescue`: a copy of a failing disk into an image, the good
// sectors first, with a ddrescue-format map that is saved every few
// seconds and at every stop, and read again to resume.
#pragma once

#include <ostream>

#include "app/rescue_options.h"
#include "rescue/rescue_view.h"

namespace torvek {

// Exit statuses beyond 0 (the phases ran to their end), 1 (a failure or a
// refusal, the source lost on the way included) and 2 (bad usage): 128
// plus the signal that stopped it, that of SIGINT when Esc, Q or Ctrl-C
// stopped it on the screen, and that of SIGHUP when its terminal went away.
inline constexpr int rescue_exit_signal_base = 128;

// Runs the rescue and returns the exit status. The summary goes to `out`,
// refusals and failures to `err`, the progress line to `progress` unless
// it is null or the screen is in use, kept within `columns`.
int run_rescue_command(const RescueOptions& options, const ConsoleMaker& make_console, std::ostream& out,
                       std::ostream& err, std::ostream* progress, const ColumnsOf& columns = {});

}  // namespace torvek
