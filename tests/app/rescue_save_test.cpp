// The rescue's map after a power cut: the command run in this process
// with every sync and rename it makes seen by the probe. Each map put in
// place claims only bytes that the image had on its disk by then (the
// image synced first, its bytes as they were at that sync), and each is
// written whole, synced, renamed, and its folder synced after.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/disk/map_text.h"
#include "app/rescue_command.h"
#include "tests/disk/disk_test_support.h"
#include "tests/fixtures/floppy_image.h"
#include "tests/support/fsync_probe.h"
#include "tests/support/temp_dir.h"

namespace torvek {
namespace {

using fixtures::read_file;
using fixtures::write_file;
using testing::FsyncProbe;
using testing::same_inode;
using testing::SyncCall;
using testing::SyncEvent;
using testing::TempDir;

constexpr std::size_t mib = 1024 * 1024;

struct Paths {
  std::string source, image, map;
};

int rescue(const Paths& p, std::ostream& err) {
  RescueOptions o;
  o.source = p.source;
  o.image = p.image;
  o.mapfile = p.map;
  o.words = {p.source, p.image, p.map};
  std::ostringstream out;
  return run_rescue_command(o, nullptr, out, err, nullptr);
}

// Watches a rescue's syncs: the image's bytes as each sync of it made them
// durable, and every map put in place checked against the last of them.
struct SaveWatch {
  const Paths& paths;
  const std::string& source;
  std::string durable_image = "";  // as at the last sync of the image; "" before any
  std::vector<std::string> faults = {};
  std::size_t maps_seen = 0;
  std::uint64_t most_claimed = 0;

  void look(const SyncEvent& e) {
    if (e.sync() && same_inode(e.file, testing::file_at(paths.image.c_str()))) durable_image = read_file(paths.image);
    if (e.call != SyncCall::rename || e.to != paths.map) return;
    ++maps_seen;
    const MapParse parsed = parse_map_text(read_file(e.from));
    if (!parsed.map) {
      faults.push_back("a map that does not parse put in place: " + parsed.error);
      return;
    }
    for (const MapBlock& b : parsed.map->blocks) {
      if (b.status != BlockStatus::finished) continue;
      most_claimed = std::max(most_claimed, bytes_of(*parsed.map, BlockStatus::finished));
      if (durable_image.size() < b.block.end() ||
          durable_image.compare(b.block.pos, b.block.size, source, b.block.pos, b.block.size) != 0)
        faults.push_back("map " + std::to_string(maps_seen) + " claims bytes " + std::to_string(b.block.pos) + " to " +
                         std::to_string(b.block.end()) + " that the image did not have at its last sync");
    }
  }
};

struct SaveCase {
  const char* name;
  bool resumed;  // a map and image from an earlier run are there
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class RescueSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(RescueSave, NoMapPutInPlaceClaimsBytesTheImageHadNotSynced) {
  TempDir dir;
  const Paths paths{dir.file("disk.img"), dir.file("copy.img"), dir.file("copy.img.map")};
  const std::string source = testing::patterned_bytes(4 * mib, 7);
  write_file(paths.source, source);
  if (GetParam().resumed) {
    // The first half rescued by a run that ended well.
    std::string image(4 * mib, '\0');
    image.replace(0, 2 * mib, source, 0, 2 * mib);
    write_file(paths.image, image);
    RescueMap map = fresh_map(4 * mib);
    set_status(map, {0, 2 * mib}, BlockStatus::finished);
    write_file(paths.map, map_text(map, {}));
    ::sync();
  }
  FsyncProbe probe;
  SaveWatch watch{paths, source};
  if (GetParam().resumed) watch.durable_image = read_file(paths.image);  // synced above
  probe.before_each([&](const SyncEvent& e) { watch.look(e); });
  std::ostringstream err;
  ASSERT_EQ(rescue(paths, err), 0) << err.str();
  probe.before_each(nullptr);
  const std::vector<SyncEvent> events = probe.events();
  EXPECT_TRUE(watch.faults.empty()) << watch.faults.front();
  EXPECT_GE(watch.maps_seen, 2u);  // the map of the start, and of the end
  EXPECT_EQ(watch.most_claimed, 4 * mib);
  EXPECT_EQ(testing::replace_faults(events, paths.map, testing::file_at(dir.path().c_str())), "");
  // In order at the end: the image synced, the map written and synced,
  // renamed, its folder synced. A range sync only starts writing: it is
  // no sync of the image.
  const testing::SyncedFile image = testing::file_at(paths.image.c_str());
  std::size_t last_rename = events.size(), last_image_sync = events.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].call == SyncCall::rename && events[i].to == paths.map) last_rename = i;
    if (events[i].sync() && same_inode(events[i].file, image)) last_image_sync = i;
  }
  ASSERT_LT(last_rename, events.size());
  ASSERT_LT(last_image_sync, events.size()) << "the image was never synced";
  EXPECT_LT(last_image_sync, last_rename);
  bool map_synced_between = false;
  for (std::size_t i = last_image_sync + 1; i < last_rename; ++i)
    map_synced_between = map_synced_between || (events[i].sync() && events[i].file == events[last_rename].file);
  EXPECT_TRUE(map_synced_between) << "the last map was not synced between the image's sync and its rename";
}

INSTANTIATE_TEST_SUITE_P(Runs, RescueSave,
                         ::testing::Values(SaveCase{"Fresh", false}, SaveCase{"Resumed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An image that cannot be synced: the map keeps claiming only what it
// claimed before, and the rescue fails.
TEST(RescueSave, AnImageSyncThatFailsLeavesTheMapAsItWas) {
  TempDir dir;
  const Paths paths{dir.file("disk.img"), dir.file("copy.img"), dir.file("copy.img.map")};
  write_file(paths.source, testing::patterned_bytes(2 * mib, 8));
  FsyncProbe probe;
  probe.before_each([&](const SyncEvent& e) {
    const testing::SyncedFile image = testing::file_at(paths.image.c_str());
    if (e.sync() && same_inode(e.file, image))
      probe.fail_where([image](const testing::SyncedFile& f) { return same_inode(f, image); }, EIO);
  });
  std::ostringstream err;
  EXPECT_EQ(rescue(paths, err), 1);
  EXPECT_NE(err.str().find("Input/output error"), std::string::npos) << err.str();
  const MapParse parsed = parse_map_text(read_file(paths.map));
  ASSERT_TRUE(parsed.map) << parsed.error;
  EXPECT_EQ(bytes_of(*parsed.map, BlockStatus::finished), 0u);
}

}  // namespace
}  // namespace torvek
