/*
 * Runs `torvek rescue` from its checks to its exit status. run_rescue_command first makes sure
 * that source, image and map may be used together, then settles the domain, loads or starts the
 * map, opens the image and writes the map once before any reading. rescue() runs the phases with a
 * CommandWatch, which they ask whether to go on and tell of each read; through it the map is saved
 * and the progress shown. A Run ties together the source, image and map that these steps share,
 * and its save() syncs the image before it writes the map.
 */
#include "rescue/rescue_command.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/base/exit_status.h"
#include "platform/base/failure.h"
#include "platform/disk/atomic_file.h"
#include "platform/disk/drive_map.h"
#include "platform/disk/host_errors.h"
#include "platform/disk/same_disk.h"
#include "rescue/image_file.h"
#include "rescue/map_text.h"
#include "rescue/rescue_run.h"
#include "rescue/rescue_view.h"
#include "rescue/source_device.h"
#include "platform/base/stop_signals.h"

namespace torvek {

namespace {

// The map is saved at least this often; a kill -9 loses no more.
constexpr double save_every_seconds = 5.0;
// Also the pace at which keys are looked for, since go_on asks the view only when it shows.
constexpr double show_every_seconds = 0.1;
constexpr std::size_t largest_read = 1024 * 1024;

// Why the rescue does not start: the line goes to standard error after "torvek: ", and the status
// becomes the exit status.
struct Refusal {
  int status;
  std::string line;
};

// "disk.img" gives ".", "/disk.img" gives "/", and "/a/disk.img" gives "/a", so the result can
// always be given to stat.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Looks at the name itself, so a symbolic link that leads nowhere counts as there. Such a map is
// then refused as unreadable by load_map, not taken for a fresh start.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string local_time() {
  const std::time_t now = std::time(nullptr);
  std::tm tm {};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(sig);
  }
}

// A path that is there must be a place the rescue may write; the folder it
// goes into must be there and off the source's disk.
std::optional<Refusal> check_written_path(const RescueOptions& o, const std::string& path, const char* what) {
  const std::string dir = directory_of(path);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return Refusal{exit_usage, std::string("cannot write the ") + what + " " + host_reason(dir, errno)};
  if (same_file(path, o.source)) return Refusal{exit_failure, std::string("cannot write the ") + what + " " + path + ": it is the source"};
  // Only a file that is there already can be one the source draws its bytes from; a path still to
  // be made skips this and goes on to the disk check.
  if (::stat(path.c_str(), &st) == 0) {
    const Backings read = read_from(o.source);
    const Backings written = {Backing{Backing::Kind::file, st.st_dev, st.st_ino, path}};
    if (shared_backing(read, written))
      return Refusal{exit_failure, std::string("cannot write the ") + what + " " + path + ": the source reads its bytes from it"};
  }
  // Asks about the folder, not the path, because the file may not exist yet.
  if (const std::optional<std::string> shared = shared_disk(o.source, dir))
    return Refusal{exit_failure, std::string("cannot write the ") + what + " " + path + ": it is on the disk being read (" +
                                     *shared + ")"};
  return std::nullopt;
}

std::optional<Refusal> check_paths(const RescueOptions& o) {
  struct stat st {};
  // stat follows links, so a source may be named through a symbolic link; the image below is
  // looked at with lstat and may not.
  if (::stat(o.source.c_str(), &st) != 0) return Refusal{exit_usage, "cannot read " + host_reason(o.source, errno)};
  if (S_ISDIR(st.st_mode)) return Refusal{exit_failure, "cannot read " + o.source + ": it is a directory, not a disk image or a block device"};
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
    return Refusal{exit_failure, "cannot read " + o.source + ": not a disk image or a block device"};
  // Equal names are caught by the plain comparison, even when neither file exists yet.
  if (o.image == o.mapfile || same_file(o.image, o.mapfile))
    return Refusal{exit_usage, "the IMAGE and the MAPFILE are one file, " + o.image};
  if (::lstat(o.image.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return Refusal{exit_failure, "cannot write " + o.image + ": it is a symbolic link"};
    if (!S_ISREG(st.st_mode)) return Refusal{exit_failure, "cannot write " + o.image + ": it is not a regular file"};
  }
  if (auto r = check_written_path(o, o.image, "image")) return r;
  if (auto r = check_written_path(o, o.mapfile, "map")) return r;
  // The opposite case, a map without its image, is left to load_map, which can see whether the map
  // marks anything as rescued.
  if (exists(o.image) && !exists(o.mapfile))
    return Refusal{exit_failure, o.image + " is there but its map " + o.mapfile +
                                     " is not: without the map a rescue would read the whole disk again over it; "
                                     "give its map, or remove " + o.image};
  return std::nullopt;
}

struct LoadedMap {
  std::optional<RescueMap> map;
  std::optional<Refusal> refusal;
};

// Gives either a map that covers exactly `size` bytes or a refusal. No mapfile, or one without
// blocks, starts a fresh map; the position, phase and pass of a map without blocks are dropped
// with it.
LoadedMap load_map(const RescueOptions& o, std::uint64_t size) {
  if (!exists(o.mapfile)) return {fresh_map(size), std::nullopt};
  std::ifstream in(o.mapfile, std::ios::binary);
  if (!in) return {std::nullopt, Refusal{exit_failure, "cannot read the map " + host_reason(o.mapfile, errno)}};
  std::ostringstream text;
  text << in.rdbuf();
  MapParse parsed = parse_map_text(text.str());
  if (!parsed.map) return {std::nullopt, Refusal{exit_failure, "the map " + o.mapfile + " is no rescue map: " + parsed.error}};
  if (parsed.map->blocks.empty()) return {fresh_map(size), std::nullopt};
  if (map_size(*parsed.map) != size)
    return {std::nullopt, Refusal{exit_failure, "the map " + o.mapfile + " is of " + std::to_string(map_size(*parsed.map)) +
                                                    " bytes, but " + o.source + " has " + std::to_string(size) +
                                                    ": it is the map of another disk"}};
  // A map with nothing finished may go on without its image, as no rescued bytes are missing;
  // otherwise a new image would lack bytes that the map says need no more reading.
  if (!exists(o.image) && bytes_of(*parsed.map, BlockStatus::finished) > 0)
    return {std::nullopt, Refusal{exit_failure, "the map " + o.mapfile + " marks bytes rescued, but the image " + o.image +
                                                    " that holds them is not there"}};
  return {std::move(parsed.map), std::nullopt};
}

// Turns the sector options into a byte range whose second number is its end, not its length. A
// first sector past the end is refused, a last one past the end is only cut back with a warning.
std::optional<Refusal> domain_of(const RescueOptions& o, std::uint64_t size, Domain& domain, std::ostream& err) {
  // Rounded up, so a short last sector counts: 1000 bytes are 2 sectors, and the whole domain is
  // then 0 to min(1000, 1024) = 1000. A size of 0 gives no sectors, and the test below refuses any
  // first sector, which keeps sectors - 1 from wrapping.
  const std::uint64_t sectors = (size + 511) / 512;
  const std::uint64_t first = o.first.value_or(0);
  if (first >= sectors)
    return Refusal{exit_usage, "--first " + std::to_string(first) + " is past the end of " + o.source + " (" +
                                   std::to_string(sectors) + " sectors)"};
  std::uint64_t last = o.last.value_or(sectors - 1);
  if (last >= sectors) {
    err << "torvek: --last " << last << " is past the end of " << o.source << "; reading to its last sector, "
        << sectors - 1 << '\n';
    last = sectors - 1;
  }
  domain = {first * 512, std::min(size, (last + 1) * 512)};
  return std::nullopt;
}

// The phases' watch: stops on a signal or a key, saves the map every few
// seconds, shows the progress a few times a second.
class CommandWatch : public RescueWatch {
 public:
  CommandWatch(RescueView& view, const StopSignals& signals, std::function<void()> save, const RescueMap& map,
               Domain domain)
      : view_(view), signals_(signals), save_(std::move(save)), map_(map), domain_(domain) {
    // The times must be set before the first show, which works out its seconds from them.
    start_ = last_good_ = last_save_ = last_show_ = steady_seconds();
    show(start_);
  }

  bool go_on() override {
    // A signal is seen at each call; a key only when a show is due, and it then stays set, so
    // later calls say stop as well.
    if (signals_.received() != 0 || key_stop_) return false;
    const double now = steady_seconds();
    if (now - last_show_ < show_every_seconds) return true;
    show(now);
    key_stop_ = view_.stop_asked();
    return !key_stop_;
  }

  void read_done(const RescueMap&, const ReadResult& result) override {
    const double now = steady_seconds();
    if (result.good > 0) {
      // The time of the last good byte and the count of this run; bytes that an earlier run had
      // rescued are in the map but not in rescued_.
      last_good_ = now;
      rescued_ += result.good;
    }
    if (now - last_save_ >= save_every_seconds) {
      save_();
      // The clock is read again, so that the time a slow save takes does not count towards the
      // next one.
      last_save_ = steady_seconds();
    }
  }

  RescueProgress progress(double now) const {
    return RescueProgress{&map_, domain_, now - start_, now - last_good_, rescued_};
  }
  bool key_stop() const { return key_stop_; }

 private:
  void show(double now) {
    last_show_ = now;
    view_.show(progress(now));
  }

  RescueView& view_;
  const StopSignals& signals_;
  std::function<void()> save_;
  // A reference to the map that the phases change, so each show has its current state.
  const RescueMap& map_;
  Domain domain_;
  double start_, last_good_, last_save_, last_show_;
  std::uint64_t rescued_ = 0;
  bool key_stop_ = false;
};

std::string joined(const std::vector<std::string>& words) {
  std::string out = "torvek rescue";
  for (const std::string& w : words) out += " " + w;
  return out;
}

// Holds references to objects of run_rescue_command, which must outlive it. `started` is set once,
// so each map saved in this run has the same start time beside a new current time.
struct Run {
  const RescueOptions& o;
  SourceDevice& source;
  ImageFile& image;
  RescueMap& map;
  Domain domain;
  std::string started = local_time();

  // The order matters: if the machine stops between the two steps, the older map is still there
  // and at worst has bytes read again that the image already holds.
  void save() {
    // The map never claims bytes that are not yet on the image's disk.
    image.sync();
    write_map();
  }

  // Does not sync the image, so it is called directly only before the reading starts; afterwards
  // save() is the way to it.
  void write_map() {
    write_file_atomically(o.mapfile, map_text(map, {"Mapfile. Created by torvek " TORVEK_VERSION,
                                                     "Command line: " + joined(o.words), "Start time:   " + started,
                                                     "Current time: " + local_time()}));
  }
};

struct Outcome {
  int status = exit_ok;
  std::string ending;  // for the screen and standard error: how it ended
};

// Runs the phases and turns each way they can end into an Outcome: done, stopped by a signal or a
// key, the terminal gone, or a Failure. The view gets its closing call after all of these.
Outcome rescue(Run& run, RescueView& view, const StopSignals& signals, std::ostream& err) {
  CommandWatch watch(view, signals, [&run] { run.save(); }, run.map, run.domain);
  RescueSettings settings{run.domain};
  settings.scrape = run.o.scrape;
  settings.retries = run.o.retries;
  Outcome outcome;
  try {
    RescueReader reader(run.source, run.image, run.map, watch, steady_seconds, largest_read);
    const PhaseEnd end = run_rescue(reader, settings);
    // Catches up with what was read since the watch last saved.
    run.save();
    if (end == PhaseEnd::done) {
      outcome.ending = "The rescue is finished.";
    } else {
      // Stopped without a signal means that a key did it, which counts as SIGINT. The status is
      // 128 plus the signal, so SIGTERM (15) gives 143 and a key (2) gives 130.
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
    outcome = {rescue_exit_signal_base + SIGHUP, "Stopped: the terminal went away; the map is saved."};
  } catch (const Failure& f) {
    err << "torvek: " << (f.host_reason().empty() ? "error " + std::to_string(f.number()) : f.host_reason()) << '\n';
    try {
      // Tries to keep what was read before the failure; if this fails as well, only the first
      // failure is reported.
      run.save();
    } catch (const Failure&) {
    }
    outcome = {exit_failure, "The rescue failed."};
  }
  view.end(watch.progress(steady_seconds()), rescue_summary(run.map, run.domain), outcome.ending);
  return outcome;
}

}  // namespace

int run_rescue_command(const RescueOptions& o, const ConsoleMaker& make_console, std::ostream& out,
                       std::ostream& err, std::ostream* progress) {
  const auto refuse = [&err](const Refusal& r) {
    err << "torvek: " << r.line << '\n';
    return r.status;
  };
  if (std::optional<Refusal> r = check_paths(o)) return refuse(*r);
  SourceDeviceOpen opened = open_source_device(o.source, kind_of_path(o.source));
  if (!opened.device) return refuse({exit_failure, "cannot read " + host_reason(o.source, opened.error)});
  SourceDevice& source = *opened.device;
  if (!source.size_known()) return refuse({exit_failure, "cannot tell the size of " + o.source});
  const std::uint64_t size = source.size_bytes();
  Domain domain;
  if (std::optional<Refusal> r = domain_of(o, size, domain, err)) return refuse(*r);
  // Must come before the image is opened, which may create it: load_map refuses a map with
  // finished bytes whose image is not there, and would no longer notice.
  LoadedMap loaded = load_map(o, size);
  if (loaded.refusal) return refuse(*loaded.refusal);
  ImageOpen image = open_image_file(o.image, size);
  if (!image.image) return refuse({exit_failure, image.problem});
  // Refers to the map inside `loaded`, which the phases change in place and the summary at the end
  // reads.
  Run run{o, source, *image.image, *loaded.map, domain};
  // The map is there from the start, so that the image never is without
  // it, and a map that cannot be written is found before any reading.
  try {
    run.write_map();
  } catch (const Failure& f) {
    // An image just made would be left without a map, and check_paths would then refuse the next
    // run. An image that was there before is kept.
    if (image.created) ::unlink(o.image.c_str());
    return refuse({exit_failure, "cannot write the map " + f.host_reason()});
  }
  // Outside the block, so that the console and the signal handlers are gone before the summary is
  // printed.
  Outcome outcome;
  {
    std::unique_ptr<Console> console = make_console ? make_console() : nullptr;
    // Installed after the console, so that these handlers, not the
    // console's, hear the signals; taken away before it is.
    const StopSignals signals;
    // An empty console maker and one that returns null both lead to the line view.
    if (console) {
      ScreenView view(*console, RescueNames{o.source, o.image, o.mapfile});
      outcome = rescue(run, view, signals, err);
    } else {
      LineView view(progress);
      outcome = rescue(run, view, signals, err);
    }
  }
  out << rescue_summary(run.map, domain) << '\n';
  // Only a stop still needs its line here: a failure was printed by rescue() when it was caught,
  // and a finished rescue has its summary.
  if (outcome.status != exit_ok && outcome.status != exit_failure) err << "torvek: " << outcome.ending << '\n';
  return outcome.status;
}

}  // namespace torvek
