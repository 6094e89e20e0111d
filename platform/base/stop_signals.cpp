/*
 * Records the first of the watched signals in a flag that the running work polls. The constructor
 * saves each signal's previous action in arrays shared by the whole file, renew installs the
 * handler again, and the destructor restores from those arrays, so objects must not overlap in
 * time.
 */
#include "platform/base/stop_signals.h"

#include <signal.h>

#include <csignal>

namespace torvek {

namespace {

volatile std::sig_atomic_t first_signal = 0;

// The index of a signal here is also its index in previous and replaced.
constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int watched_count = 3;
struct sigaction previous[watched_count];
bool replaced[watched_count];

extern "C" void note_stop_signal(int sig) {
  if (first_signal == 0) first_signal = sig;
}

struct sigaction noting() {
  struct sigaction now {};
  now.sa_handler = note_stop_signal;
  sigemptyset(&now.sa_mask);
  now.sa_flags = 0;  // no SA_RESTART: a read in progress comes back with EINTR
  return now;
}

}  // namespace

StopSignals::StopSignals() {
  first_signal = 0;
  for (int i = 0; i < watched_count; ++i) {
    replaced[i] = false;
    // Asking first, without setting, saves the old action; an ignored signal keeps replaced false,
    // so renew and the destructor pass over it too.
    if (::sigaction(watched[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN) continue;
    const struct sigaction now = noting();
    replaced[i] = ::sigaction(watched[i], &now, nullptr) == 0;
  }
}

void StopSignals::renew() const {
  const struct sigaction now = noting();
  for (int i = 0; i < watched_count; ++i)
    if (replaced[i]) ::sigaction(watched[i], &now, nullptr);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < watched_count; ++i)
    if (replaced[i]) ::sigaction(watched[i], &previous[i], nullptr);
}

int StopSignals::received() const { return first_signal; }

bool StopSignals::hung_up() const { return first_signal == SIGHUP; }

std::string signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(sig);
  }
}

}  // namespace torvek
