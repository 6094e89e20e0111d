// The signal side of the terminal console: Ctrl-C, SIGTERM and SIGHUP
// become a request to end, SIGTSTP a request to stop, SIGWINCH a request
// to take the terminal's new size, and every other
// signal that ends a process (a crash, SIGQUIT, SIGPIPE, SIGUSR1, ...)
// gives the terminal back before the program dies of it. A signal ignored
// when the program started stays ignored. No curses here: the console
// hands over the bytes that undo its screen settings.
#pragma once

#include <cstddef>
#include <string_view>

namespace torvek::terminal_signals {

// Keeps the modes of the terminal on standard input as they are now.
void save_modes();
void restore_modes();

// Installs the handlers, keeping the ones they replace; uninstall puts
// those back.
void install();
void uninstall();

// While armed, a signal that ends the program writes `exit_bytes` to
// standard output and puts the saved modes back, then the program dies of
// it as it would have.
void arm(std::string_view exit_bytes);
void disarm();

bool interrupt_requested();
void request_interrupt();
void clear_requests();

// Takes a pending stop request; true when there was one.
bool take_stop_request();

// Takes a pending resize request; true when there was one.
bool take_resize_request();

// Stops the process with SIGTSTP's own action, as a job-control shell
// expects, and returns once it is continued.
void stop_process();

}  // namespace torvek::terminal_signals
