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
#include "platform/console/failure.h"
#include "platform/console/screen.h"

namespace torvek {

namespace {

// Where the flow goes after a step.
enum class Next { start, setup, quit };

void start(Console& console, DiskServices& disks, const RunState& state) {
  set_colours(console.screen(), normal_fg, normal_bg);
  draw_setup_screen(console);
  draw_drive_listing(console.screen(), disks, read_options_note(state.text_only, state.split));
}

std::string translate_switch(const Settings& settings, const std::string& before) {
  if (settings.read_all_mark == "X") return "OFF";
  if (settings.translate_mark == "X") return "ON";
  return before;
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

ReadEnd read_end_of(DumpEnd end) {
  switch (end) {
    case DumpEnd::completed:
      return ReadEnd::completed;
    case DumpEnd::target_full:
      return ReadEnd::target_full;
    case DumpEnd::cancelled:
      return ReadEnd::cancelled;
  }
  return ReadEnd::completed;
}

// Tells the flow's listener of the read once it has ended, and only once.
class ReadEndListener : public ReadRecord {
 public:
  ReadEndListener(RunState& state, const DumpRequest& request) : state_(state), request_(request) {}
  void ended(const DumpState& state) override {
    ReadRecord::ended(state);
    tell(read_end_of(state.end), "");
  }
  void tell(ReadEnd end, const std::string& reason) {
    if (told_) return;
    told_ = true;
    state_.after_read(FinishedRead{request_, *this, end, reason});
  }

 private:
  RunState& state_;
  const DumpRequest& request_;
  bool told_ = false;
};

// The dump, and its map to whoever asked for it, also when the read was
// cancelled, interrupted or failed.
DumpResult read_range(Console& console, DiskServices& disks, RunState& state, const DumpRequest& request) {
  if (!state.after_read) return dump_sectors(console, disks, request);
  ReadEndListener listener(state, request);
  try {
    return dump_sectors(console, disks, request, &listener);
  } catch (const Failure& failure) {
    listener.tell(ReadEnd::failed, failure_text(failure));
    throw;
  } catch (const Interrupted&) {
    // Ctrl-C or SIGTERM in the middle of the read; after it ended the map is written already.
    listener.tell(ReadEnd::cancelled, "");
    throw;
  }
}

Next range_and_read(Console& console, DiskServices& disks, RunState& state, bool select) {
  Screen& s = console.screen();
  restore_whole_screen(s);
  state.start_sector = 0;
  if (select) {
    SectorBound begin;
    SectorBound end = state.last_sector;
    if (select_sectors(console, disks, state.settings.read_drive, begin, end, state.translate) == 1)
      return Next::start;
    state.start_sector = begin.whole;
    state.last_sector = end;
  }
  const DumpRequest request{.read_drive = state.settings.read_drive,
                            .target_drive = state.settings.target_drive,
                            .max_kilobytes = state.settings.max_kilobytes,
                            .translate = state.translate,
                            .start_sector = state.start_sector,
                            .last_sector = state.last_sector,
                            .text_only = state.text_only,
                            .split = state.split};
  DumpResult result = DumpResult::completed;
  try {
    result = read_range(console, disks, state, request);
  } catch (const Failure&) {
    clear_read_prompt(s);
    throw;
  }
  if (result == DumpResult::cancelled) return Next::start;
  restore_whole_screen(s);
  return Next::setup;
}

// One pass of the main loop, from the setup dialog to the next return point.
Next one_pass(Console& console, DiskServices& disks, RunState& state) {
  const SetupChoice choice = setup_dialog(console, disks, state.settings);
  if (choice == SetupChoice::quit) return Next::quit;
  save_whole_screen(console.screen());
  state.translate = translate_switch(state.settings, state.translate);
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
  return range_and_read(console, disks, state, choice == SetupChoice::select_sectors);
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

void run_program(Console& console, DiskServices& disks, RunState& state) {
  Next next = Next::start;
  while (next != Next::quit) {
    try {
      if (next == Next::start) start(console, disks, state);
      next = one_pass(console, disks, state);
    } catch (const Failure& failure) {
      show_error_box(console, failure.number(), failure.host_reason());
      next = Next::start;
    }
  }
}

}  // namespace torvek
