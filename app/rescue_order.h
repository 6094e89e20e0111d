// The rescue in the order that saves a person's files soonest, where the
// source holds a file system the reader knows: first the sectors its walk
// reads (boot sectors, tables, directories, records), read by the rescue
// itself; then the space in use (its files and structures); then deleted
// files whose sectors nothing has taken since; then the rest of the disk.
// Each goal goes through every phase before the next begins. Every goal is
// found again from the walk of the copy on a resumed rescue, so a stop in
// any goal goes on where it was from the map alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/disk_files.h"
#include "rescue/rescue_run.h"

namespace torvek {

enum class GoalKind { file_system, used_space, deleted_files, whole_disk };

struct OrderedGoal {
  GoalKind kind;
  std::vector<Block> parts;  // sorted, apart
};

// The goals after the file system's own, from the walk of the copy:
// `metadata` what the walk read, `within` what the rescue covers (the
// domain, or the parts a domain mapfile leaves).
std::vector<OrderedGoal> goals_after_walk(const DiskFiles& disk, const std::vector<Block>& metadata,
                                          const std::vector<Block>& within);

struct OrderedRescue {
  PhaseEnd end = PhaseEnd::done;
  // The walk of the copy, where it found a file system; the damaged files
  // are told from it.
  std::optional<DiskFiles> disk;
  // Said to the person: the metadata could not be read, and the rescue
  // went on in plain order.
  std::string note;
};

struct OrderSettings {
  RescueSettings rescue;
  bool used_only = false;  // stop once the used space is rescued
  // Told as each goal begins, for the progress.
  std::function<void(GoalKind, const std::vector<Block>&)> on_goal{};
};

// "file system", "used space", "deleted files", "whole disk".
const char* goal_name(GoalKind kind);

// Walks the source through the rescue's own reads, rescues each goal in
// turn, and marks the map finished at the end. With no file system found
// the rescue is the plain one. Raises SourceGone as the phases do.
// `out` is filled as the rescue goes, so that it says what was found when
// SourceGone ends it.
void run_ordered_rescue(RescueReader& reader, int image_fd, std::uint64_t size_bytes, const OrderSettings& settings,
                        OrderedRescue& out);

// The walk of the copy as it now stands, reading only the image: what the
// map does not mark finished reaches the walk as zeros.
DiskFiles walk_of_copy(RescueReader& reader, int image_fd, std::uint64_t size_bytes);

// The files with bytes not rescued, one line each as `torvek files` lists
// them.
std::vector<std::string> damaged_file_lines(const DiskFiles& disk, const RescueMap& map, std::uint64_t size_bytes);

}  // namespace torvek
