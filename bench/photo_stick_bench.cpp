// `torvek dump --text --split` of a 1 GiB photo stick beside PhotoRec's
// search of it (`photorec /cmd IMAGE search`): real JPEG photos, made here
// with libjpeg from noisy gradients so that they compress as camera photos
// do, each starting on a 4 KiB cluster, and 40 English documents between
// them; and the same stick with random data behind each photo's headers,
// which PhotoRec drops after a look, the quickest stick for it. Both run as programs, back to back in each pair, in turns which
// goes first, so a burst of the machine's other work falls on both; prints
// the median ratio of the pairs and their spread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/measured_run.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::uint64_t image_bytes = std::uint64_t{1} << 30;
constexpr std::uint64_t cluster = 4096;
constexpr int documents = 40;
constexpr int photo_variants = 6;
constexpr int pairs = 7;

// A photo of `width` x `height`: a gradient under noise, at the quality a
// camera saves.
std::string jpeg_photo(unsigned seed, int width, int height) {
  std::mt19937 random(seed);
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 92, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k)
        row[static_cast<std::size_t>(x * 3 + k)] =
            static_cast<unsigned char>(std::clamp((x * (k + 1) + y * (3 - k)) / 16 % 256 + static_cast<int>(random() % 48) - 24, 0, 255));
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::string photo(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return photo;
}

// The same photo's headers before random compressed data of its length,
// a NUL stuffed after each byte 255 as JPEG does: data that no decoder
// takes, which PhotoRec checks and drops.
std::string jpeg_like(const std::string& photo, unsigned seed) {
  const std::size_t scan = photo.find("\xFF\xDA");
  if (scan == std::string::npos) throw std::logic_error("no scan in the photo");
  const std::size_t data = scan + 2 + (static_cast<unsigned char>(photo[scan + 2]) << 8 | static_cast<unsigned char>(photo[scan + 3]));
  std::mt19937 random(seed);
  std::string out = photo.substr(0, data);
  while (out.size() + 2 < photo.size()) {
    const char b = static_cast<char>(random());
    out += b;
    if (b == '\xFF') out += '\0';
  }
  return out + "\xFF\xD9";
}

std::string document(unsigned seed) {
  static const char* const words[] = {"the", "of", "and", "to", "in", "a", "is", "that", "for", "invoice", "May",
                                      "report", "disk", "letters", "since", "number", "between", "Monday", "office"};
  std::mt19937 random(seed);
  std::string text;
  const std::size_t size = 4096 + random() % 36864;
  while (text.size() < size) {
    text += words[random() % std::size(words)];
    text += random() % 12 == 0 ? ".\r\n" : " ";
  }
  return text;
}

// Photos to the end, each on a cluster, and a document after about every
// fortieth of the stick.
void write_stick(const std::string& path, bool real_photos) {
  std::vector<std::string> photos;
  for (int v = 0; v < photo_variants; ++v) {
    photos.push_back(jpeg_photo(v + 1, 2048 + 256 * v, 1536));
    if (!real_photos) photos.back() = jpeg_like(photos.back(), v + 1);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  auto put = [&](const std::string& bytes, std::uint64_t at) {
    if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot write " + path);
    return (at + bytes.size() + cluster - 1) / cluster * cluster;
  };
  std::uint64_t at = 0;
  int written = 0;
  for (unsigned n = 0;; ++n) {
    const bool doc = written < documents && at >= image_bytes / documents * static_cast<std::uint64_t>(written);
    const std::string& next = doc ? document(n) : photos[n % photos.size()];
    if (at + next.size() > image_bytes) break;
    at = put(next, at);
    written += doc;
  }
  if (::ftruncate(fd, static_cast<off_t>(image_bytes)) != 0) throw std::runtime_error("cannot size " + path);
  ::close(fd);
  if (written != documents) throw std::logic_error("the stick holds too few documents");
}

std::map<std::string, std::vector<double>> ratios;

void pair_run(benchmark::State& state, const std::string& content) {
  torvek::testing::TempDir dir;
  const std::string image = dir.file("stick.img");
  write_stick(image, content == "photos");
  const std::string ours = dir.file("letters"), theirs = dir.file("recup");
  int turn = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(ours);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("recup", 0) == 0) std::filesystem::remove_all(e.path());
    const std::vector<std::string> dump = {torvek::bench::torvek_binary(), "dump", "--text", "--split", image, ours};
    const std::vector<std::string> photorec = {"photorec", "/d", theirs, "/cmd", image, "search"};
    torvek::bench::MeasuredRun a, b;
    if (turn++ % 2 == 0) {
      a = torvek::bench::measured_run(dump);
      b = torvek::bench::measured_run(photorec);
    } else {
      b = torvek::bench::measured_run(photorec);
      a = torvek::bench::measured_run(dump);
    }
    if (!a.ok || !b.ok) {
      state.SkipWithError("the dump or PhotoRec failed");
      return;
    }
    state.SetIterationTime(a.seconds);
    state.counters["photorec_ms"] = b.seconds * 1e3;
    ratios[content].push_back(a.seconds / b.seconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::vector<std::string> contents = {"photos", "photo_like_data"};
  for (const std::string& c : contents)
    benchmark::RegisterBenchmark(("TextSplitBesidePhotoRec/" + c).c_str(), pair_run, c)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(pairs);
  benchmark::RunSpecifiedBenchmarks();
  for (const std::string& c : contents) {
    std::vector<double>& r = ratios[c];
    if (r.empty()) continue;
    std::sort(r.begin(), r.end());
    std::printf("1 GiB stick of %s and 40 documents, dump --text --split beside photorec /cmd search: median "
                "ratio %.3f of %zu pairs, %.3f to %.3f (goal: at most 1.0)\n",
                c.c_str(), r[r.size() / 2], r.size(), r.front(), r.back());
  }
  benchmark::Shutdown();
  return 0;
}
