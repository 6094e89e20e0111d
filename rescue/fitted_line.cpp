#include "rescue/fitted_line.h"

#include <algorithm>
#include <numeric>

namespace torvek {

namespace {

constexpr std::size_t separator_size = 2;

struct Choice {
  std::size_t field;
  std::size_t form = 0;
};

std::size_t length_of(const std::vector<LineField>& fields, const std::vector<Choice>& kept) {
  std::size_t n = 0;
  for (const Choice& c : kept) n += fields[c.field].forms[c.form].size();
  return kept.empty() ? 0 : n + separator_size * (kept.size() - 1);
}

// Shortens the kept fields, lowest rank first, until they fit.
bool shorten_to_fit(const std::vector<LineField>& fields, std::vector<Choice>& kept,
                    const std::vector<std::size_t>& by_rank, std::size_t width) {
  while (length_of(fields, kept) > width) {
    Choice* next = nullptr;
    for (std::size_t f : by_rank) {
      const auto it = std::find_if(kept.begin(), kept.end(), [f](const Choice& c) { return c.field == f; });
      if (it != kept.end() && it->form + 1 < fields[f].forms.size()) {
        next = &*it;
        break;
      }
    }
    if (!next) return false;
    ++next->form;
  }
  return true;
}

}  // namespace

std::string fitted_line(const std::vector<LineField>& fields, std::size_t width) {
  std::vector<std::size_t> by_rank(fields.size());
  std::iota(by_rank.begin(), by_rank.end(), 0);
  std::stable_sort(by_rank.begin(), by_rank.end(),
                   [&fields](std::size_t a, std::size_t b) { return fields[a].rank < fields[b].rank; });
  std::vector<bool> dropped(fields.size(), false);
  for (;;) {
    std::vector<Choice> kept;
    for (std::size_t f = 0; f < fields.size(); ++f)
      if (!dropped[f] && !fields[f].forms.empty()) kept.push_back({f});
    // The last field left is cut where even its shortest form is too long.
    if (shorten_to_fit(fields, kept, by_rank, width) || kept.size() <= 1) {
      std::string line;
      for (const Choice& c : kept) {
        if (!line.empty()) line.append(separator_size, ' ');
        line += fields[c.field].forms[c.form];
      }
      return line.substr(0, width);
    }
    // The lowest ranked field still there goes, and the rest start again
    // from their longest forms.
    for (std::size_t f : by_rank)
      if (!dropped[f] && !fields[f].forms.empty()) {
        dropped[f] = true;
        break;
      }
  }
}

}  // namespace torvek
