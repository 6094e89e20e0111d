// The browser over the real disk services: an image of 65,536 sectors with
// text at known sectors beyond 32767 and an unreadable sector.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "browser/goto_search.h"
#include "browser/selection.h"
#include "platform/disk/host_disks.h"
#include "platform/console/keys.h"
#include "tests/browser/browser_fakes.h"
#include "tests/support/temp_dir.h"

namespace torvek::testing {
namespace {

// The last sector is 65535, the upper bound the tests hand to the browser and the search.
constexpr long sectors = 65536;
// This sector gets its text like the other marked ones but is also listed as unreadable in the
// drive map. If "AT 40001." ever showed up or was found, the read had gone through when it should
// have failed.
constexpr unsigned unreadable_sector = 40001;

// A sparse image: zero sectors except for "AT <n>." at the start of each
// of the given sectors.
void write_image(const std::string& path, const std::vector<long>& marked) {
  // The fatal ASSERT macros return from the function they stand in, so this helper has to return
  // void.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Sets the full length before any text is written. Without it the file would end just after "AT
  // 65535.", and the last sector would be cut short.
  ASSERT_EQ(::ftruncate(fd, sectors * sector_size), 0);
  for (long n : marked) {
    const std::string text = "AT " + std::to_string(n) + ".";
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), n * sector_size),
              static_cast<ssize_t>(text.size()));
  }
  ::close(fd);
}

class HostBrowse : public ::testing::Test {
 protected:
  void SetUp() override {
    image = dir.file("big.img");
    write_image(image, {0, 32767, 32768, 40000, unreadable_sector, 65535});
    DriveMap map;
    map['A'] = Drive{image, DriveKind::image, {unreadable_sector}};
    disks = std::make_unique<HostDisks>(map);
    device = disks->open_device('A');
  }

  // Members are destroyed in reverse order, so the device goes before the HostDisks that opened
  // it, and the directory holding the image goes last.
  TempDir dir;
  std::string image;
  std::unique_ptr<HostDisks> disks;
  std::unique_ptr<SectorDevice> device;
};

struct Stop {
  std::vector<std::string> keys;  // leading to the sector
  long shown;
  std::string text;  // at (7, 1)
  // A running total, not the beeps of this stop alone; only the last stop's figure is compared.
  unsigned beeps;
};

TEST_F(HostBrowse, ShowsHighAndUnreadableSectors) {
  const std::string f5 = key::extended(key::f5), pg_dn = key::extended(key::page_down),
                    pg_up = key::extended(key::page_up);
  // Five digits go without Enter, since the fifth sets off the jump. The last two stops page past
  // the end, which beeps and stays on 65535, and then back to an unmarked sector.
  const std::vector<Stop> stops = {
      {{f5, "3", "2", "7", "6", "7"}, 32767, "AT 32767.", 0},
      {{pg_dn}, 32768, "AT 32768.", 0},
      {{f5, "4", "0", "0", "0", "0"}, 40000, "AT 40000.", 0},
      {{pg_dn}, 40001, "", 0},  // its text never reaches the screen
      {{f5, "6", "5", "5", "3", "5"}, 65535, "AT 65535.", 0},
      {{pg_dn}, 65535, "AT 65535.", 1},
      {{pg_up}, 65534, "", 1},
  };
  RecordingConsole console;
  for (const Stop& stop : stops) {
    for (const std::string& k : stop.keys) console.key(k);
  }
  console.ext(key::f9);
  SectorBound begin{0, 0}, end{65535, 0};
  ASSERT_EQ(select_sectors(console, *device, begin, end, false), SelectionEnd::read);

  // The screen each stop leaves is the one seen when the next key is taken.
  std::size_t index = 0;
  // The first stop has six keys, so its screen is in taken[6], stored when PgDn was handed out.
  // After all 22 keys the index is that of the closing F9.
  for (const Stop& stop : stops) {
    index += stop.keys.size();
    const Screen& s = console.taken[index].screen;
    EXPECT_EQ(raw_text(s, 19, 56, 8), (number_form(stop.shown) + "        ").substr(0, 8));
    // The 20 blanks make an empty text a real check: for 40001 they show that the start of the row
    // stayed blank.
    const std::string want = stop.text + std::string(20, ' ');
    EXPECT_EQ(raw_text(s, 7, 1, static_cast<int>(want.size())), want) << "sector " << stop.shown;
  }
  EXPECT_EQ(console.beeps(), stops.back().beeps);
}

struct HostSearchCase {
  const char* name;
  long start;
  std::string phrase;
  long found;
};

// HostBrowse is already a Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class HostSearch : public HostBrowse, public ::testing::WithParamInterface<HostSearchCase> {};

TEST_P(HostSearch, SearchesThroughTheDiskServices) {
  const HostSearchCase& c = GetParam();
  RecordingConsole console;
  console.type(c.phrase).enter();
  long sector = c.start;
  phrase_search(console, *device, sector, 65535);
  EXPECT_EQ(sector, c.found);
  // The starting sector is not searched, so getting it back means a miss, which beeps once.
  EXPECT_EQ(console.beeps(), c.found == c.start ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostSearch,
    ::testing::Values(HostSearchCase{"AcrossTheSignedLimit", 32767, "at 32768.", 32768},
                      HostSearchCase{"UnreadableMatchesBlanks", 40000, "   ", unreadable_sector},
                      HostSearchCase{"UnreadableTextNotFound", 40000, "at 40001.", 40000},
                      HostSearchCase{"LastSector", 60000, "at 65535.", 65535},
                      HostSearchCase{"CurrentSectorSkipped", 65535, "at 65535.", 65535}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek::testing
