/*
 * Paces a rescue against the steady clock: go_on, asked before a read, redraws the view and polls
 * it for a stop, and read_done, told after one, adds up good bytes and saves the map.
 */
#include "rescue/paced_watch.h"

namespace torvek {

namespace {

constexpr double save_every_seconds = 5.0;
constexpr double show_every_seconds = 0.1;

}  // namespace

PacedWatch::PacedWatch(RescueView& view, const StopSignals& signals, std::function<void()> save,
                       const RescueMap& map, Domain domain)
    : view_(view), signals_(signals), save_(std::move(save)), map_(map), domain_(domain) {
  start_ = last_good_ = last_save_ = last_show_ = steady_seconds();
  show(start_);
}

bool PacedWatch::go_on() {
  if (signals_.received() != 0 || key_stop_) return false;
  const double now = steady_seconds();
  // Between showings the view is not polled either, so its stop can wait a tenth of a second; a
  // signal is tested on every call.
  if (now - last_show_ < show_every_seconds) return true;
  show(now);
  key_stop_ = view_.stop_asked();
  return !key_stop_;
}

void PacedWatch::read_done(const RescueMap&, const ReadResult& result) {
  const double now = steady_seconds();
  if (result.good > 0) {
    last_good_ = now;
    rescued_ += result.good;
  }
  if (now - last_save_ >= save_every_seconds) {
    save_();
    // The clock is read afresh, so a slow save does not shorten the next interval.
    last_save_ = steady_seconds();
  }
}

RescueProgress PacedWatch::progress(double now) const {
  RescueProgress p{&map_, domain_, now - start_, now - last_good_, rescued_};
  if (!goal_.empty()) {
    p.goal = goal_;
    p.goal_parts = &goal_parts_;
  }
  return p;
}

void PacedWatch::set_goal(std::string name, std::vector<Block> parts) {
  goal_ = std::move(name);
  goal_parts_ = std::move(parts);
}

void PacedWatch::show(double now) {
  last_show_ = now;
  view_.show(progress(now));
}

}  // namespace torvek
