// The peak memory of `torvek dump` (the largest resident set of the real
// binary, from wait4) over a 256 MiB image whose fate alternates every
// sector, kept and empty, with and without --report, beside the same read
// of a dense image of kept sectors only in the same run. The map of the
// alternating read is checked whole: one run per sector, every kept run
// at the offset its file holds it. Each read is run a few times and counts
// by its median. Goal: at most 16 MiB either way.
//   dump_memory_bench [SCRATCH_DIR]   (default: the temporary directory)
// TORVEK_BINARY in the environment names another binary (an older build,
// for figures before and after).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t image_sectors = 256 * 2048;  // 256 MiB
constexpr std::uint64_t sectors_per_file = 720;      // --max-kb 360
constexpr int repetitions = 3;
constexpr double goal_mib = 16;

std::string torvek_binary() {
  const char* given = std::getenv("TORVEK_BINARY");
  return given && *given ? given : TORVEK_BINARY;
}

// Varied text, never uniform, never a byte 26: every byte reaches the file.
std::string kept_sector(std::uint64_t n) {
  std::string s(512, ' ');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + (n * 7 + i * 3) % 26);
  return s;
}

void write_image(const std::string& path, bool alternating) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string empty(512, '\0');
  for (std::uint64_t n = 0; n < image_sectors; ++n) out << (alternating && n % 2 == 1 ? empty : kept_sector(n));
  if (!out) throw std::runtime_error("cannot write " + path);
}

struct Run {
  int status = -1;
  double peak_mib = 0;
};

Run run_binary(const std::vector<std::string>& args) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::freopen("/dev/null", "w", stdout);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  return Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<double>(usage.ru_maxrss) / 1024};
}

double median_peak(const std::vector<std::string>& args, const std::string& out_dir) {
  std::vector<double> peaks;
  for (int i = 0; i < repetitions; ++i) {
    fs::remove_all(out_dir);
    fs::create_directory(out_dir);
    const Run r = run_binary(args);
    if (r.status != 0) throw std::runtime_error("torvek dump ended with status " + std::to_string(r.status));
    peaks.push_back(r.peak_mib);
  }
  std::sort(peaks.begin(), peaks.end());
  return peaks[peaks.size() / 2];
}

// "" when the map has one line per sector of the alternating image, in
// order, kept ones where their file holds them; else the first fault.
std::string check_alternating_map(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::uint64_t next = 0;
  while (std::getline(in, line)) {
    if (line.starts_with("#")) continue;
    std::istringstream fields(line);
    std::uint64_t first = 0, last = 0, offset = 0, bytes = 0;
    std::string fate, file;
    fields >> first >> last >> fate;
    const std::string where = "line for sector " + std::to_string(first) + ": ";
    if (first != next || last != next) return where + "expected sector " + std::to_string(next) + " alone";
    if (fate != (next % 2 == 0 ? "kept" : "empty")) return where + "fate " + fate;
    if (fate == "kept") {
      fields >> file >> offset >> bytes;
      const std::uint64_t kept = next / 2;
      const std::string want = "TORVEK" + std::to_string(kept / sectors_per_file + 1) + ".DAT";
      if (file != want || offset != kept % sectors_per_file * 512 || bytes != 512)
        return where + "file " + file + " offset " + std::to_string(offset) + " bytes " + std::to_string(bytes);
    }
    ++next;
  }
  if (next != image_sectors) return "the map ends at sector " + std::to_string(next);
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  // Not a Google Benchmark program: a --benchmark flag would otherwise be
  // taken for the folder.
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: dump_memory_bench [SCRATCH_DIR]\n");
    return 2;
  }
  const fs::path scratch = fs::path(argc > 1 ? argv[1] : fs::temp_directory_path().string()) /
                           ("torvek-memory-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  int status = 0;
  try {
    const std::string dense = (scratch / "dense.img").string(), alternating = (scratch / "alternating.img").string();
    const std::string out = (scratch / "out").string(), map = (scratch / "read.map").string();
    write_image(dense, false);
    write_image(alternating, true);
    const std::string torvek = torvek_binary();
    const double dense_mib = median_peak({torvek, "dump", dense, out}, out);
    const double plain_mib = median_peak({torvek, "dump", alternating, out}, out);
    const double report_mib = median_peak({torvek, "dump", "--report", map, alternating, out}, out);
    const std::string map_fault = check_alternating_map(map);
    std::printf("peak resident set of torvek dump over 256 MiB (%s), median of %d:\n", torvek.c_str(), repetitions);
    std::printf("  dense image, every sector kept        %6.1f MiB\n", dense_mib);
    std::printf("  alternating kept and empty            %6.1f MiB  (%.2f x dense)\n", plain_mib,
                plain_mib / dense_mib);
    std::printf("  alternating, with --report            %6.1f MiB  (%.2f x dense)\n", report_mib,
                report_mib / dense_mib);
    std::printf("  the map: %s\n", map_fault.empty() ? "complete and exact" : map_fault.c_str());
    const bool met = plain_mib <= goal_mib && report_mib <= goal_mib && map_fault.empty();
    std::printf("goal (at most %.0f MiB either way, the map exact): %s\n", goal_mib, met ? "met" : "NOT MET");
    status = met ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dump_memory_bench: %s\n", e.what());
    status = 2;
  }
  fs::remove_all(scratch);
  return status;
}
