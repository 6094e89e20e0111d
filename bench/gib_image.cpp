/*
 * Writes a repeatable test image and offers two ways to turn a drive into files: the program's
 * dump, run against a scripted console, and a plain copy that drops the bytes 26. The GibImage
 * constructor makes both the image and the target folder the output goes to. dump_whole_drive
 * needs source and target as the map drives_over builds, while copy_without_26 takes bare paths.
 * Errors in making the image or the copy are thrown; a dump without its completion message returns
 * false.
 */
#include "bench/gib_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "dump/dump.h"
#include "platform/disk/host_disks.h"
#include "tests/support/test_console.h"

namespace torvek::bench {

namespace {

constexpr std::size_t sector = 512;
constexpr std::size_t stripe_sectors = 128;  // 64 KiB
constexpr std::size_t stripes_per_mib = 16;
constexpr std::size_t text_stripes = 10;    // then 3 random, then 3 holes
constexpr std::size_t random_stripes = 3;
// Eight divides the 16 stripes of a MiB, so every MiB has the same content: text stripes 8 and 9
// reuse variants 0 and 1, and random stripes 10 to 12 take variants 2 to 4.
constexpr std::size_t stripe_variants = 8;
const std::string copy_prefix = "copy";

// Mixed-case words with the phrase's first letters and its halves, so a
// search meets many starts that lead nowhere.
std::string text_stripe(unsigned variant) {
  static const char* const words[] = {"Quarry ", "salvage ", "Sector ", "floppy ", "qua ",
                                      "DATA ",   "flux\r\n",  "text ",   "Quantum", "disk "};
  std::string stripe;
  for (std::size_t n = 0; n < stripe_sectors; ++n) {
    std::string s;
    // Variant and sector shift the starting index: variant 0, sector 0 takes words 0, 7, 4, 2 and
    // begins "Quarry text qua Sector ".
    for (std::size_t i = variant * 31 + n; s.size() < sector; ++i) s += words[(i * 7 + i / 3) % 10];
    s.resize(sector);
    if (n % 16 == 0) s[sector - 1] = 26;
    // Blanks sectors 31, 63, 95 and 127. None is a multiple of 16, so a stripe keeps all eight of
    // its bytes 26.
    if (n % 32 == 31) s.assign(sector, ' ');
    stripe += s;
  }
  return stripe;
}

std::string random_stripe(unsigned variant) {
  std::mt19937 random(variant + 1);
  std::string stripe(stripe_sectors * sector, '\0');
  for (char& c : stripe) c = static_cast<char>(random() & 0xFF);
  return stripe;
}

void write_all_at(int fd, const std::string& bytes, std::uint64_t offset) {
  if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("cannot write the benchmark image");
}

void write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n <= 0) throw std::runtime_error("cannot write the copy");
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string upper_case(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return s;
}

// Squeezes the bytes 26 out of a block in place.
std::size_t without_26(char* start, std::size_t size) {
  char* const end = start + size;
  char* kept_end = start;
  for (char* from = start; from < end;) {
    char* mark = static_cast<char*>(std::memchr(from, 26, static_cast<std::size_t>(end - from)));
    if (!mark) mark = end;
    // Until the first 26 is met the kept bytes are already in place and need no move. After it the
    // ranges may overlap, hence memmove: in "ab", 26, "cd" the "cd" moves from offset 3 to 2, and
    // the result is 4.
    if (kept_end != from) std::memmove(kept_end, from, static_cast<std::size_t>(mark - from));
    kept_end += mark - from;
    from = mark + 1;
  }
  return static_cast<std::size_t>(kept_end - start);
}

void close_synced(int fd) {
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

struct FreeAligned {
  void operator()(char* p) const { std::free(p); }
};

// As the dump deletes the files of the dump before it, the copy deletes
// its own, and so writes new files too.
void remove_earlier_copies(const std::string& target) {
  for (const auto& entry : std::filesystem::directory_iterator(target))
    if (entry.path().filename().string().rfind(copy_prefix, 0) == 0) ::unlink(entry.path().c_str());
}

}  // namespace

GibImage::GibImage(std::uint64_t size) : sectors(size) {
  std::filesystem::create_directory(target);
  std::vector<std::string> texts, randoms;
  for (unsigned v = 0; v < stripe_variants; ++v) {
    texts.push_back(text_stripe(v));
    randoms.push_back(random_stripe(v));
    if (upper_case(texts.back()).find(upper_case(absent_phrase)) != std::string::npos)
      throw std::logic_error("the image text holds the search phrase");
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  const std::uint64_t bytes = sectors * sector;
  // Sizing comes first so that the stripes skipped below still exist as holes, even at the end of
  // the file.
  if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) throw std::runtime_error("cannot size " + path);
  const std::uint64_t stripe_bytes = stripe_sectors * sector;
  for (std::uint64_t at = 0, n = 0; at < bytes; at += stripe_bytes, ++n) {
    const std::size_t kind = n % stripes_per_mib;
    if (kind < text_stripes) write_all_at(fd, texts[n % stripe_variants], at);
    else if (kind < text_stripes + random_stripes) write_all_at(fd, randoms[n % stripe_variants], at);
  }
  ::close(fd);
}

DriveMap drives_over(const std::string& source, DriveKind kind, const std::string& target) {
  DriveMap map;
  map['A'] = Drive{source, kind, {}};
  map['C'] = Drive{target, DriveKind::directory, {}};
  map.current = 'C';
  return map;
}

bool dump_whole_drive(const DriveMap& map, std::uint64_t sectors, bool text_only) {
  // The range includes its last sector, so `sectors` must be at least 1; zero would wrap around to
  // the largest 64-bit number.
  const ReadOptions options{.text_only = text_only, .range = {0, sectors - 1}};
  const ShownRead shown{.read_drive = 'A', .target_drive = 'C',
                        .last_sector = SectorBound{sectors - 1, 0}, .target_directory = map['C'].path};
  HostDisks disks(map);
  testing::TestConsole console;  // no keys: the completion wait ends the run
  try {
    // The dump is expected to stop by exception, when it waits for a key the script lacks. Since
    // any such wait throws, the screen text decides whether it was the completion wait.
    dump_sectors(console, *disks.open_device('A'), *disks.open_target('C'), options, shown);
  } catch (const testing::ScriptExhausted&) {
    return console.text_at(18, 29, 23) == "DISK READ IS COMPLETED!";
  }
  return false;
}

void copy_without_26(const std::string& source, bool direct, const std::string& target) {
  remove_earlier_copies(target);
  // O_DIRECT needs an aligned buffer, and aligned_alloc a size that is a multiple of the
  // alignment; 1 MiB is one of 4096.
  const std::unique_ptr<char, FreeAligned> block(static_cast<char*>(std::aligned_alloc(4096, copy_block)));
  const int in = ::open(source.c_str(), O_RDONLY | (direct ? O_DIRECT : 0));
  if (in < 0 || !block) throw std::runtime_error("cannot open " + source);
  int out = -1;
  int file_number = 0;
  // Starting as if a file were full makes the first kept byte open file 1; with nothing kept, no
  // file is made.
  std::size_t in_file = output_file_bytes;
  for (ssize_t n; (n = ::read(in, block.get(), copy_block)) > 0;) {
    const char* kept = block.get();
    std::size_t left = without_26(block.get(), static_cast<std::size_t>(n));
    while (left > 0) {
      if (in_file == output_file_bytes) {
        close_synced(out);
        const std::string name = target + "/" + copy_prefix + std::to_string(++file_number);
        out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) throw std::runtime_error("cannot create " + name);
        in_file = 0;
      }
      // Files run on across blocks: 1,048,576 kept bytes fill two files of 368,640 and put 311,296
      // into a third, which the next block tops up.
      const std::size_t take = std::min(left, output_file_bytes - in_file);
      write_all(out, kept, take);
      kept += take;
      left -= take;
      in_file += take;
    }
  }
  close_synced(out);
  ::close(in);
}

}  // namespace torvek::bench
