/*
 * Models the output of a read: sectors of one repeated byte or with the unread fill are dropped
 * whole, the others are filtered byte by byte, then joined in order and cut into files by sector
 * count.
 */
#include "tests/app/program_script.h"

#include "tests/app/fake_disks.h"

namespace torvek::testing {

namespace {

bool kept(const std::string& sector) {
  // This fill ends in a zero byte, so the test for one repeated byte below would keep it; it needs
  // its own comparison.
  const std::string unread = std::string(511, ' ') + '\0';
  if (sector == unread) return false;
  return sector.find_first_not_of(sector[0]) != std::string::npos;
}

std::string kept_bytes(std::string sector, bool translate) {
  std::string out;
  for (char ch : sector) {
    unsigned char b = static_cast<unsigned char>(ch);
    // Masked before the comparison with 26, so 0x9A is dropped too when translating.
    if (translate) b &= 0x7F;
    if (b != 26) out += static_cast<char>(b);
  }
  return out;
}

}  // namespace

std::vector<std::string> kept_pieces(const std::vector<std::string>& sectors, bool translate) {
  std::vector<std::string> pieces;
  for (const std::string& sector : sectors)
    if (kept(sector)) pieces.push_back(kept_bytes(sector, translate));
  return pieces;
}

std::vector<std::string> expected_output(const std::vector<std::string>& sectors, bool translate,
                                         int max_kilobytes) {
  const std::size_t quota = static_cast<std::size_t>(max_kilobytes) * 2;
  std::vector<std::string> files(1);
  std::size_t in_file = 0;
  for (const std::string& piece : kept_pieces(sectors, translate)) {
    files.back() += piece;
    // The next file opens as soon as one is full: with max_kilobytes 1, two kept sectors leave two
    // files, the second empty.
    if (++in_file == quota) {
      files.emplace_back();
      in_file = 0;
    }
  }
  return files;
}

std::vector<std::string> fake_sectors(unsigned last) {
  std::vector<std::string> out;
  for (unsigned n = 0; n <= last; ++n) out.push_back(fake_sector(n));
  return out;
}

std::string output_path(char target, int file_number) {
  return std::string(1, target) + ":\\TORVEK" + std::to_string(file_number) + ".DAT";
}

}  // namespace torvek::testing
