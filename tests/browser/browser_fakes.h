// Test doubles for the browser: the in-memory disk it reads, a
// console that notes the screen and clock whenever it hands out a key, and
// raw-cell helpers for reading the screen model.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/disk/disks.h"
#include "platform/disk/sector_device.h"
#include "tests/support/memory_device.h"
#include "tests/support/test_console.h"

namespace torvek::testing {

// The disk the browser reads: the in-memory device, as many sectors as a
// sector number holds, zero bytes but where a test puts others; a read
// that meets an unreadable sector gives back those before it.
struct BrowsedDisk : MemoryDevice {
  BrowsedDisk() : MemoryDevice(UINT64_MAX / device_sector_bytes) { fail(FailedRead::part_way); }
};

struct TakenKey {
  std::string key;
  double time;
  Screen screen;  // as it stood when the key was handed out
};

class RecordingConsole : public TestConsole {
 public:
  std::vector<TakenKey> taken;
  std::vector<double> sleeps;
  Screen first_sleep_screen;

  std::string poll_key() override {
    std::string k = TestConsole::poll_key();
    if (!k.empty()) taken.push_back({k, time_of_day(), screen()});
    return k;
  }

  void sleep(double seconds) override {
    if (sleeps.empty()) first_sleep_screen = screen();
    sleeps.push_back(seconds);
    TestConsole::sleep(seconds);
  }
};

// The character codes of `length` cells from (row, col).
inline std::string raw_text(const Screen& s, int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length; ++c) out.push_back(static_cast<char>(s.at(row, c).ch));
  return out;
}

// The print form of a whole number, built here rather than by the screen
// code under test: a blank for the sign, the digits, a blank.
inline std::string number_form(long n) {
  return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " ";
}

}  // namespace torvek::testing
