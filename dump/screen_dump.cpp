// The read on the full screen: a thin listener of the dump engine that
// keeps the progress screen up to date and answers its questions.
#include <optional>
#include <string>

#include "dump/dump.h"
#include "dump/progress_screen.h"
#include "dump/progress_texts.h"
#include "platform/console/keys.h"

namespace torvek {

namespace {

// The bar is redrawn at most this often; the terminal shows the screen
// about as often.
constexpr double bar_redraw_gap = 1.0 / 30;
constexpr std::size_t bar_row_cells = 76;      // columns 3 to 78
constexpr std::size_t summary_row_cells = 78;  // columns 2 to 79

class ProgressScreen : public ReadListener {
 public:
  ProgressScreen(Console& console, const SectorRange& range, char target_drive)
      : console_(console), range_(range), target_drive_(target_drive), started_(console.time_of_day()) {}

  // The path in the drive's own terms, as the setup screen names drives.
  void file_opened(int, const std::string& name) override {
    show_output_path(console_.screen(), std::string(1, target_drive_) + ":\\" + name);
  }

  // The terminal shows the screen some 30 times a second, and a fast read
  // reads a sector every microsecond: the sector is drawn for the frames
  // only, and whenever the screen is left to something else. A frame goes
  // out before the sector's read, so that a slow read (a damaged sector
  // the disk tries for seconds) shows its own number while it lasts.
  void reading(std::uint64_t sector) override {
    reading_ = sector;
    if (!console_.frame_wanted()) {
      mark_busy(console_.screen());
      return;
    }
    Screen& s = console_.screen();
    const double now = seconds_since_start();
    if (!bar_drawn_ || now - bar_drawn_at_ >= bar_redraw_gap) {
      show_progress(s, progress_line(progress_state(range_, sector), now, bar_row_cells));
      bar_drawn_ = true;
      bar_drawn_at_ = now;
    }
    show_sector();
    console_.show_frame();
  }

  bool go_on(std::uint64_t) override {
    if (!key::is_char(console_.poll_key(), key::esc)) return true;
    clear_after_cancel(console_.screen());
    cleared_ = true;
    return false;
  }

  bool target_full() override {
    catch_up();
    prompt_for_new_target_disk(console_);
    shown_.reset();  // the prompt's clearing took the number with it
    return true;
  }

  // Completed, stopped or failed: the screen shows the sector it ended at.
  void read_ended(const ReadSummary&) override {
    if (!cleared_) catch_up();
  }

 private:
  double seconds_since_start() {
    double elapsed = console_.time_of_day() - started_;
    if (elapsed < 0) elapsed += seconds_per_day;  // the clock passed midnight
    return elapsed;
  }

  void show_sector() {
    show_current_sector(console_.screen(), *reading_);
    shown_ = reading_;
  }

  void catch_up() {
    if (reading_ && shown_ != reading_) show_sector();
  }

  Console& console_;
  SectorRange range_;
  char target_drive_;
  double started_;
  bool bar_drawn_ = false;
  double bar_drawn_at_ = 0;
  std::optional<std::uint64_t> reading_;  // the sector last told
  std::optional<std::uint64_t> shown_;    // the sector (16, 50) shows
  bool cleared_ = false;                  // by Esc
};

}  // namespace

ReadEnd dump_sectors(Console& console, SectorDevice& device, OutputTarget& target, const ReadOptions& options,
                     const ShownRead& shown, ReadListener* watcher) {
  Screen& s = console.screen();
  draw_progress_screen(s, std::string(1, shown.read_drive), options.translate, shown.last_sector);
  show_read_options(s, options.text_only, options.split);
  if (!shown.target_directory.empty()) show_target_directory(s, shown.target_directory);
  if (!shown.read_map.empty()) show_read_map(s, shown.read_map);
  ProgressScreen screen(console, options.range, shown.target_drive);
  // The watcher hears each sector before the screen polls for Esc, so a
  // sector the screen stops after is in the watcher's record too.
  std::vector<ReadListener*> listeners;
  if (watcher) listeners.push_back(watcher);
  listeners.push_back(&screen);
  const ReadSummary summary = run_dump(device, target, options, listeners);
  if (summary.end == ReadEnd::cancelled) return ReadEnd::cancelled;
  show_summary(s, summary_line(summary_state(summary), summary_row_cells));
  show_completion(console);
  return ReadEnd::completed;
}

}  // namespace torvek
