// SIGINT, SIGTERM and SIGHUP for a read without a screen: while the watch
// lives they only note that they came, so the read can stop after the
// sector at hand and close its file with what was written. A closed
// terminal or a dropped ssh session (SIGHUP) ends the read as a kill does,
// not by losing the open file's bytes and the map. A signal that was
// ignored when the program started stays ignored.
//
// The handlers do not restart an interrupted system call: a read that
// hangs on a failing disk comes back with EINTR, so the stop is seen at
// once instead of after the read.
#pragma once

#include "platform/base/stop_signals.h"

namespace torvek {

class InterruptWatch {
 public:
  InterruptWatch() = default;  // one at a time; puts the handlers back as they were when it goes

  bool interrupted() const { return signals_.received() != 0; }
  // The exit status after the stop: 129 after SIGHUP, 130 after SIGINT or
  // SIGTERM (as scripts have always seen from torvek dump).
  int exit_status() const;

 private:
  StopSignals signals_;
};

}  // namespace torvek
