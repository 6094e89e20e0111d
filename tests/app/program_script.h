// Scripts for the setup dialog and the model of what a read must write,
// shared by the program tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_console.h"

namespace torvek::testing {

// Polls a key is held back so that the sector loop of a read (one poll per
// sector) cannot take it: it arrives at the wait after the read.
inline constexpr int after_read = 1'000'000;

// A first pass: read drive `read`, the type of read, the current drive as
// target, the size typed as given, then `menu_scan` on the menu line.
inline void first_pass(TestConsole& c, const std::string& read, bool translate,
                       const std::string& size, int menu_scan) {
  c.type(read);
  if (translate)
    c.key(" ").key("x");
  else
    c.key("x");
  c.enter();
  c.type(size);
  if (size.size() < 3) c.enter();  // three digits fill the field and leave it
  c.ext(menu_scan);
}

// A later pass that keeps every setting.
inline void same_again(TestConsole& c, bool translate, int menu_scan) {
  c.enter().enter();
  if (translate) c.enter();
  c.enter().enter();
  c.ext(menu_scan);
}

// The output files a read of sectors `first` to `last` must leave, from
// the sector bytes alone: kept sectors in order, bit 7 cleared when
// translating, bytes 26 dropped, `max_kilobytes` * 2 sectors per file and
// one more file after the last full one.
std::vector<std::string> expected_output(const std::vector<std::string>& sectors, bool translate,
                                         int max_kilobytes);

// What each kept sector adds to the output, in order: the same model as
// expected_output, before it is cut into files.
std::vector<std::string> kept_pieces(const std::vector<std::string>& sectors, bool translate);

// The bytes of fake_sector(0) to fake_sector(last).
std::vector<std::string> fake_sectors(unsigned last);

// "C:\TORVEK1.DAT" and so on.
std::string output_path(char target, int file_number);

}  // namespace torvek::testing
