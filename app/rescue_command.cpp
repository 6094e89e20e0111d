#include "app/rescue_command.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "app/rescue_checks.h"
#include "platform/base/exit_status.h"
#include "platform/base/failure.h"
#include "platform/base/stop_signals.h"
#include "platform/disk/drive_map.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/open_device.h"
#include "rescue/image_file.h"
#include "rescue/map_file.h"
#include "rescue/rescue_domain.h"
#include "rescue/paced_watch.h"
#include "rescue/rescue_run.h"
#include "rescue/rescue_view.h"

namespace torvek {

namespace {

constexpr std::size_t largest_read = 1024 * 1024;

std::string joined(const std::vector<std::string>& words) {
  std::string out = "torvek rescue";
  for (const std::string& w : words) out += " " + w;
  return out;
}

struct Run {
  const RescueOptions& o;
  SectorDevice& source;
  ImageFile& image;
  RescueMap& map;
  Domain domain;
  std::optional<std::vector<Block>> parts;  // of the domain that --domain marks; none: all of it
  MapHeader header{joined(o.words), map_local_time()};

  // What the summary counts: the parts of the domain, or all of it.
  std::vector<Block> summed() const {
    return parts ? *parts : std::vector<Block>{{domain.begin, domain.end - domain.begin}};
  }

  void save() { save_rescue_map(image, o.mapfile, map, header); }
  void write_map() { write_map_file(o.mapfile, map, header); }
};

struct Outcome {
  int status = exit_ok;
  std::string ending;  // for the screen and standard error: how it ended
  std::string failure;  // the host's words for a failure, said once the screen is gone
};

// The summary a script reads: how the rescue ended, its figures, and
// where the first bad areas lie.
std::string summary_line(const Outcome& outcome, const RescueMap& map, const std::vector<Block>& parts) {
  std::string line = outcome.status == exit_ok ? "" : outcome.status == exit_failure ? "failed; " : "stopped; ";
  line += rescue_summary(map, parts);
  if (const std::string places = bad_area_places(map, parts); !places.empty()) line += "; " + places;
  return line;
}

Outcome rescue(Run& run, RescueView& view, const StopSignals& signals) {
  PacedWatch watch(view, signals, [&run] { run.save(); }, run.map, run.domain);
  RescueSettings settings{run.domain};
  settings.parts = run.parts;
  settings.scrape = run.o.scrape;
  settings.retries = run.o.retries;
  Outcome outcome;
  try {
    RescueReader reader(run.source, run.image, run.map, watch, steady_seconds, largest_read);
    const PhaseEnd end = run_rescue(reader, settings);
    run.save();
    if (end == PhaseEnd::done) {
      outcome.ending = "The rescue is finished.";
    } else {
      const int sig = signals.received() != 0 ? signals.received() : SIGINT;
      outcome.status = rescue_exit_signal_base + sig;
      outcome.ending = (signals.received() != 0 ? "Stopped by " + signal_name(sig) : std::string("Stopped")) +
                       "; the map is saved. Run the same command to go on.";
    }
  } catch (const Interrupted&) {
    // The terminal went away: as after a hang-up.
    try {
      run.save();
    } catch (const Failure&) {
    }
    outcome = {rescue_exit_signal_base + SIGHUP, "Stopped: the terminal went away; the map is saved.", ""};
  } catch (const Failure& f) {
    const std::string reason = f.host_reason().empty() ? "error " + std::to_string(f.number()) : f.host_reason();
    try {
      run.save();
    } catch (const Failure&) {
    }
    outcome = {exit_failure, "The rescue failed: " + reason, reason};
  }
  const std::string summary = rescue_summary(run.map, run.summed());
  const bool by_itself = outcome.status == exit_ok || outcome.status == exit_failure;
  view.end(watch.progress(steady_seconds()), RescueEnding{summary, outcome.ending, by_itself});
  return outcome;
}

}  // namespace

int run_rescue_command(const RescueOptions& o, const ConsoleMaker& make_console, std::ostream& out,
                       std::ostream& err, std::ostream* progress, const ColumnsOf& columns) {
  const auto refuse = [&err](const Refusal& r) { return torvek::refuse(r, err); };
  if (std::optional<Refusal> r = rescue_paths_problem(o)) return refuse(*r);
  // One host read for every read the phases ask: they choose each one.
  DeviceOpen opened = open_sector_device(o.source, kind_of_path(o.source), {.plan = ReadPlan::as_asked});
  if (!opened.device) return refuse(failed("cannot read " + host_reason(o.source, opened.error)));
  SectorDevice& source = *opened.device;
  if (!opened.size_known) return refuse(failed("cannot tell the size of " + o.source));
  const std::uint64_t size = opened.size_bytes;
  Domain domain;
  if (std::optional<Refusal> r = rescue_domain(o, size, domain, err)) return refuse(*r);
  LoadedMap loaded = load_rescue_map(o, size);
  if (loaded.refusal) return refuse(*loaded.refusal);
  std::optional<std::vector<Block>> parts;
  if (!o.domain.empty()) {
    MapFileRead read = read_map_file(o.domain, "domain");
    if (read.absent) return refuse({exit_usage, "cannot read the domain " + host_reason(o.domain, ENOENT)});
    if (!read.map) return refuse(failed(read.problem));
    parts = domain_parts(*read.map, domain);
  }
  ImageOpen image = open_image_file(o.image, size);
  if (!image.image) return refuse(failed(image.problem));
  Run run{o, source, *image.image, *loaded.map, domain, std::move(parts)};
  // The map is there from the start, so that the image never is without
  // it, and a map that cannot be written is found before any reading.
  try {
    run.write_map();
  } catch (const Failure& f) {
    if (image.created) ::unlink(o.image.c_str());
    return refuse(failed("cannot write the map " + f.host_reason()));
  }
  Outcome outcome;
  {
    std::unique_ptr<Console> console = make_console ? make_console() : nullptr;
    // Installed after the console, so that these handlers, not the
    // console's, hear the signals; taken away before it is.
    const StopSignals signals;
    if (console) {
      ScreenView view(*console, RescueNames{o.source, o.image, o.mapfile},
                      [&signals] { return signals.received() != 0; });
      outcome = rescue(run, view, signals);
    } else {
      LineView view(progress, columns);
      outcome = rescue(run, view, signals);
    }
  }
  if (!outcome.failure.empty()) err << "torvek: " << outcome.failure << '\n';
  out << summary_line(outcome, run.map, run.summed()) << '\n';
  if (outcome.status != exit_ok && outcome.status != exit_failure) err << "torvek: " << outcome.ending << '\n';
  return outcome.status;
}

}  // namespace torvek
