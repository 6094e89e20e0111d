// SIGINT, SIGTERM and SIGHUP while a rescue runs: each only notes which
// one came, so the rescue stops after the read at hand and saves its map;
// the handlers do not restart a read, so a read that hangs is cut short.
// A signal that was ignored when the program started stays ignored.
#pragma once

namespace torvek {

class StopSignals {
 public:
  StopSignals();   // one at a time
  ~StopSignals();  // puts the handlers back as they were
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that came first, or 0.
  int received() const;
};

}  // namespace torvek
