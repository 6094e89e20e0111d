/*
 * Copies the untried blocks of the domain in up to three passes: forwards, backwards, then
 * forwards again. The first two jump ahead after a failed or slow read, so that easy data comes in
 * before time goes into bad areas; the third jumps nowhere and takes what they left. The map is
 * the shared state: each step asks it for the next untried block, and its phase, pass and position
 * let a stopped run carry on in the same pass.
 */
#include <algorithm>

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

  // The distance to jump after `result`; grows while reads keep failing.
  std::uint64_t after(const ReadResult& result, double slow_seconds) {
    const bool hard = result.failed() || result.seconds > slow_seconds;
    if (!hard) {
      now = first;
      return 0;
    }
    if (!on) return 0;
    // With a first skip of 64 KiB, hard reads in a row jump 64, 128, then 256 KiB up to the limit;
    // one good, fast read starts over at 64.
    const std::uint64_t jump = now;
    now = std::min(now * 2, largest);
    return jump;
  }
};

std::uint64_t round_down(std::uint64_t n, std::uint64_t unit) { return n / unit * unit; }

// The read at the start of `left`: a cluster, ending on a unit boundary.
Block forward_read(const RescueReader& reader, Block left, std::uint64_t cluster) {
  std::uint64_t end = std::min(left.end(), left.pos + cluster);
  // Rounding is left out when it would empty the read. With 4096-byte units and a 64 KiB cluster,
  // a block at 1000 is read up to 65536, so the next read starts aligned.
  if (end < left.end() && round_down(end, reader.unit()) > left.pos) end = round_down(end, reader.unit());
  return {left.pos, end - left.pos};
}

// The read at the end of `left`: a cluster, starting on a unit boundary.
Block backward_read(const RescueReader& reader, Block left, std::uint64_t cluster) {
  std::uint64_t pos = left.end() - std::min(left.size, cluster);
  const std::uint64_t up = (pos + reader.unit() - 1) / reader.unit() * reader.unit();
  if (pos > left.pos && up < left.end()) pos = up;
  return {pos, left.end() - pos};
}

PhaseEnd forward_pass(RescueReader& reader, const Domain& domain, const CopySettings& s, Skip skip,
                      std::uint64_t from) {
  RescueMap& map = reader.map();
  std::uint64_t pos = std::clamp(from, domain.begin, domain.end);
  while (const std::optional<Block> left = next_of(map, BlockStatus::non_tried, pos, domain.end)) {
    if (!reader.go_on()) return PhaseEnd::stopped;
    const Block block = forward_read(reader, *left, std::min(s.cluster, reader.largest_read()));
    // Set before the read, so a stop during it resumes at this block.
    map.current_pos = block.pos;
    const ReadResult result = reader.read(block, BlockStatus::non_trimmed);
    if (result.stopped()) return PhaseEnd::stopped;
    const std::uint64_t jump = skip.after(result, s.slow_read_seconds);
    pos = std::min(domain.end, round_down(block.end() + jump, reader.unit()));
    // Rounding down can land inside the block just read; the pass must not go back.
    pos = std::max(pos, block.end());
  }
  return PhaseEnd::done;
}

PhaseEnd backward_pass(RescueReader& reader, const Domain& domain, const CopySettings& s, Skip skip,
                       std::uint64_t from) {
  RescueMap& map = reader.map();
  std::uint64_t pos = std::clamp(from, domain.begin, domain.end);
  while (const std::optional<Block> left = previous_of(map, BlockStatus::non_tried, pos, domain.begin)) {
    if (!reader.go_on()) return PhaseEnd::stopped;
    const Block block = backward_read(reader, *left, std::min(s.cluster, reader.largest_read()));
    map.current_pos = block.end();
    const ReadResult result = reader.read(block, BlockStatus::non_trimmed);
    if (result.stopped()) return PhaseEnd::stopped;
    // Capped at the distance to the domain's start, or the unsigned subtraction below would wrap.
    const std::uint64_t jump = std::min(skip.after(result, s.slow_read_seconds), block.pos - domain.begin);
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
  for (int pass = first_pass; pass <= 3; ++pass) {
    const bool resumed = resuming && pass == first_pass;
    map.phase = RescuePhase::copying;
    map.pass = pass;
    const Skip skip{s.first_skip, s.first_skip, largest, pass < 3};
    const PhaseEnd end = pass == 2 ? backward_pass(reader, domain, s, skip, resumed ? map.current_pos : domain.end)
                                   : forward_pass(reader, domain, s, skip, resumed ? map.current_pos : domain.begin);
    if (end == PhaseEnd::stopped) return end;
  }
  // A resumed last pass began at the map's position; whatever a hand or an
  // older run left before it is swept now.
  if (!resuming || !next_of(map, BlockStatus::non_tried, domain.begin, domain.end)) return PhaseEnd::done;
  return forward_pass(reader, domain, s, Skip{s.first_skip, s.first_skip, largest, false}, domain.begin);
}

}  // namespace torvek
