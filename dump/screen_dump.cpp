// The read on the full screen: a thin listener of the dump engine that
// keeps the progress screen up to date and answers its questions.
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

class ProgressScreen : public DumpListener {
 public:
  explicit ProgressScreen(Console& console) : console_(console), started_(console.time_of_day()) {}

  void file_opened(std::string_view path) override { show_output_path(console_.screen(), path); }

  void reading(const DumpState& state) override {
    Screen& s = console_.screen();
    const double now = seconds_since_start();
    if (!drawn_ || now - drawn_at_ >= bar_redraw_gap) {
      show_progress(s, progress_line(state, now, bar_row_cells));
      drawn_ = true;
      drawn_at_ = now;
    }
    show_current_sector(s, state.next);
  }

  bool go_on(const DumpState&) override {
    if (!key::is_char(console_.poll_key(), key::esc)) return true;
    clear_after_cancel(console_.screen());
    return false;
  }

  bool target_full() override {
    prompt_for_new_target_disk(console_);
    return true;
  }

 private:
  double seconds_since_start() {
    double elapsed = console_.time_of_day() - started_;
    if (elapsed < 0) elapsed += seconds_per_day;  // the clock passed midnight
    return elapsed;
  }

  Console& console_;
  double started_;
  bool drawn_ = false;
  double drawn_at_ = 0;
};

// The screen's listener and a watcher, told the same; the screen alone
// answers for a full target.
class BothListeners : public DumpListener {
 public:
  BothListeners(DumpListener& screen, DumpListener& watcher) : screen_(screen), watcher_(watcher) {}
  void file_opened(std::string_view path) override {
    screen_.file_opened(path);
    watcher_.file_opened(path);
  }
  void reading(const DumpState& state) override {
    screen_.reading(state);
    watcher_.reading(state);
  }
  bool go_on(const DumpState& state) override {
    const bool watcher_goes_on = watcher_.go_on(state);
    return screen_.go_on(state) && watcher_goes_on;
  }
  bool target_full() override { return screen_.target_full(); }
  void ended(const DumpState& state) override {
    screen_.ended(state);
    watcher_.ended(state);
  }

 private:
  DumpListener& screen_;
  DumpListener& watcher_;
};

}  // namespace

DumpResult dump_sectors(Console& console, DiskServices& disks, const DumpRequest& request, DumpListener* watcher) {
  Screen& s = console.screen();
  draw_progress_screen(s, request.read_drive, request.translate, request.last_sector);
  show_read_options(s, request.text_only, request.split);
  if (!request.target_drive.empty()) show_target_directory(s, disks.drive_info(request.target_drive[0]).host_path);
  ProgressScreen screen(console);
  DumpState state;
  if (watcher) {
    BothListeners both(screen, *watcher);
    state = run_dump(disks, request, both);
  } else {
    state = run_dump(disks, request, screen);
  }
  if (state.end == DumpEnd::cancelled) return DumpResult::cancelled;
  show_summary(s, summary_line(state, summary_row_cells));
  show_completion(console);
  return DumpResult::completed;
}

}  // namespace torvek
