// Writes the sample floppy image the README's run command starts torvek on:
// a 1.44 MB FAT12 disk with a few documents whose allocation tables and
// root directory were wiped, so that only a read below the file system
// finds them again. The boot sector is left intact, so the disk still
// tells its size.
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tests/fixtures/floppy_image.h"

namespace {

using torvek::fixtures::Damage;
using torvek::fixtures::FixtureFile;
using torvek::fixtures::FloppySize;

constexpr char dos_end_of_file = 26;

std::string dos_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A letter as a DOS editor saved it: CR LF line ends and a closing byte 26.
std::string letter() {
  return dos_lines({
             "                                        Harbour Road 12",
             "                                        Ostend, 14 March 1989",
             "",
             "Dear Margaret,",
             "",
             "Thank you for the parcel of seeds, they arrived in good order and",
             "the tomatoes are already showing their first leaves on the kitchen",
             "window. The weather here has been grey for most of the month, but",
             "the boats went out again on Tuesday and the market was full.",
             "",
             "I have finally typed up the minutes of the club meeting and put",
             "them on the same diskette as this letter, together with the new",
             "price list. If the diskette gives you trouble again, do not throw",
             "it away: Peter says the text is usually still there even when the",
             "directory is gone.",
             "",
             "With love from all of us,",
             "",
             "Johanna",
         }) +
         dos_end_of_file;
}

std::string minutes() {
  return dos_lines({
      "MINUTES OF THE SPRING MEETING OF THE HARBOUR GARDEN CLUB",
      "==========================================================",
      "",
      "Present: 14 members. Apologies: 3.",
      "",
      "1. The treasurer reported a balance of 412 guilders after the",
      "   purchase of the new greenhouse panes.",
      "2. The seed exchange will be held on the first Saturday of April",
      "   in the church hall. Members bring their own labelled envelopes.",
      "3. The allotment on the north side will be divided into four plots",
      "   for new members; the waiting list stands at six names.",
      "4. Any other business: the water tap near the gate leaks again.",
      "   Mr. de Vries offered to repair it before the frost is over.",
      "",
      "The meeting closed at half past nine.",
  });
}

// Word processors of the time marked the last letter of every word by
// setting its bit 7; "Read & Translate" clears it again.
std::string with_word_ends_marked(const std::string& plain) {
  std::string out = plain;
  auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool ends_word = is_letter(out[i]) && (i + 1 == out.size() || !is_letter(out[i + 1]));
    if (ends_word) out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) | 0x80);
  }
  return out;
}

std::string report() {
  return with_word_ends_marked(dos_lines({
      "Annual report of the harbour master, draft three.",
      "",
      "This year the harbour received two hundred and eleven fishing",
      "vessels, thirty cargo ships and a great many pleasure boats. The",
      "dredging of the inner basin was completed in September, and the",
      "new lights on the east pier were lit for the first time in",
      "November. Repairs to the old lock gates are planned for spring,",
      "when the water is low and the traffic is light.",
  }));
}

// A small binary file: a price table as a program stored it, numbers in
// little-endian words, with bytes of every value mixed in.
std::string price_table() {
  std::string out;
  std::uint32_t state = 0x1989u;
  for (int i = 0; i < 1400; ++i) {
    state = state * 1103515245u + 12345u;
    out += static_cast<char>((state >> 16) & 0xFF);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_sample OUTPUT.img\n";
    return 2;
  }
  try {
    const std::vector<FixtureFile> files{
        {"LETTER.TXT", letter()},
        {"MINUTES.TXT", minutes()},
        {"REPORT.DOC", report()},
        {"PRICES.DAT", price_table()},
    };
    std::string image = torvek::fixtures::build_floppy(FloppySize::mb1_44, files, Damage::fats_zeroed);
    torvek::fixtures::apply_damage(image, FloppySize::mb1_44, Damage::root_directory_zeroed);
    torvek::fixtures::write_file(argv[1], image);
  } catch (const std::exception& e) {
    std::cerr << "make_sample: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
