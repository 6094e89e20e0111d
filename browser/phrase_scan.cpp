#include "browser/phrase_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace torvek {

namespace {

bool is_upper_letter(unsigned char b) { return static_cast<unsigned char>(b - 'A') < 26; }

// How often a byte, either case of a letter, stands on a disk of
// documents, in hundredths of a per cent of English text for the letters
// and the blank; the rest guessed from disks, where NUL and 255 fill
// free space and binary data holds every byte. Only the order counts.
constexpr std::array<std::uint16_t, 256> byte_commonness() {
  std::array<std::uint16_t, 256> n{};
  for (int b = 0; b < 256; ++b) n[b] = 20;  // controls and bytes from 128 up: binary data's
  for (int b = 33; b < 127; ++b) n[b] = 50;  // punctuation
  for (int b = '0'; b <= '9'; ++b) n[b] = 150;
  const char* const letters = "ETAOINSHRDLCUMWFGYPBVKJXQZ";
  const std::uint16_t per_letter[] = {1270, 906, 817, 751, 697, 675, 633, 609, 599, 425, 403, 278, 276,
                                      241,  236, 223, 202, 197, 193, 129, 98,  77,  15,  15,  10,  7};
  for (int i = 0; i < 26; ++i) n[static_cast<unsigned char>(letters[i])] = per_letter[i];
  n[' '] = 1800;
  n['\n'] = n['\r'] = 200;
  n['.'] = n[','] = 100;
  n[0] = n[255] = 5000;
  return n;
}

constexpr std::array<std::uint16_t, 256> commonness = byte_commonness();

// Sixteen bytes at a time, in the vector registers every target has; the
// compiler spells each operation as its own instructions.
using Lanes = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t lanes = 16;
// A block of four: a branch per block, since nearly every block of a disk
// holds no start.
constexpr std::size_t block = 4 * lanes;

Lanes load(const unsigned char* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

Lanes splat(unsigned char b) { return Lanes{} + b; }

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t high_bits = 0x8080808080808080;

// Eight bytes folded at once, as the fold table folds each: a to z
// upper-cased, the rest as they are. Each byte is worked apart from the
// others: no carry or borrow crosses into the next.
std::uint64_t folded_word(std::uint64_t w) {
  const std::uint64_t low7 = w & ~high_bits;
  const std::uint64_t from_a = (low7 + ones * (0x80 - 'a')) & high_bits;
  const std::uint64_t past_z = (low7 + ones * (0x80 - 'z' - 1)) & high_bits;
  const std::uint64_t lower = from_a & ~past_z & ~w;
  return w - (lower >> 2);  // bit 7 down to bit 5, the case bit
}

std::uint64_t word_at(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

bool any_set(Lanes v) {
  std::uint64_t w[2];
  std::memcpy(w, &v, sizeof w);
  return (w[0] | w[1]) != 0;
}

}  // namespace

PhraseScan::PhraseScan(std::string_view phrase) : phrase_(phrase) {
  upper_case_letters(phrase_);
  for (std::size_t c = 0; c < fold_.size(); ++c)
    fold_[c] = static_cast<unsigned char>(upper_case_letter(static_cast<char>(c)));
  if (phrase_.empty()) return;
  auto probe_at = [&](std::size_t i) {
    const auto b = static_cast<unsigned char>(phrase_[i]);
    const unsigned char case_bit = is_upper_letter(b) ? 0x20 : 0;
    return Probe{.at = i, .folded = static_cast<unsigned char>(b | case_bit), .case_bit = case_bit};
  };
  auto rarer = [&](std::size_t a, std::size_t b) {
    return commonness[static_cast<unsigned char>(phrase_[a])] < commonness[static_cast<unsigned char>(phrase_[b])];
  };
  std::size_t rare = 0;
  for (std::size_t i = 1; i < phrase_.size(); ++i)
    if (rarer(i, rare)) rare = i;
  // The next rarest of another byte where there is one: a second place of
  // the same byte finds the same near-matches.
  std::size_t other = rare == 0 ? phrase_.size() - 1 : 0;
  for (std::size_t i = 0; i < phrase_.size(); ++i) {
    if (i == rare) continue;
    const bool differs = phrase_[i] != phrase_[rare], other_differs = phrase_[other] != phrase_[rare];
    if ((differs && !other_differs) || (differs == other_differs && rarer(i, other))) other = i;
  }
  rare_ = probe_at(rare);
  other_ = probe_at(other);
}

// Eight bytes at a time where the phrase has eight, the last word
// overlapping the one before it, so that text built to pass the first test
// at every start costs little more.
bool PhraseScan::matches_at(const unsigned char* place) const {
  const std::size_t n = phrase_.size();
  const auto* const phrase = reinterpret_cast<const unsigned char*>(phrase_.data());
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i)
      if (fold_[place[i]] != phrase[i]) return false;
    return true;
  }
  for (std::size_t i = 0; i + 8 < n; i += 8)
    if (folded_word(word_at(place + i)) != word_at(phrase + i)) return false;
  return folded_word(word_at(place + n - 8)) == word_at(phrase + n - 8);
}

// The search reads every byte of the disk through here, so the sector is
// neither copied nor folded: each start's two probe bytes are tested
// sixteen starts at a time, straight from the sector (a start is only
// tested where the whole phrase fits after it), and only the rare starts
// that pass both are compared in full, through the fold table. The probes
// are the phrase's two rarest bytes, so text full of its first word or of
// its commonest letters passes few starts.
bool PhraseScan::found_in(std::string_view sector) const {
  const std::size_t n = phrase_.size();
  if (n == 0) return true;
  if (n > sector_size || sector.size() < sector_size) return false;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(sector.data());
  const std::size_t places = sector_size - n + 1;
  // Locals, which the compiler keeps in registers across the loop.
  const unsigned char* const rare = bytes + rare_.at;
  const unsigned char* const other = bytes + other_.at;
  const Lanes rare_bit = splat(rare_.case_bit), rare_folded = splat(rare_.folded);
  const Lanes other_bit = splat(other_.case_bit), other_folded = splat(other_.folded);
  auto starts_in = [&](std::size_t from) {
    return reinterpret_cast<Lanes>((load(rare + from) | rare_bit) == rare_folded) &
           reinterpret_cast<Lanes>((load(other + from) | other_bit) == other_folded);
  };
  // The starts a set lane marks, in order.
  auto verify = [&](std::size_t from, Lanes marks) {
    std::uint64_t m[2];
    std::memcpy(m, &marks, sizeof m);
    for (std::size_t half = 0; half < 2; ++half)
      for (std::uint64_t w = m[half] & high_bits; w != 0; w &= w - 1) {
        const std::size_t in_word = static_cast<std::size_t>(std::countr_zero(w)) / 8;
        const std::size_t lane = half * 8 + (std::endian::native == std::endian::little ? in_word : 7 - in_word);
        if (matches_at(bytes + from + lane)) return true;
      }
    return false;
  };
  std::size_t from = 0;
  for (; from + block <= places; from += block) {
    const Lanes a = starts_in(from), b = starts_in(from + lanes), c = starts_in(from + 2 * lanes),
                d = starts_in(from + 3 * lanes);
    if (!any_set(a | b | c | d)) continue;
    if (verify(from, a) || verify(from + lanes, b) || verify(from + 2 * lanes, c) || verify(from + 3 * lanes, d))
      return true;
  }
  for (; from + lanes <= places; from += lanes) {
    const Lanes a = starts_in(from);
    if (any_set(a) && verify(from, a)) return true;
  }
  for (; from < places; ++from)
    if (probes_hold(bytes + from) && matches_at(bytes + from)) return true;
  return false;
}

}  // namespace torvek
