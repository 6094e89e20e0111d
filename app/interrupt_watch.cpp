#include "app/interrupt_watch.h"

#include <signal.h>

#include <csignal>

namespace torvek {

namespace {

volatile std::sig_atomic_t signal_seen = 0;

constexpr int watched[] = {SIGINT, SIGTERM};
struct sigaction previous[2];

extern "C" void note_signal(int) { signal_seen = 1; }

void watch(int index) {
  ::sigaction(watched[index], nullptr, &previous[index]);
  if (previous[index].sa_handler == SIG_IGN) return;
  struct sigaction now {};
  now.sa_handler = note_signal;
  sigemptyset(&now.sa_mask);
  now.sa_flags = SA_RESTART;
  ::sigaction(watched[index], &now, nullptr);
}

}  // namespace

InterruptWatch::InterruptWatch() {
  signal_seen = 0;
  for (int i = 0; i < 2; ++i) watch(i);
}

InterruptWatch::~InterruptWatch() {
  for (int i = 0; i < 2; ++i) ::sigaction(watched[i], &previous[i], nullptr);
}

bool InterruptWatch::interrupted() const { return signal_seen != 0; }

}  // namespace torvek
