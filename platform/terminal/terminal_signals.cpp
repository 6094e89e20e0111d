#include "platform/terminal/terminal_signals.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/base/write_all.h"

namespace torvek::terminal_signals {

namespace {

constexpr std::array end_signals = {SIGINT, SIGTERM, SIGHUP};
// Every other signal whose default action ends the process (the real-time
// signals as well, below): each gives the terminal back first, then ends
// the process as it would have, core dump and status included.
constexpr std::array fatal_signals = {SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT,   SIGTRAP, SIGSYS,
                                      SIGQUIT, SIGUSR1, SIGUSR2,   SIGPIPE, SIGALRM,   SIGXCPU, SIGXFSZ,
                                      SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
// Signals the kernel sends for a faulting instruction: returning runs the
// instruction again, which now meets the previous action.
constexpr std::array fault_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

bool is_fault_signal(int sig) {
  return std::find(fault_signals.begin(), fault_signals.end(), sig) != fault_signals.end();
}

// What the handlers need: the modes from before the start, the bytes that
// undo the screen's settings, the actions replaced. The one piece of
// global state, because a signal handler can reach nothing else.
struct RestoreState {
  termios saved{};
  bool have_saved = false;
  std::array<char, 256> exit_bytes{};
  std::size_t exit_length = 0;
  std::array<struct sigaction, NSIG> previous{};  // by signal number
  std::array<bool, NSIG> replaced{};
  struct sigaction previous_stop {};
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t interrupted = 0;
  volatile sig_atomic_t stop_requested = 0;
  volatile sig_atomic_t resize_requested = 0;
};

RestoreState state;

extern "C" void on_end_signal(int) { state.interrupted = 1; }

extern "C" void on_stop_signal(int) { state.stop_requested = 1; }

extern "C" void on_resize_signal(int) { state.resize_requested = 1; }

// Async-signal-safe throughout: write(2), tcsetattr(3), sigaction(2), raise(3).
extern "C" void on_fatal_signal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (state.armed) {
    state.armed = 0;
    write_all(STDOUT_FILENO, std::string_view(state.exit_bytes.data(), state.exit_length));
    if (state.have_saved) tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
  }
  sigaction(sig, &state.previous[static_cast<std::size_t>(sig)], nullptr);
  errno = saved_errno;
  // A fault comes back by itself when the instruction runs again, now to
  // the previous action; any other signal has to be sent again. It stays
  // blocked until this handler returns, and then ends the process.
  const bool fault = is_fault_signal(sig) && info != nullptr && info->si_code > 0;
  if (!fault) raise(sig);
}

struct sigaction plain_action(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a signal has to cut a sleep or a poll short.
  return sa;
}

// Puts `action` in place for `sig` unless the signal was ignored when the
// program started: whoever started it so (nohup, a shell's trap '') meant
// the program not to hear it.
void replace_action(int sig, const struct sigaction& action) {
  const auto at = static_cast<std::size_t>(sig);
  struct sigaction& previous = state.previous[at];
  state.replaced[at] = false;
  if (sigaction(sig, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  state.replaced[at] = sigaction(sig, &action, nullptr) == 0;
}

}  // namespace

void save_modes() { state.have_saved = tcgetattr(STDIN_FILENO, &state.saved) == 0; }

void restore_modes() {
  if (state.have_saved) tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
}

void install() {
  const struct sigaction end = plain_action(on_end_signal);
  for (const int sig : end_signals) replace_action(sig, end);
  const struct sigaction stop = plain_action(on_stop_signal);
  sigaction(SIGTSTP, &stop, &state.previous_stop);
  // In place before curses starts, curses leaves SIGWINCH to us: the size
  // is taken when the console answers the request, not behind its back.
  replace_action(SIGWINCH, plain_action(on_resize_signal));

  struct sigaction fatal {};
  fatal.sa_sigaction = on_fatal_signal;
  fatal.sa_flags = SA_SIGINFO;
  sigemptyset(&fatal.sa_mask);
  for (const int sig : fatal_signals) replace_action(sig, fatal);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) replace_action(sig, fatal);
}

void uninstall() {
  for (std::size_t sig = 1; sig < state.replaced.size(); ++sig) {
    if (!state.replaced[sig]) continue;
    sigaction(static_cast<int>(sig), &state.previous[sig], nullptr);
    state.replaced[sig] = false;
  }
  sigaction(SIGTSTP, &state.previous_stop, nullptr);
}

void arm(std::string_view exit_bytes) {
  state.armed = 0;
  const std::size_t n = std::min(exit_bytes.size(), state.exit_bytes.size());
  std::memcpy(state.exit_bytes.data(), exit_bytes.data(), n);
  state.exit_length = n;
  state.armed = 1;
}

void disarm() { state.armed = 0; }

bool interrupt_requested() { return state.interrupted != 0; }

void request_interrupt() { state.interrupted = 1; }

void clear_requests() {
  state.interrupted = 0;
  state.stop_requested = 0;
  state.resize_requested = 0;
}

bool take_stop_request() {
  if (!state.stop_requested) return false;
  state.stop_requested = 0;
  return true;
}

bool take_resize_request() {
  if (!state.resize_requested) return false;
  state.resize_requested = 0;
  return true;
}

void stop_process() {
  const struct sigaction dfl = plain_action(SIG_DFL);
  struct sigaction ours {};
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &mask, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  state.stop_requested = 0;
}

}  // namespace torvek::terminal_signals
