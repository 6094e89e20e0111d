// The values `torvek rescue` takes, at both sides of each limit: what is
// taken must come through as given, what is refused names the limit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/rescue_options.h"

namespace torvek {
namespace {

// One row is a command line and what must come of it. Rows fill the fields by position, so a new
// field belongs at the end, and the defaults stand for options a row leaves out. In a row with an
// error, the fields after it are not compared.
struct OptionsCase {
  const char* name;
  std::vector<std::string> args;  // before SOURCE and IMAGE
  std::string error;              // "" when taken
  int retries = 0;
  std::optional<std::uint64_t> first = std::nullopt, last = std::nullopt;
  bool scrape = true;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionsCase; a failing row is then shown by its name.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class RescueValues : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(RescueValues, AreTakenAsGivenOrRefusedWithTheLimit) {
  const OptionsCase& c = GetParam();
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"disk.img", "copy.img"});
  const RescueOptionsResult r = parse_rescue_options(args);
  EXPECT_EQ(r.error, c.error);
  ASSERT_EQ(r.options.has_value(), c.error.empty());
  // Refused rows end here, since there are no options to compare.
  if (!r.options) return;
  EXPECT_EQ(r.options->retries, c.retries);
  // An empty optional differs from one holding 0, so SectorZeroAlone would fail if a given 0 were
  // taken for no limit.
  EXPECT_EQ(r.options->first, c.first);
  EXPECT_EQ(r.options->last, c.last);
  EXPECT_EQ(r.options->scrape, c.scrape);
  EXPECT_EQ(r.options->mapfile, "copy.img.map");
}

// The limits come in pairs: 1000 is taken and 1001 refused, 5 to 5 is one sector and 6 to 5 is
// refused. FirstAlone gives 2^64 - 1, the largest 64-bit value, which a signed or narrower parse
// would lose. The names become test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Edges, RescueValues,
    ::testing::Values(
        OptionsCase{"NoRetries", {}, ""}, OptionsCase{"RetriesZero", {"--retries", "0"}, ""},
        OptionsCase{"RetriesOne", {"--retries", "1"}, "", 1},
        OptionsCase{"RetriesSeven", {"--retries=7"}, "", 7},
        OptionsCase{"RetriesAtTheLimit", {"--retries", "1000"}, "", 1000},
        OptionsCase{"RetriesPastTheLimit", {"--retries", "1001"}, "--retries takes 0 to 1000 passes, not 1001"},
        OptionsCase{"OneSector", {"--first", "5", "--last", "5"}, "", 0, 5, 5},
        OptionsCase{"SectorZeroAlone", {"--first=0", "--last=0"}, "", 0, 0, 0},
        OptionsCase{"FirstJustAboveLast", {"--first", "6", "--last", "5"}, "--first 6 is above --last 5"},
        OptionsCase{"FirstAlone", {"--first", "18446744073709551615"}, "", 0, 18446744073709551615ULL, std::nullopt},
        OptionsCase{"NoScrapeWithRetries", {"--no-scrape", "--retries", "2"}, "", 2, std::nullopt, std::nullopt,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvek
