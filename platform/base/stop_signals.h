// SIGINT, SIGTERM and SIGHUP while a read without a screen runs (torvek
// dump, torvek rescue): each only notes which one came, so the read stops
// after the sector at hand and keeps what it wrote and its map; the
// handlers do not restart a read, so a read that hangs on a failing disk
// is cut short with EINTR. A signal that was ignored when the program
// started stays ignored.
#pragma once

#include <string>

namespace torvek {

class StopSignals {
 public:
  StopSignals();   // one at a time
  ~StopSignals();  // puts the handlers back as they were
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Takes the signals back from whatever replaced the handlers since (a
  // console that was given up and put its own predecessors back).
  void renew() const;

  // The signal that came first, or 0.
  int received() const;
  // Whether that was SIGHUP: the terminal or the session went away.
  bool hung_up() const;
};

// "SIGINT", "SIGTERM", "SIGHUP": how a stop is named to a person.
std::string signal_name(int sig);

}  // namespace torvek
