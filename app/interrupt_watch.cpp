#include "app/interrupt_watch.h"

#include <signal.h>

#include <csignal>

namespace torvek {

namespace {

volatile std::sig_atomic_t signal_seen = 0;  // the first signal that came, or 0

constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int watched_count = sizeof watched / sizeof watched[0];
struct sigaction previous[watched_count];

extern "C" void note_signal(int number) {
  if (signal_seen == 0) signal_seen = number;
}

void watch(int index) {
  ::sigaction(watched[index], nullptr, &previous[index]);
  if (previous[index].sa_handler == SIG_IGN) return;
  struct sigaction now {};
  now.sa_handler = note_signal;
  sigemptyset(&now.sa_mask);
  now.sa_flags = 0;  // no SA_RESTART: a hung read gives way
  ::sigaction(watched[index], &now, nullptr);
}

}  // namespace

InterruptWatch::InterruptWatch() {
  signal_seen = 0;
  for (int i = 0; i < watched_count; ++i) watch(i);
}

InterruptWatch::~InterruptWatch() {
  for (int i = 0; i < watched_count; ++i) ::sigaction(watched[i], &previous[i], nullptr);
}

bool InterruptWatch::interrupted() const { return signal_seen != 0; }

int InterruptWatch::exit_status() const { return signal_seen == SIGHUP ? 128 + SIGHUP : 128 + SIGINT; }

}  // namespace torvek
