// Test doubles for the browser: an in-memory disk that logs every read, a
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
#include "tests/support/test_console.h"

namespace torvek::testing {

// Sectors not given content read as 512 zero bytes, like the empty part
// of an image; unreadable ones leave the buffer untouched.
class FakeDisk : public SectorDevice {
 public:
  std::map<std::uint64_t, std::string> content;
  std::set<std::uint64_t> unreadable;
  std::vector<std::uint64_t> reads;
  std::function<void(std::uint64_t)> on_read;  // runs before the read

  // Puts `text` at the start of the sector, the rest zero bytes.
  void put(std::uint64_t sector, const std::string& text) {
    std::string bytes(sector_size, '\0');
    bytes.replace(0, text.size(), text);
    content[sector] = bytes.substr(0, sector_size);
  }

  std::uint64_t sectors() const override { return UINT64_MAX / sector_size; }
  std::size_t block_size() const override { return sector_size; }
  DeviceRead read(std::uint64_t first, std::size_t count, char* out) override {
    DeviceRead r;
    for (std::uint64_t s = first; s < first + count; ++s) {
      if (on_read) on_read(s);
      reads.push_back(s);
      if (unreadable.count(s)) return {r.bytes, EIO};
      auto it = content.find(s);
      const std::string bytes = it == content.end() ? std::string(sector_size, '\0') : it->second;
      bytes.copy(out + r.bytes, sector_size);
      r.bytes += sector_size;
    }
    return r;
  }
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
