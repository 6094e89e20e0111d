#include <algorithm>
#include <optional>

#include "rescue/phases.h"

namespace torvek {

namespace {

constexpr std::uint64_t largest_skip_ever = 1ULL << 30;

// A given limit is raised to the first skip if smaller. Otherwise it is a hundredth of the domain,
// at most 1 GiB: 500 GB would give 5 GB and is cut to 1 GiB. The inner max keeps the upper bound
// from falling below the lower one, which std::clamp does not allow.
std::uint64_t largest_skip(const Domain& domain, const CopySettings& s) {
  if (s.largest_skip != 0) return std::max(s.largest_skip, s.first_skip);
  return std::clamp((domain.end - domain.begin) / 100, s.first_skip, std::max(s.first_skip, largest_skip_ever));
}

// The skip of one pass: how far the next failed or slow read jumps.
struct Skip {
  std::uint64_t now;
  std::uint64_t first;
  std::uint64_t largest;
  bool on;

  // The distance to jump after a read; grows while reads keep failing or
  // crawling.
  std::uint64_t after(bool hard) {
    if (!hard) {
      now = first;
      return 0;
    }
    if (!on) return 0;
    const std::uint64_t jump = now;
    now = std::min(now * 2, largest);
    return jump;
  }
};

std::uint64_t round_down(std::uint64_t n, std::uint64_t unit) { return n / unit * unit; }

// The rate the disk has shown in the copy's fast reads, and the window of
// reads now being measured against it: a window, not one read, so that a
// seek or a moment's hold-up of the host is no slow area, while many small
// quick reads of a weak area are one.
struct Pace {
  double bytes = 0;
  double seconds = 0;
  double window_bytes = 0;
  double window_seconds = 0;
  bool suspect = false;  // the last verdict was slow

  enum class Verdict { fast, slow, open };

  // After a good read: what the window shows, once it is long enough.
  Verdict after(const ReadResult& r, const CopySettings& s) {
    if (bytes < static_cast<double>(s.rate_sample_bytes)) {
      const bool slow = r.seconds > s.slow_read_seconds;
      if (!slow) add(static_cast<double>(r.good), r.seconds);
      return slow ? Verdict::slow : Verdict::fast;
    }
    // A read long enough to be told alone is not hidden among quick ones;
    // right after a slow one, where the copy has jumped to, a read is told
    // alone unless it was too quick to mean anything.
    const double alone = suspect ? s.rate_window_seconds / 20 : s.rate_window_seconds;
    if (r.seconds >= alone) window_bytes = window_seconds = 0;
    window_bytes += static_cast<double>(r.good);
    window_seconds += r.seconds;
    if (window_seconds < alone) return Verdict::open;
    const bool slow = window_bytes * s.slow_factor < window_seconds * bytes / seconds;
    if (!slow) add(window_bytes, window_seconds);
    window_bytes = window_seconds = 0;
    suspect = slow;
    return slow ? Verdict::slow : Verdict::fast;
  }

  void add(double b, double t) {
    bytes += b;
    seconds += t;
  }
};

// The size of the next read: small at first and near damage, so that a
// failed read leaves little to trim; halved in a slow stretch (whose reads
// cost alike whatever their size, near damage); grown where the disk keeps
// reading well, twice as large for four times the calm; and doubled too
// while reads without skips keep failing in one bad area, which is crossed
// so in few reads. The growth weighs the trim a failed read of this size
// would cost (a read for each of its sectors) against the reads it saves
// over the stretch the disk has shown to be calm.
struct ReadSize {
  std::uint64_t now;
  std::uint64_t calm = 0;  // good bytes since the last failed or slow read

  void after(const ReadResult& r, bool slow, bool same_damage, const CopySettings& s, std::uint64_t unit) {
    const std::uint64_t damaged = std::max(unit, std::min(s.damaged_cluster, s.cluster));
    if (r.failed()) {
      now = same_damage ? std::min(s.cluster, now * 2) : damaged;
      calm = 0;
    } else if (slow) {
      now = std::max(damaged, now / 2);
      calm = 0;
    } else {
      calm += r.good;
      std::uint64_t grown = damaged;
      for (std::uint64_t needed = s.calm_bytes * 4; calm >= needed && grown < s.cluster; needed *= 4) grown *= 2;
      now = std::max(now, std::min(grown, s.cluster));
    }
  }
};

// Whether [lo, hi) holds only failed bytes.
bool only_failed(const RescueMap& map, std::uint64_t lo, std::uint64_t hi) {
  return lo >= hi || (!next_of(map, BlockStatus::finished, lo, hi) && !next_of(map, BlockStatus::non_tried, lo, hi));
}

// The read at the start of `left`: `size` bytes, ending on a unit boundary.
Block forward_read(const RescueReader& reader, Block left, std::uint64_t size) {
  std::uint64_t end = std::min(left.end(), left.pos + size);
  if (end < left.end() && round_down(end, reader.unit()) > left.pos) end = round_down(end, reader.unit());
  return {left.pos, end - left.pos};
}

// The read at the end of `left`: `size` bytes, starting on a unit boundary.
Block backward_read(const RescueReader& reader, Block left, std::uint64_t size) {
  std::uint64_t pos = left.end() - std::min(left.size, size);
  const std::uint64_t up = (pos + reader.unit() - 1) / reader.unit() * reader.unit();
  if (pos > left.pos && up < left.end()) pos = up;
  return {pos, left.end() - pos};
}

// One pass's reads: each read's result feeds the pace, the read size and
// the skip, and a failure beside an older one is cut from it.
struct Pass {
  RescueReader& reader;
  const CopySettings& s;
  Pace& pace;
  Skip skip;
  ReadSize size;
  std::optional<Block> last_failed{};  // the failed part of the last read, when it failed

  Pass(RescueReader& r, const CopySettings& settings, Pace& p, Skip k)
      : reader(r), s(settings), pace(p), skip(k), size{std::max(r.unit(), std::min(settings.damaged_cluster, settings.cluster))} {}

  std::uint64_t next_size() const { return std::min(size.now, reader.largest_read()); }

  // Reads `block`; the distance to jump on, or nullopt when stopped.
  std::optional<std::uint64_t> read(Block block) {
    const ReadResult result = reader.read(block, BlockStatus::non_trimmed);
    if (result.stopped()) return std::nullopt;
    const Pace::Verdict verdict = result.failed() ? Pace::Verdict::fast : pace.after(result, s);
    const bool slow = verdict == Pace::Verdict::slow;
    std::optional<Block> failed;
    if (result.failed()) failed = Block{block.pos + result.good, block.size - result.good};
    // The last read failed too, and only failed bytes lie between the two:
    // one bad area, not two.
    const bool same_damage = failed && last_failed && joined(*last_failed, *failed);
    size.after(result, slow, same_damage && !skip.on, s, reader.unit());
    if (failed && !same_damage) mark_cuts(*failed);
    last_failed = failed;
    // A read in a window not yet told leaves the skip as it is.
    if (!result.failed() && verdict == Pace::Verdict::open) return 0;
    return skip.after(result.failed() || slow);
  }

  bool joined(Block a, Block b) const {
    const RescueMap& map = reader.map();
    return a.end() <= b.pos ? only_failed(map, a.end(), b.pos) : only_failed(map, b.end(), a.pos);
  }

  // A failed stretch that meets one left by an earlier failure is another
  // failure: the trim keeps them apart.
  void mark_cuts(Block failed) {
    const RescueMap& map = reader.map();
    if (failed.pos > 0 && status_at(map, failed.pos - 1) == BlockStatus::non_trimmed)
      reader.failure_cuts().insert(failed.pos);
    if (failed.end() < map_size(map) && status_at(map, failed.end()) == BlockStatus::non_trimmed)
      reader.failure_cuts().insert(failed.end());
  }
};

PhaseEnd forward_pass(RescueReader& reader, const Domain& domain, const CopySettings& s, Pace& pace, Skip skip,
                      std::uint64_t from) {
  RescueMap& map = reader.map();
  Pass pass(reader, s, pace, skip);
  std::uint64_t pos = std::clamp(from, domain.begin, domain.end);
  while (const std::optional<Block> left = next_of(map, BlockStatus::non_tried, pos, domain.end)) {
    if (!reader.go_on()) return PhaseEnd::stopped;
    const Block block = forward_read(reader, *left, pass.next_size());
    map.current_pos = block.pos;
    const std::optional<std::uint64_t> jump = pass.read(block);
    if (!jump) return PhaseEnd::stopped;
    pos = std::min(domain.end, round_down(block.end() + *jump, reader.unit()));
    pos = std::max(pos, block.end());
  }
  return PhaseEnd::done;
}

PhaseEnd backward_pass(RescueReader& reader, const Domain& domain, const CopySettings& s, Pace& pace, Skip skip,
                       std::uint64_t from) {
  RescueMap& map = reader.map();
  Pass pass(reader, s, pace, skip);
  std::uint64_t pos = std::clamp(from, domain.begin, domain.end);
  while (const std::optional<Block> left = previous_of(map, BlockStatus::non_tried, pos, domain.begin)) {
    if (!reader.go_on()) return PhaseEnd::stopped;
    const Block block = backward_read(reader, *left, pass.next_size());
    map.current_pos = block.end();
    const std::optional<std::uint64_t> got = pass.read(block);
    if (!got) return PhaseEnd::stopped;
    const std::uint64_t jump = std::min(*got, block.pos - domain.begin);
    pos = std::min(block.pos, (block.pos - jump + reader.unit() - 1) / reader.unit() * reader.unit());
  }
  return PhaseEnd::done;
}

}  // namespace

PhaseEnd copy_phase(RescueReader& reader, const Domain& domain, const CopySettings& s) {
  RescueMap& map = reader.map();
  const bool resuming = map.phase == RescuePhase::copying;
  const int first_pass = resuming ? std::clamp(map.pass, 1, 3) : 1;
  const std::uint64_t largest = largest_skip(domain, s);
  Pace pace;
  for (int pass = first_pass; pass <= 3; ++pass) {
    const bool resumed = resuming && pass == first_pass;
    map.phase = RescuePhase::copying;
    map.pass = pass;
    const Skip skip{s.first_skip, s.first_skip, largest, pass < 3};
    const PhaseEnd end = pass == 2 ? backward_pass(reader, domain, s, pace, skip, resumed ? map.current_pos : domain.end)
                                   : forward_pass(reader, domain, s, pace, skip, resumed ? map.current_pos : domain.begin);
    if (end == PhaseEnd::stopped) return end;
  }
  // A resumed last pass began at the map's position; whatever a hand or an
  // older run left before it is swept now.
  if (!resuming || !next_of(map, BlockStatus::non_tried, domain.begin, domain.end)) return PhaseEnd::done;
  return forward_pass(reader, domain, s, pace, Skip{s.first_skip, s.first_skip, largest, false}, domain.begin);
}

}  // namespace torvek
