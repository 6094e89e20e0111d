#include "tests/rescue/rescue_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "rescue/map_text.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/temp_dir.h"

namespace torvek::testing {

RescueProcess::RescueProcess(const TempDir& dir, std::vector<std::string> args, const std::string& form)
    : out(dir.file("stdout")), err(dir.file("stderr")) {
  args.insert(args.begin(), {TORVEK_BINARY, form});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

int RescueProcess::status() {
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

std::string RescueProcess::out_text() const { return fixtures::read_file(out); }
std::string RescueProcess::err_text() const { return fixtures::read_file(err); }

int run_rescue(const TempDir& dir, const std::vector<std::string>& args) {
  RescueProcess p(dir, args);
  const int status = p.status();
  if (status != 0) ADD_FAILURE() << "torvek rescue said: " << p.err_text();
  return status;
}

RescueMap read_map(const std::string& path) {
  const MapParse parsed = parse_map_text(fixtures::read_file(path));
  EXPECT_TRUE(parsed.map) << path << ": " << parsed.error;
  if (!parsed.map) return {};
  EXPECT_TRUE(well_formed(*parsed.map));
  return *parsed.map;
}

std::set<std::uint64_t> bad_sectors_of(const RescueMap& map) {
  std::set<std::uint64_t> out;
  for (const MapBlock& b : map.blocks)
    if (b.status == BlockStatus::bad_sector)
      for (std::uint64_t s = b.block.pos / 512; s < (b.block.end() + 511) / 512; ++s) out.insert(s);
  return out;
}

bool finished_bytes_match(const RescueMap& map, const std::string& source, const std::string& image) {
  if (image.size() < map_size(map)) return false;
  for (const MapBlock& b : map.blocks)
    if (b.status == BlockStatus::finished && source.compare(b.block.pos, b.block.size, image, b.block.pos, b.block.size) != 0)
      return false;
  return true;
}

std::set<std::uint64_t> sector_run(std::uint64_t first, std::uint64_t last) {
  std::set<std::uint64_t> s;
  for (std::uint64_t i = first; i <= last; ++i) s.insert(i);
  return s;
}

std::string disk_bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

}  // namespace torvek::testing
