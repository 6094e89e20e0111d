// The watch a rescue runs under: it stops on a signal or when the person
// asks on the view, saves the map every few seconds (a kill -9 loses no
// more), and shows the progress a few times a second.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/stop_signals.h"
#include "rescue/rescue_progress.h"
#include "rescue/rescue_read.h"
#include "rescue/rescue_view.h"

namespace torvek {

class PacedWatch : public RescueWatch {
 public:
  // Shows the view at once. `save` puts the map on the disk.
  PacedWatch(RescueView& view, const StopSignals& signals, std::function<void()> save, const RescueMap& map,
             Domain domain);

  bool go_on() override;
  void read_done(const RescueMap& map, const ReadResult& result) override;

  RescueProgress progress(double now) const;
  // The goal a rescue in goals has begun, for the progress.
  void set_goal(std::string name, std::vector<Block> parts);
  bool key_stop() const { return key_stop_; }

 private:
  void show(double now);

  RescueView& view_;
  const StopSignals& signals_;
  std::function<void()> save_;
  const RescueMap& map_;
  Domain domain_;
  double start_, last_good_, last_save_, last_show_;
  std::uint64_t rescued_ = 0;
  bool key_stop_ = false;
  std::string goal_;
  std::vector<Block> goal_parts_;
};

}  // namespace torvek
