#include "app/rescue_order.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "app/files_command.h"
#include "app/files_source.h"
#include "files/file_bytes.h"
#include "files/sector_owners.h"
#include "rescue/goal_run.h"
#include "rescue/read_through_rescue.h"

namespace torvek {

namespace {

// A walk can find, once the metadata it read first is scraped, directories
// it could not see before; it is walked again until it reads nothing new,
// a few times at most (each walk of what the copy holds costs only the
// image's reads).
constexpr int most_walks = 4;

// The start of the disk, read first as the plain copy would read it: what
// tells a disk with a partition table or a file system from one without.
constexpr std::uint64_t head_bytes = 64 * 1024;

// The marks the library's kinds leave at the disk's start: the boot
// signature of an MBR and of FAT, exFAT and NTFS boot sectors, ext's and
// HFS+'s superblock magic, an ISO 9660 volume descriptor. Without one the
// walk would only probe the disk in small reads here and there, which
// would cost a disk without a file system its plain order.
bool looks_formatted(int image_fd) {
  char head[0x8006] = {};
  if (::pread(image_fd, head, sizeof head, 0) <= 0) return false;
  const auto at = [&head](std::size_t pos, const char* mark, std::size_t n) {
    return std::memcmp(head + pos, mark, n) == 0;
  };
  return at(510, "\x55\xAA", 2) || at(1080, "\x53\xEF", 2) || at(1024, "H+", 2) || at(1024, "HX", 2) ||
         at(0x8001, "CD001", 5);
}

bool all_finished(const RescueMap& map, const std::vector<Block>& blocks) {
  for (const Block& b : blocks)
    if (first_not_finished(map, b.pos, b.end())) return false;
  return true;
}

constexpr const char* unreadable_note = "the file system's metadata cannot be read; the rescue goes on in plain order";

std::vector<Block> blocks_of(const std::vector<ByteRange>& ranges) {
  std::vector<Block> blocks;
  blocks.reserve(ranges.size());
  for (const ByteRange& r : ranges) blocks.push_back({r.begin, r.size()});
  return merged_blocks(std::move(blocks));
}

std::vector<Block> whole(const RescueSettings& s) {
  return s.parts ? *s.parts : std::vector<Block>{{s.domain.begin, s.domain.end - s.domain.begin}};
}

void mark_finished(RescueMap& map) {
  map.phase = RescuePhase::finished;
  map.pass = 1;
}

}  // namespace

const char* goal_name(GoalKind kind) {
  switch (kind) {
    case GoalKind::file_system: return "file system";
    case GoalKind::used_space: return "used space";
    case GoalKind::deleted_files: return "deleted files";
    case GoalKind::whole_disk: return "whole disk";
  }
  return "";
}

std::vector<OrderedGoal> goals_after_walk(const DiskFiles& disk, const std::vector<Block>& metadata,
                                          const std::vector<Block>& within) {
  std::vector<ByteRange> in_use;
  for (const FileSystemFound& fs : disk.file_systems) in_use.insert(in_use.end(), fs.allocated.begin(), fs.allocated.end());
  const std::vector<ByteRange> live = disk_bytes_of(disk, [](const FoundFile& f) { return f.state == FileState::live; });
  in_use.insert(in_use.end(), live.begin(), live.end());
  const std::vector<Block> used = blocks_of(in_use);
  const std::vector<Block> deleted =
      blocks_of(disk_bytes_of(disk, [](const FoundFile& f) { return f.state == FileState::deleted; }));
  std::vector<OrderedGoal> goals;
  std::vector<Block> taken = metadata;
  const auto add = [&](GoalKind kind, const std::vector<Block>& wanted) {
    OrderedGoal goal{kind, blocks_without(blocks_within(wanted, within), taken)};
    std::vector<Block> all = taken;
    all.insert(all.end(), goal.parts.begin(), goal.parts.end());
    taken = merged_blocks(std::move(all));
    goals.push_back(std::move(goal));
  };
  add(GoalKind::used_space, used);
  // A deleted file's sectors that the space in use took are another's now:
  // only those still free hold what it was.
  add(GoalKind::deleted_files, deleted);
  add(GoalKind::whole_disk, within);
  return goals;
}

void run_ordered_rescue(RescueReader& reader, int image_fd, std::uint64_t size_bytes, const OrderSettings& settings,
                        OrderedRescue& out) {
  const RescueSettings& s = settings.rescue;
  const std::vector<Block> within = whole(s);
  ReadThroughRescue through(reader, image_fd, size_bytes, within);
  const Block head{0, std::min(head_bytes, size_bytes)};
  through.take(head);
  if (through.gone()) throw SourceGone{*through.gone()};
  if (through.stopped()) {
    out.end = PhaseEnd::stopped;
    return;
  }
  if (!looks_formatted(image_fd)) {
    if (!all_finished(reader.map(), blocks_within({head}, within))) out.note = unreadable_note;
    out.end = run_rescue(reader, s);
    return;
  }
  DiskFiles disk;
  std::vector<Block> metadata;
  for (int walk = 0; walk < most_walks; ++walk) {
    // Without the orphans, whose search on FAT would read the whole disk
    // here: they are found in the walk of the copy that names the damage.
    disk = walk_disk_files(through, {.allocation = true, .orphans = false});
    if (through.gone()) throw SourceGone{*through.gone()};
    if (through.stopped()) {
      out.end = PhaseEnd::stopped;
      return;
    }
    if (!disk.file_systems.empty()) out.disk = disk;
    const std::vector<Block> asked = blocks_within(through.asked(), within);
    const bool read_more = asked != metadata;
    metadata = asked;
    if (!read_more) break;
    if (settings.on_goal) settings.on_goal(GoalKind::file_system, metadata);
    if (run_goal(reader, s, metadata) == PhaseEnd::stopped) {
      out.end = PhaseEnd::stopped;
      return;
    }
  }
  if (disk.file_systems.empty()) {
    // Nothing found: either the disk holds no file system the reader
    // knows, or the sectors that would say so cannot be read.
    if (!all_finished(reader.map(), metadata)) out.note = unreadable_note;
    out.end = run_rescue(reader, s);
    return;
  }
  for (const OrderedGoal& goal : goals_after_walk(disk, metadata, within)) {
    // The whole disk's progress is the whole disk's, not of what is left.
    if (settings.on_goal) settings.on_goal(goal.kind, goal.kind == GoalKind::whole_disk ? within : goal.parts);
    if (run_goal(reader, s, goal.parts) == PhaseEnd::stopped) {
      out.end = PhaseEnd::stopped;
      return;
    }
    if (settings.used_only && goal.kind == GoalKind::used_space) break;
  }
  mark_finished(reader.map());
  out.end = PhaseEnd::done;
}

DiskFiles walk_of_copy(RescueReader& reader, int image_fd, std::uint64_t size_bytes) {
  ReadThroughRescue through(reader, image_fd, size_bytes, {});
  through.read_image_only();
  return walk_disk_files(through);
}

std::vector<std::string> damaged_file_lines(const DiskFiles& disk, const RescueMap& map, std::uint64_t size_bytes) {
  const UnreadableBytes unreadable = [&map, size_bytes](ByteRange range) {
    return unreadable_in(&map, size_bytes, range);
  };
  std::vector<std::string> lines;
  for (const FoundFile& file : disk.files) {
    const std::vector<ByteRange> missing = missing_without_reading(file, unreadable);
    if (!missing.empty()) lines.push_back(file_line(disk, file, missing));
  }
  return lines;
}

}  // namespace torvek
