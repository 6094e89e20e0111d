// An in-memory drive pair for the program tests: a read drive whose size
// the test chooses and whose sectors are generated, and a target that
// keeps the output files in a map. It counts what the flow asked. The
// read takes its device and target from it too, over the same state.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk/disks.h"
#include "platform/disk/drive_opener.h"

namespace torvek::testing {

// The bytes sector `n` of the fake read drive holds: varied, never uniform,
// with bit 7 set on some bytes and a byte 26 in every sector.
std::string fake_sector(std::uint64_t n);

class FakeDisks : public DiskServices, public DriveOpener {
 public:
  char read_letter = 'A';
  DriveSize read_size{.reads_sectors = true, .recognised = true, .sectors = 2880};
  Geometry target_geometry{512, 64, 32767, 32767};  // the target's room too: free clusters of it
  // Raised once by the size determination of the read drive, with the reason.
  std::optional<int> read_size_failure;
  std::string read_size_reason;
  int probe_result = -1;
  // Each raised once, by the first call of its operation; the first by
  // the clearing of old output files too.
  std::optional<int> find_first_failure;
  std::optional<int> open_failure;
  std::optional<int> append_failure;
  char current = 'C';

  int probes = 0;
  std::vector<std::uint64_t> reads;           // every sector read, in order
  std::map<std::string, std::string> files;   // output path ("C:\\TORVEK1.DAT") -> bytes

  DriveSize read_drive_size(std::string_view drive) override;
  Geometry geometry(std::string_view drive) override;
  int current_drive() override { return current; }
  int find_first(std::string_view pattern, NameRule only) override;
  int write_probe(std::string_view drive) override;
  void close_output() override {}
  void delete_files(std::string_view pattern, NameRule only) override;
  std::unique_ptr<SectorDevice> open_device(char letter) override;
  std::unique_ptr<OutputTarget> open_target(char letter) override;

};

}  // namespace torvek::testing
