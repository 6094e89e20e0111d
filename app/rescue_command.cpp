#include "app/rescue_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

#include "app/command_checks.h"
#include "app/rescue_checks.h"
#include "app/rescue_files.h"
#include "app/rescue_order.h"
#include "files/listed_text.h"
#include "platform/base/escaped_text.h"
#include "platform/base/exit_status.h"
#include "platform/base/failure.h"
#include "platform/base/stop_signals.h"
#include "platform/disk/drive_map.h"
#include "platform/disk/held_file.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/plain_file.h"
#include "platform/disk/source_identity.h"
#include "platform/disk/open_device.h"
#include "platform/disk/sector_source.h"
#include "rescue/image_file.h"
#include "rescue/map_file.h"
#include "rescue/paced_watch.h"
#include "rescue/rescue_domain.h"
#include "rescue/rescue_progress.h"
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
  HeldFile& map_file;
  SourceIdentity identity;
  Domain domain;
  std::optional<std::vector<Block>> parts;  // of the domain that --domain marks; none: all of it
  std::uint64_t size = 0;  // the source's bytes
  OrderedRescue ordered{};
  std::vector<std::string> damaged{};  // the files not whole, as `torvek files` lists them
  int image_folder = -1;               // held, for IMAGE.damaged
  std::string image_leaf{};
  MapHeader header{joined(o.words), map_local_time(), ""};

  // What the summary counts: the parts of the domain, or all of it.
  std::vector<Block> summed() const {
    return parts ? *parts : std::vector<Block>{{domain.begin, domain.end - domain.begin}};
  }

  void save() {
    // The map never claims bytes that are not yet on the image's disk.
    image.sync();
    note_head();
    write_map();
  }

  // Once the map marks the first bytes rescued, their checksum, from the
  // image that now holds the source's own bytes there.
  void note_head() {
    const std::uint64_t n = std::min(identity_head_bytes, identity.size);
    if (identity.head_bytes > 0 || n == 0 || bytes_of(map, BlockStatus::finished, 0, n) != n) return;
    std::string bytes(static_cast<std::size_t>(n), '\0');
    if (::pread(image.fd(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(n)) return;
    identity.head_bytes = n;
    identity.head_sum = head_checksum(bytes);
  }

  void write_map() {
    header.source = identity_comment(identity);
    write_map_file(map_file, map, header);
  }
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

// The files whose bytes are not all rescued, from the walk of the copy as
// it now stands, so that they are the ones `torvek files` finds missing on
// the image.
std::vector<std::string> damaged_files(Run& run) {
  struct NoWatch : RescueWatch {
    bool go_on() override { return false; }
    void read_done(const RescueMap&, const ReadResult&) override {}
  } no_watch;
  RescueReader image_reader(run.source, run.image, run.map, no_watch, steady_seconds, device_sector_bytes);
  return damaged_file_lines(walk_of_copy(image_reader, run.image.fd(), run.size), run.map, run.size);
}

// IMAGE.damaged, beside the image in the image's held folder, by the rule
// of the program's own files: the damaged files a line each.
void write_damaged(const Run& run, const std::vector<std::string>& lines) {
  NameInFolder name{UniqueFd(::fcntl(run.image_folder, F_DUPFD_CLOEXEC, 0)), run.image_leaf + ".damaged",
                    run.o.image + ".damaged"};
  if (!name.folder.valid()) raise_failure(errno, host_reason(run.o.image + ".damaged", errno));
  HeldFile damaged(std::move(name), HeldFile::Lock::none);
  damaged.replace([&lines](const TextSink& sink) {
    sink("# STATE\tSIZE\tMISSING\tPATH\n");
    for (const std::string& line : lines) sink(line);
  });
}

void save_as_it_is(Run& run) {
  try {
    run.save();
  } catch (const Failure&) {
  }
}

Outcome rescue(Run& run, ScreenOrLine& view, const StopSignals& signals) {
  PacedWatch watch(view, signals, [&run] { run.save(); }, run.map, run.domain);
  RescueSettings settings{run.domain};
  settings.parts = run.parts;
  settings.scrape = run.o.scrape;
  settings.retries = run.o.retries;
  Outcome outcome;
  const Outcome gone{rescue_exit_signal_base + SIGHUP, "Stopped: the terminal went away; the map is saved.", ""};
  try {
    RescueReader reader(run.source, run.image, run.map, watch, steady_seconds, largest_read);
    OrderSettings order{settings, run.o.used_only};
    order.on_goal = [&watch](GoalKind kind, const std::vector<Block>& parts) { watch.set_goal(goal_name(kind), parts); };
    run_ordered_rescue(reader, run.image.fd(), run.size, order, run.ordered);
    const PhaseEnd end = run.ordered.end;
    run.save();
    if (end == PhaseEnd::done) {
      outcome.ending = "The rescue is finished.";
    } else if (signals.received() == 0 && view.stop() == ScreenOrLine::Stop::terminal_gone) {
      outcome = gone;
    } else {
      const int sig = signals.received() != 0 ? signals.received() : SIGINT;
      outcome.status = rescue_exit_signal_base + sig;
      outcome.ending = (signals.received() != 0 ? "Stopped by " + signal_name(sig) : std::string("Stopped")) +
                       "; the map is saved. Run the same command to go on.";
    }
  } catch (const SourceGone& g) {
    // Nothing more can be read; what was not is as the map said before.
    save_as_it_is(run);
    const std::string reason = "lost the source " + host_reason(run.o.source, g.error) + "; the map is saved";
    outcome = {exit_failure, "The rescue failed: " + reason, reason};
  } catch (const Interrupted&) {
    save_as_it_is(run);
    outcome = gone;
  } catch (const Failure& f) {
    const std::string reason = f.host_reason().empty() ? "error " + std::to_string(f.number()) : f.host_reason();
    save_as_it_is(run);
    outcome = {exit_failure, "The rescue failed: " + reason, reason};
  }
  if (run.ordered.disk) run.damaged = damaged_files(run);
  const std::string summary = rescue_summary(run.map, run.summed());
  const bool by_itself = outcome.status == exit_ok || outcome.status == exit_failure;
  view.end(watch.progress(steady_seconds()), RescueEnding{summary, outcome.ending, by_itself});
  return outcome;
}

}  // namespace

int run_rescue_command(const RescueOptions& o, const ConsoleMaker& make_console, std::ostream& out,
                       std::ostream& err, std::ostream* progress, const ColumnsOf& columns) {
  const auto refuse = [&err](const Refusal& r) { return torvek::refuse(r, err); };
  RescuePlaces places;
  DeviceOpen opened;
  if (std::optional<Refusal> r = open_rescue_source(o, places, opened)) return refuse(*r);
  SectorDevice& source = *opened.device;
  const std::uint64_t size = opened.size_bytes;
  Domain domain;
  if (std::optional<Refusal> r = rescue_domain(o, size, domain, err)) return refuse(*r);
  std::optional<std::vector<Block>> parts;
  if (!o.domain.empty()) {
    MapFileRead read = read_map_file(o.domain, "domain");
    if (read.absent) return refuse({exit_usage, "cannot read the domain " + host_reason(o.domain, ENOENT)});
    if (!read.map) return refuse(failed(read.problem));
    parts = domain_parts(*read.map, domain);
  }
  RescueFiles files;
  if (std::optional<Refusal> r = take_rescue_files(o, std::move(places), source, size, files)) return refuse(*r);
  const auto refuse_made = [&](const Refusal& r) {
    files.unmake();
    return refuse(r);
  };
  Run run{o, source, *files.image.image, *files.loaded.map, *files.map_file, files.identity, domain, std::move(parts),
          size};
  run.image_folder = files.image_folder.get();
  run.image_leaf = files.image_leaf;
  // The map is there from the start, so that the image never is without
  // it, and a map that cannot be written is found before any reading.
  try {
    run.write_map();
  } catch (const Failure& f) {
    return refuse_made(failed("cannot write the map " + f.host_reason()));
  }
  Outcome outcome;
  {
    ScreenOrLine view(make_console, RescueNames{o.source, o.image, o.mapfile}, progress, columns, err);
    // Installed after the console, so that these handlers, not the
    // console's, hear the signals; taken away before it is.
    const StopSignals signals;
    view.when_signalled([&signals] { return signals.received() != 0; });
    view.when_given_up([&signals] { signals.renew(); });
    outcome = rescue(run, view, signals);
  }
  if (!run.ordered.note.empty()) err << "torvek: " << run.ordered.note << '\n';
  if (run.ordered.disk) {
    err << "torvek: " << run.damaged.size() << (run.damaged.size() == 1 ? " file" : " files")
        << " not whole, in " << listed_text(o.image + ".damaged") << (run.damaged.empty() ? "" : ":") << '\n';
    for (const std::string& line : run.damaged) err << line;
    try {
      write_damaged(run, run.damaged);
    } catch (const Failure& f) {
      err << "torvek: cannot write " << listed_text(o.image + ".damaged") << " " << f.host_reason() << '\n';
    }
  }
  if (!outcome.failure.empty()) err << "torvek: " << outcome.failure << '\n';
  out << summary_line(outcome, run.map, run.summed()) << '\n';
  if (outcome.status != exit_ok && outcome.status != exit_failure) err << "torvek: " << outcome.ending << '\n';
  return output_checked(out, err, outcome.status);
}

}  // namespace torvek
