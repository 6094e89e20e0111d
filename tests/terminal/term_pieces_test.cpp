// The terminal's pure pieces: PC attributes to curses colour pairs, and
// typed characters to key strings.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>

#include "platform/console/keys.h"
#include "platform/terminal/term_colours.h"
#include "platform/terminal/term_keys.h"
#include "tests/support/iconv_cp437.h"

namespace {

using namespace torvek;

// curses numbers its colours red=1, green=2, blue=4; the PC blue=1, red=4.
constexpr std::array<int, 16> curses_of_pc = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

TEST(CursesColour, SwapsRedAndBlueAndKeepsBright) {
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(curses_colour(pc), curses_of_pc[pc]) << "PC colour " << pc;
}

TEST(ColourDepth, FollowsColoursAndPairs) {
  struct Case {
    bool has;
    int colours, pairs;
    ColourDepth depth;
  };
  const Case cases[] = {
      {false, 0, 0, ColourDepth::none},        {false, 256, 65536, ColourDepth::none},
      {true, 8, 64, ColourDepth::eight},       {true, 8, 63, ColourDepth::none},
      {true, 256, 65536, ColourDepth::sixteen}, {true, 16, 129, ColourDepth::sixteen},
      {true, 16, 128, ColourDepth::eight},     {true, 16, 64, ColourDepth::eight},
      {true, 4, 64, ColourDepth::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_colour_depth(c.has, c.colours, c.pairs), c.depth)
        << c.has << " " << c.colours << " " << c.pairs;
}

TEST(ColoursRefused, ByANoColorValueThatIsNotEmpty) {
  EXPECT_FALSE(colours_refused(nullptr));
  EXPECT_FALSE(colours_refused(""));
  for (const char* value : {"1", "0", "no", " "}) EXPECT_TRUE(colours_refused(value)) << '"' << value << '"';
}

// Every attribute gets a pair inside the limit whose colours are the
// attribute's, and different colours never share a pair.
TEST(CellLook, EveryAttributeGetsAPairOfItsOwnColours) {
  for (ColourDepth depth : {ColourDepth::eight, ColourDepth::sixteen}) {
    std::set<std::pair<int, int>> seen_pairs_colours;
    for (int attr = 0; attr < 256; ++attr) {
      SCOPED_TRACE("attribute " + std::to_string(attr));
      const int fg = attr & 15, bg = (attr >> 4) & 7;
      const CellLook look = cell_look(static_cast<unsigned char>(attr), depth);
      EXPECT_EQ(look.blink, (attr & 0x80) != 0);
      EXPECT_FALSE(look.reverse);
      ASSERT_GE(look.pair, 0);
      ASSERT_LT(look.pair, pair_limit(depth));
      const bool bright_by_bold = depth == ColourDepth::eight;
      EXPECT_EQ(look.bold, bright_by_bold && fg >= 8);
      if (look.pair == 0) {
        // Pair 0 is never initialised: only light grey on black may use it.
        EXPECT_EQ(depth, ColourDepth::eight);
        EXPECT_EQ(fg & 7, 7);
        EXPECT_EQ(bg, 0);
        continue;
      }
      const PairColours c = pair_colours(look.pair, depth);
      EXPECT_EQ(c.fg, curses_of_pc[bright_by_bold ? (fg & 7) : fg]);
      EXPECT_EQ(c.bg, curses_of_pc[bg]);
      seen_pairs_colours.insert({look.pair, c.fg * 16 + c.bg});
    }
    // One colour combination per pair.
    std::set<int> pairs;
    for (const auto& [pair, colours] : seen_pairs_colours) EXPECT_TRUE(pairs.insert(pair).second) << pair;
  }
}

TEST(CellLook, WithoutColoursALightBackgroundIsReverseVideo) {
  struct Case {
    int attr;
    bool reverse, bold, blink;
  };
  const Case cases[] = {
      {0x07, false, false, false}, {0x70, true, false, false}, {0x0F, false, true, false},
      {0x87, false, false, true},  {0x1E, true, true, false},
  };
  for (const Case& c : cases) {
    const CellLook look = cell_look(static_cast<unsigned char>(c.attr), ColourDepth::none);
    EXPECT_EQ(look.reverse, c.reverse) << c.attr;
    EXPECT_EQ(look.bold, c.bold) << c.attr;
    EXPECT_EQ(look.blink, c.blink) << c.attr;
    EXPECT_EQ(look.pair, 0) << c.attr;
  }
}

TEST(KeyForChar, GivesTheKeyTableStrings) {
  struct Case {
    char32_t ch;
    std::string key;
  };
  const Case cases[] = {
      {U'\r', "\r"}, {U'\n', "\r"}, {U'\t', "\t"}, {8, "\b"}, {127, "\b"},
      {U' ', " "}, {U'a', "a"}, {U'X', "X"}, {U'~', "~"}, {U'-', "-"}, {U'.', "."},
      // Typed beyond ASCII: back to the CP437 byte.
      {U'\u00e9', "\x82"}, {U'\u00c7', "\x80"}, {U'\u2591', "\xb0"}, {U'\u2550', "\xcd"},
      {U'\u00a0', "\xff"}, {U'\u03b1', "\xe0"},
      // No key: control codes, characters outside CP437, and glyphs whose
      // CP437 code is a control code (they would turn into Backspace & co).
      {1, ""}, {31, ""}, {0x80, ""}, {U'\u20ac', ""}, {U'\u263a', ""}, {U'\u2302', ""},
      {U'\u25d8', ""}, {0x1F600, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(key_for_char(c.ch), c.key) << "U+" << std::hex << static_cast<unsigned>(c.ch);
}

TEST(KeyForChar, EveryCharacterOfTheUpperHalfTypesItsByte) {
  for (int b = 128; b <= 255; ++b) {
    const std::optional<char32_t> ch = torvek::testing::cp437_code_point_by_iconv(static_cast<unsigned char>(b));
    ASSERT_TRUE(ch) << "iconv has no CP437 character " << b;
    EXPECT_EQ(key_for_char(*ch), std::string(1, static_cast<char>(b))) << "CP437 " << b;
  }
}

TEST(KeyAfterEscape, GivesAltCAndAltROnly) {
  struct Case {
    char32_t next;
    std::string key;
  };
  const Case cases[] = {
      {U'c', key::extended(key::alt_c)}, {U'C', key::extended(key::alt_c)},
      {U'r', key::extended(key::alt_r)}, {U'R', key::extended(key::alt_r)},
      {U'x', ""}, {U'[', ""}, {U'O', ""}, {U'\u00e9', ""},
  };
  for (const Case& c : cases) EXPECT_EQ(key_after_escape(c.next), c.key) << static_cast<unsigned>(c.next);
}

TEST(UnknownSequences, OpenWithABracketOrOAndEndAtTheFinalByte) {
  EXPECT_TRUE(opens_sequence(U'['));
  EXPECT_TRUE(opens_sequence(U'O'));
  for (char32_t ch : {U'c', U'r', U'x', U'o', U']'}) EXPECT_FALSE(opens_sequence(ch)) << static_cast<char>(ch);

  struct Case {
    char32_t introducer;
    std::size_t index;
    char32_t ch;
    SequencePlace place;
  };
  using enum SequencePlace;
  const Case cases[] = {
      // Ctrl-Up, Esc [ 1 ; 5 A: digits and ';' inside, the letter last.
      {U'[', 0, U'1', inside}, {U'[', 1, U';', inside}, {U'[', 3, U'A', last},
      // Shift-F5, Esc [ 1 5 ; 2 ~
      {U'[', 4, U'~', last},
      // The linux console's Esc [ [ A: the second bracket opens, not ends.
      {U'[', 0, U'[', inside}, {U'[', 1, U'[', last},
      // SS3 with and without a modifier: Esc O P, Esc O 2 P.
      {U'O', 0, U'P', last}, {U'O', 0, U'2', inside}, {U'O', 0, U'[', last},
      // What cannot belong to a sequence is a key of its own.
      {U'[', 2, U'\r', outside}, {U'[', 0, 27, outside}, {U'O', 1, 127, outside},
      {U'[', 1, U'\u00e9', outside},
  };
  for (const Case& c : cases)
    EXPECT_EQ(place_in_sequence(c.introducer, c.index, c.ch), c.place)
        << static_cast<char>(c.introducer) << " #" << c.index << " " << static_cast<unsigned>(c.ch);
}

// A sequence listed twice would be defined once and its second key lost.
TEST(FixedKeySequences, AreEscapeSequencesListedOnce) {
  std::set<std::string_view> seen;
  for (const KeySequence& s : fixed_key_sequences()) {
    EXPECT_GE(s.bytes.size(), 3u) << s.bytes.substr(1);
    EXPECT_EQ(s.bytes.front(), '\033') << s.bytes.substr(1);
    EXPECT_TRUE(seen.insert(s.bytes).second) << "listed twice: " << s.bytes.substr(1);
  }
}

}  // namespace
