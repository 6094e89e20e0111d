#include "app/program.h"

#include <optional>
#include <string_view>

#include "app/check_messages.h"
#include "app/drive_listing.h"
#include "app/read_report_file.h"
#include "app/setup.h"
#include "app/trap_screens.h"
#include "browser/selection.h"
#include "dump/dump.h"
#include "platform/base/failure.h"
#include "platform/base/letter_case.h"
#include "platform/console/screen.h"

namespace torvek {

namespace {

// Where the flow goes after a step.
enum class Next { start, setup, quit };

void start(Console& console, DiskServices& disks, const RunState& state) {
  set_colours(console.screen(), ColourRole::screen);
  draw_setup_screen(console);
  std::vector<std::string> notes = state.rescued_notes;
  if (std::string options = read_options_note(state.read.text_only, state.read.split); !options.empty())
    notes.insert(notes.begin(), options);
  draw_drive_listing(console.screen(), disks, notes);
}

std::string map_use_of(const RunState& state, char letter) {
  const auto use = state.map_uses.find(upper_case_letter(letter));
  return use == state.map_uses.end() ? "" : use->second;
}

enum class SizeStep { sized, invalid_drive, restart };

// The guarded stretch: a drive whose size its sector 0 cannot vouch for
// makes the user give the size instead. A drive that cannot be opened at
// all is no corrupt disk: that failure, with the host's reason, goes on to
// the error box.
SizeStep determine_size(Console& console, DiskServices& disks, RunState& state) {
  try {
    state.read_size = disks.read_drive_size(state.settings.read_drive);
    if (!state.read_size.reads_sectors) {
      show_invalid_read_drive_message(console, disks, state.settings);
      return SizeStep::invalid_drive;
    }
    if (state.read_size.recognised && state.read_size.sectors) {
      state.last_sector = SectorBound{last_sector_of(*state.read_size.sectors), 0};
      return SizeStep::sized;
    }
  } catch (const Failure& failure) {
    if (!failure.host_reason().empty()) throw;
    // Which other failure it was does not matter: the size is asked for below.
    state.read_size = DriveSize{};
  }
  const std::optional<SectorBound> asked = ask_disk_size(console, state.read_size.sectors);
  if (!asked) return SizeStep::restart;
  state.last_sector = *asked;
  return SizeStep::sized;
}

// The map of a read, told to the flow's listener once the read has ended,
// and only once.
class MapTeller : public ReadMap {
 public:
  MapTeller(RunState& state, const ReadOptions& options, char read_drive, char target_drive)
      : ReadMap(state.map_folder), state_(state), options_(options), read_(read_drive), target_(target_drive) {}
  // A failed read is told with the failure, by whoever catches it.
  void read_ended(const ReadSummary& summary) override {
    ReadMap::read_ended(summary);
    if (summary.end != ReadEnd::failed) tell(summary.end, "");
  }
  void tell(ReadEnd end, const std::string& reason) {
    if (told_) return;
    told_ = true;
    state_.after_read(FinishedRead{read_, target_, options_, *this, end, reason});
  }

 private:
  RunState& state_;
  const ReadOptions& options_;
  char read_, target_;
  bool told_ = false;
};

// The dump, and its map to whoever asked for it, also when the read was
// cancelled, interrupted or failed.
ReadEnd read_range(Console& console, DriveOpener& drives, RunState& state, const ReadOptions& options,
                   const ShownRead& shown) {
  const std::unique_ptr<SectorDevice> device = drives.open_device(shown.read_drive);
  const std::unique_ptr<OutputTarget> target = drives.open_target(shown.target_drive);
  if (state.before_read) state.before_read(StartedRead{shown.read_drive, shown.target_drive, options});
  if (!state.after_read) return dump_sectors(console, *device, *target, options, shown);
  MapTeller map(state, options, shown.read_drive, shown.target_drive);
  try {
    return dump_sectors(console, *device, *target, options, shown, &map);
  } catch (const Failure& failure) {
    map.tell(ReadEnd::failed, failure_text(failure));
    throw;
  }
}

Next range_and_read(Console& console, DiskServices& disks, DriveOpener& drives, RunState& state, bool select) {
  Screen& s = console.screen();
  restore_whole_screen(s);
  state.read.range.first = 0;
  if (select) {
    SectorBound begin;
    SectorBound end = state.last_sector;
    // The browser reads what the read will read: the same opener, the
    // same rescue map.
    const std::unique_ptr<SectorDevice> device = drives.open_device(state.settings.read_drive[0]);
    SectorOwnerLine owners(*device);
    if (select_sectors(console, *device, begin, end, state.read.translate, &owners) == SelectionEnd::esc)
      return Next::start;
    state.read.range.first = begin.whole;
    state.last_sector = end;
  }
  state.read.range.last = state.last_sector.whole;
  state.read.max_kilobytes = state.settings.max_kilobytes;
  const char read_drive = state.settings.read_drive[0];
  const char target_drive = state.settings.target_drive[0];
  const ShownRead shown{.read_drive = read_drive,
                        .target_drive = target_drive,
                        .last_sector = state.last_sector,
                        .target_directory = disks.drive_info(target_drive).host_path,
                        .read_map = map_use_of(state, read_drive)};
  ReadEnd result = ReadEnd::completed;
  try {
    result = read_range(console, drives, state, state.read, shown);
  } catch (const Failure&) {
    clear_read_prompt(s);
    throw;
  }
  if (result == ReadEnd::cancelled) return Next::start;
  restore_whole_screen(s);
  return Next::setup;
}

// One pass of the main loop, from the setup dialog to the next return point.
Next one_pass(Console& console, DiskServices& disks, DriveOpener& drives, RunState& state) {
  const SetupChoice choice = setup_dialog(console, disks, state.settings);
  if (choice == SetupChoice::quit) return Next::quit;
  save_whole_screen(console.screen());
  state.read.translate = translate_chosen(state.settings, state.read.translate);
  // A salvage never writes onto the disk it salvages, whatever the letters.
  if (state.settings.read_drive == state.settings.target_drive ||
      disks.same_disk(state.settings.read_drive, state.settings.target_drive)) {
    show_same_drive_message(console, disks, state.settings);
    return Next::setup;
  }
  if (disks.write_probe(state.settings.target_drive) == 0) {
    show_target_message(console, disks, state.settings);
    return Next::setup;
  }
  switch (determine_size(console, disks, state)) {
    case SizeStep::invalid_drive:
      return Next::setup;
    case SizeStep::restart:
      return Next::start;
    case SizeStep::sized:
      break;
  }
  return range_and_read(console, disks, drives, state, choice == SetupChoice::select_sectors);
}

}  // namespace

std::uint64_t last_sector_of(std::uint64_t sectors) {
  std::uint64_t last = sectors == 0 ? 0 : sectors - 1;
  if (last < 720) last = 719;
  if (last > 720 && last < 1439) last = 1439;
  if (last > 1439 && last < 2399) last = 2399;
  if (last > 2399 && last < 2879) last = 2879;
  return last;
}

void run_program(Console& console, DiskServices& disks, DriveOpener& drives, RunState& state) {
  Next next = Next::start;
  while (next != Next::quit) {
    try {
      if (next == Next::start) start(console, disks, state);
      next = one_pass(console, disks, drives, state);
    } catch (const Failure& failure) {
      show_error_box(console, failure.number(), failure.host_reason());
      next = Next::start;
    }
  }
}

}  // namespace torvek
