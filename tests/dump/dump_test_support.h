// Shared pieces of the dump tests: sector contents, images on disk, the
// drive map over them, an independent model of what the output files must
// hold, and the screen as expected cell by cell.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "platform/disk/drive_map.h"
#include "platform/disk/host_disks.h"
#include "platform/console/screen.h"
#include "tests/support/read_seams.h"
#include "tests/support/temp_dir.h"

namespace torvek::testing {

inline constexpr int sector_bytes = 512;

// A readable sector of printable text that differs for every seed.
std::string text_sector(unsigned seed);
std::string filled_sector(unsigned char byte);
// The given bytes, then blanks up to 512.
std::string bytes_then_blanks(const std::vector<int>& bytes);
// 511 blanks and a byte 0: what a failed read leaves in the buffer.
std::string fill_pattern();

// A read drive A (an image file) and a target drive C (an empty directory)
// in a temporary directory of their own.
struct DumpDrives {
  TempDir dir;
  std::string image = dir.file("disk.img");
  std::string target = dir.file("target");

  DumpDrives();
  void write_image(const std::vector<std::string>& sectors) const;
  // A sparse image of `total` sectors, zero but for the ones given.
  void write_sparse_image(unsigned total, const std::map<unsigned, std::string>& sectors) const;
  DriveMap map(const std::set<std::uint64_t>& unreadable = {}) const;

  // TORVEKn.DAT files of the target, in file-number order, with a check
  // that nothing else of that form is there.
  std::vector<std::string> output_files() const;
  std::vector<std::string> target_names() const;  // every name, sorted
};

// What the output files hold: the sectors in order (nullopt for one that
// cannot be read), each kept one cut into files of `quota` kept sectors.
std::vector<std::string> expected_files(const std::vector<std::optional<std::string>>& sectors,
                                        bool translate, int quota);

// The screen as expected: starting from a copy, blank rectangles and texts
// in black on grey, then a listing of the cells that differ from the real one.
struct ExpectedScreen {
  CellGrid cells;
  void clear(int top, int left, int bottom, int right);
  void text(int row, int col, const std::string& text);
};
std::string screen_differences(const CellGrid& want, const CellGrid& got);

// A full-screen read as the program asks for it: drive letters, the
// translate switch as the screen shows it, and the last sector with the
// fraction the size dialog may give.
struct ScreenRequest {
  std::string read_drive = "A";
  std::string target_drive = "C";
  int max_kilobytes = 360;
  std::string translate = "OFF";
  std::uint64_t start_sector = 0;
  SectorBound last_sector;
  bool text_only = false;
  bool split = false;
};

ReadOptions read_options_of(const ScreenRequest& request);

// What a test puts between the drives and a full-screen read.
struct Between {
  std::function<void(std::uint64_t)> before_read{};  // told of each sector before it is read
  OutputTarget* target = nullptr;                  // in place of the target drive's own
  ReadListener* watcher = nullptr;
};

// The full-screen read of the request's drives of `disks`.
ReadEnd screen_dump(Console& console, HostDisks& disks, const ScreenRequest& request,
                       const Between& between = {});

// The target drive C answers the room question with the free cluster
// counts given (clusters of 4 sectors), one per question, then with
// plenty. At question `plant_at` a file `plant_name` appears in the
// target, as if the new disk put in had it.
class TargetSpace : public TargetBetween {
 public:
  TargetSpace(HostDisks& disks, std::vector<std::int16_t> free_clusters);
  std::uint64_t room() override;

  int queries = 0;
  int plant_at = 0;
  std::string plant_name;

 private:
  std::string target_;
  std::vector<std::int16_t> free_;
};

// A setup screen stand-in: every cell a different character in an
// attribute the dump never uses, so every cell it touches shows.
void paint_background(Screen& s);

}  // namespace torvek::testing
