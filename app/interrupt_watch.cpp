#include "app/interrupt_watch.h"

namespace torvek {

namespace {

// What a shell reports for a process that SIGHUP or SIGINT ended.
constexpr int status_after_hang_up = 129;
constexpr int status_after_interrupt = 130;

}  // namespace

int InterruptWatch::exit_status() const {
  return signals_.hung_up() ? status_after_hang_up : status_after_interrupt;
}

}  // namespace torvek
