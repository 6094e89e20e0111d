/*
 * Turns raw numbers into short display text, each function on its own with no shared state, in
 * decimal units.
 */
#include "platform/base/figure_texts.h"

#include <cstdio>
#include <iterator>

namespace torvek {

namespace {

constexpr double bytes_per_megabyte = 1e6;

}  // namespace

std::string duration(double seconds) {
  // Adding 0.5 rounds to the nearest second: 59.5 becomes 60 and shows as 1:00.
  const auto total = static_cast<std::uint64_t>(seconds + 0.5);
  const std::uint64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
  char text[48];
  if (h > 0)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(m),
                  static_cast<unsigned long long>(s));
  return text;
}

std::string grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left: 1234567 gets one with 6 left
    // and one with 3. The test on i keeps 123 from becoming ,123.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string rate_text(double bytes_per_second) {
  const double rate = bytes_per_second / bytes_per_megabyte;
  char text[48];
  // A diskette reads at a few hundredths of a megabyte a second.
  std::snprintf(text, sizeof text, rate < 1 ? "%.2f MB/s" : rate < 10 ? "%.1f MB/s" : "%.0f MB/s", rate);
  return text;
}

std::string size_text(std::uint64_t bytes) {
  constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double amount = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  // From 999.5 up, "%.0f" would print 1000, so 999,600 bytes moves on to 1.00 MB.
  while (amount >= 999.5 && unit + 1 < std::size(units)) {
    amount /= 1000;
    ++unit;
  }
  char text[32];
  // The limits are where rounding would add a digit, so three digits show: 9.996 prints as 10.0,
  // not 10.00.
  std::snprintf(text, sizeof text, amount < 9.995 ? "%.2f %s" : amount < 99.95 ? "%.1f %s" : "%.0f %s", amount,
                units[unit]);
  return text;
}

// Rounds down, so 999 of 1000 shows 99%; a total of zero counts as complete.
std::string percent_text(std::uint64_t done, std::uint64_t total) {
  // Done and total can be near 2^64: the product is exact in 128 bits,
  // where a share worked out first would show 53 of 100 as 52%.
  const auto percent = total == 0 ? 100 : static_cast<unsigned>(static_cast<unsigned __int128>(done) * 100 / total);
  char text[8];
  std::snprintf(text, sizeof text, "%3u%%", percent);
  return text;
}

}  // namespace torvek
