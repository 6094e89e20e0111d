// SIGINT and SIGTERM for a read without a screen: while the watch lives
// they only note that they came, so the read can stop after the sector at
// hand and close its file with what was written. A signal that was ignored
// when the program started stays ignored.
#pragma once

namespace torvek {

class InterruptWatch {
 public:
  InterruptWatch();  // one at a time
  ~InterruptWatch();  // puts the handlers back as they were
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  bool interrupted() const;
};

}  // namespace torvek
