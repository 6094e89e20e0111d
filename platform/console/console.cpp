/*
 * Builds the program's waits from the console's poll, clock and sleep.
 */
#include "platform/console/console.h"

#include <algorithm>

namespace torvek {

std::string wait_for_key(Console& console) {
  for (;;) {
    std::string k = console.poll_key();
    if (!k.empty()) return k;
  }
}

void pause_seconds(Console& console, double seconds) {
  const double start = console.time_of_day();
  for (;;) {
    double elapsed = console.time_of_day() - start;
    // From 86399 to 1 the difference is -86398, which becomes 2 seconds.
    if (elapsed < 0) elapsed += seconds_per_day;  // the clock passed midnight
    if (elapsed >= seconds) return;
    // The last nap is cut to the time that remains.
    console.sleep(std::min(0.05, seconds - elapsed));
  }
}

}  // namespace torvek
