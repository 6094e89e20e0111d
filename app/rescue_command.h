// `torvek rescue`: a copy of a failing disk into an image, the good
// sectors first, with a ddrescue-format map that is saved every few
// seconds and at every stop, and read again to resume.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>

#include "platform/console/console.h"
#include "app/rescue_options.h"

namespace torvek {

// Exit statuses beyond 0 (the phases ran to their end), 1 (a failure or a
// refusal) and 2 (bad usage): 128 plus the signal that stopped it, and
// that of SIGINT when Esc or Q stopped it on the screen.
inline constexpr int rescue_exit_signal_base = 128;

// Makes the full-screen console, or returns null where the rescue is to
// show one line instead.
using ConsoleMaker = std::function<std::unique_ptr<Console>()>;

// The terminal's width where the progress line is drawn, at each redraw;
// 0 where it cannot be told.
using ColumnsOf = std::function<std::size_t()>;

// Runs the rescue and returns the exit status. The summary goes to `out`,
// refusals and failures to `err`, the progress line to `progress` unless
// it is null or the screen is in use, kept within `columns`.
int run_rescue_command(const RescueOptions& options, const ConsoleMaker& make_console, std::ostream& out,
                       std::ostream& err, std::ostream* progress, const ColumnsOf& columns = {});

}  // namespace torvek
