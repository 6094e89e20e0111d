// The console of a read without a screen: nothing is shown, no key is ever
// waiting, and SIGINT or SIGTERM turn into Esc at the next poll, so the
// dump closes its file with what was written and stops as after Esc.
#pragma once

#include <string>

#include "platform/console/console.h"

namespace torvek {

class HeadlessConsole : public Console {
 public:
  // Installs the handlers for SIGINT and SIGTERM (a signal that was
  // ignored when the program started stays ignored); the destructor puts
  // the old ones back. One at a time.
  HeadlessConsole();
  ~HeadlessConsole() override;
  HeadlessConsole(const HeadlessConsole&) = delete;
  HeadlessConsole& operator=(const HeadlessConsole&) = delete;

  std::string poll_key() override;
  double time_of_day() override;
  void sleep(double seconds) override;

  // Whether SIGINT or SIGTERM arrived.
  bool interrupted() const;
};

}  // namespace torvek
