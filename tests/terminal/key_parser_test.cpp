// The key parser fed the bytes terminals send, without a terminal: whole
// keys, keys split across reads, keys run together in one read, a lone
// Esc once the escape delay is over, and the sequences and characters that
// give no key at all.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/console/keys.h"
#include "platform/terminal/key_parser.h"
#include "platform/terminal/key_table.h"

namespace {

using namespace torvek;

// Capabilities as an xterm-like entry has them: application-mode cursor
// keys, Home and End by SS3, the Ctrl keys as extended names, Backspace as
// a bare DEL.
const std::map<std::string, std::string> xterm_like = {
    {"kf1", "\033OP"},    {"kf2", "\033OQ"},    {"kf5", "\033[15~"},  {"kf8", "\033[19~"},
    {"khome", "\033OH"},  {"kend", "\033OF"},   {"kpp", "\033[5~"},   {"knp", "\033[6~"},
    {"kich1", "\033[2~"}, {"kdch1", "\033[3~"}, {"kcuu1", "\033OA"},  {"kcud1", "\033OB"},
    {"kcub1", "\033OD"},  {"kcuf1", "\033OC"},  {"kcbt", "\033[Z"},   {"kent", "\033OM"},
    {"kLFT5", "\033[1;5D"}, {"kbs", "\177"},
};

KeyTable table_of(const std::map<std::string, std::string>& entry) {
  return build_key_table([&](const char* name) {
    const auto it = entry.find(name);
    return it == entry.end() ? std::string() : it->second;
  });
}

const std::string interrupt_mark = "<Ctrl-C>";
const std::string suspend_mark = "<Ctrl-Z>";

// Feeds each piece as one read, takes every key it completes, and at the
// end takes the rest as the escape delay's end would.
std::vector<std::string> keys_of(const std::vector<std::string>& pieces, const KeyTable& table) {
  KeyInput input;
  std::vector<std::string> keys;
  auto take_all = [&](bool complete) {
    for (;;) {
      const ParsedInput in = take_input(input, table, complete);
      if (in.kind == InputKind::nothing || in.kind == InputKind::partial) return;
      if (in.kind == InputKind::interrupt) keys.push_back(interrupt_mark);
      if (in.kind == InputKind::suspend) keys.push_back(suspend_mark);
      if (in.kind == InputKind::key && !in.key.empty()) keys.push_back(in.key);
    }
  };
  for (const std::string& piece : pieces) {
    feed(input, piece);
    take_all(false);
  }
  take_all(true);
  EXPECT_TRUE(input.waiting.empty()) << "bytes left over";
  return keys;
}

std::string ext(key::Scan scan) { return key::extended(scan); }

std::string printable(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) {
    out += '[';
    for (unsigned char c : k) out += std::to_string(c) + ' ';
    out += ']';
  }
  return out;
}

struct Case {
  const char* what;
  std::vector<std::string> pieces;
  std::vector<std::string> keys;
};

const std::string esc(1, key::esc);
const std::string enter(1, key::enter);
const std::string backspace(1, key::backspace);

const std::vector<Case> cases = {
    {"a letter", {"a"}, {"a"}},
    {"letters in one read", {"abc"}, {"a", "b", "c"}},
    {"F1 from the entry", {"\033OP"}, {ext(key::f1)}},
    {"F1 of the linux console, not in the entry", {"\033[[A"}, {ext(key::f1)}},
    {"F8", {"\033[19~"}, {ext(key::f8)}},
    {"Home as tmux sends it whatever the entry says", {"\033[1~"}, {ext(key::home)}},
    {"Home of the entry", {"\033OH"}, {ext(key::home)}},
    {"Ctrl-Left from the entry", {"\033[1;5D"}, {ext(key::ctrl_left)}},
    {"Ctrl-End, which the entry lacks", {"\033[1;5F"}, {ext(key::ctrl_end)}},
    {"Shift-Tab", {"\033[Z"}, {ext(key::shift_tab)}},
    {"keys run together", {"\033[2~\033[3~x\033OA"}, {ext(key::insert), ext(key::del), "x", ext(key::up)}},
    {"a sequence split across reads", {"\033", "O", "P"}, {ext(key::f1)}},
    {"a longer sequence split where a shorter one could end", {"\033[1", ";5", "D"}, {ext(key::ctrl_left)}},
    {"a lone Esc once the delay is over", {"\033"}, {esc}},
    {"Esc twice", {"\033\033"}, {esc, esc}},
    {"Esc, then a sequence", {"\033\033OA"}, {esc, ext(key::up)}},
    {"Esc, then Enter", {"\033\r"}, {esc, enter}},
    {"Alt-C and Alt-R in either case", {"\033c\033C\033r\033R"},
     {ext(key::alt_c), ext(key::alt_c), ext(key::alt_r), ext(key::alt_r)}},
    {"another Alt key gives none", {"\033x", "z"}, {"z"}},
    {"Alt and a character beyond ASCII gives none", {"\033\xc3\xa9z"}, {"z"}},
    {"Enter, Backspace and Tab", {"\r\n\177\b\t"}, {enter, enter, backspace, backspace, std::string(1, key::tab)}},
    {"keypad Enter", {"\033OM"}, {enter}},
    {"Ctrl-Up is taken whole and gives nothing", {"\033[1;5Az"}, {"z"}},
    {"Shift-F5", {"\033[15;2~z"}, {"z"}},
    {"F12", {"\033[24~"}, {}},
    {"an unknown SS3 key", {"\033O2Pz"}, {"z"}},
    {"an unknown sequence split across reads", {"\033[1;", "5A", "z"}, {"z"}},
    {"a byte that cannot belong to a sequence ends it", {"\033[1\177"}, {backspace}},
    {"a sequence cut off by the delay", {"\033[1;5"}, {}},
    {"Esc [ alone", {"\033["}, {}},
    {"UTF-8 to its CP437 byte", {"\xc3\xa9\xe2\x96\x91"}, {"\x82", "\xb0"}},
    {"UTF-8 split across reads", {"\xe2", "\x95", "\x90"}, {"\xcd"}},
    {"a character CP437 lacks", {"\xe2\x82\xacz"}, {"z"}},
    {"a character beyond the basic plane", {"\xf0\x9f\x98\x80z"}, {"z"}},
    {"bytes that start no character", {"\xff\x80\xc0\xafz"}, {"z"}},
    {"an overlong form and a surrogate", {"\xe0\x80\xaf\xed\xa0\x80z"}, {"z"}},
    {"a character cut off", {"\xc3"}, {}},
    {"control codes without a key", {"\x01\x1f" "z"}, {"z"}},
    {"Ctrl-C among keys", {"a\003b"}, {"a", interrupt_mark, "b"}},
    {"Ctrl-Z", {"\032"}, {suspend_mark}},
};

TEST(KeyParser, GivesTheKeyStringsOfWhatTerminalsSend) {
  const KeyTable table = table_of(xterm_like);
  for (const Case& c : cases) EXPECT_EQ(printable(keys_of(c.pieces, table)), printable(c.keys)) << c.what;
}

// Until the delay is over a lone Esc and a sequence's start wait for more,
// and nothing of them is taken.
TEST(KeyParser, AStartThatMayGrowWaitsForMore) {
  const KeyTable table = table_of(xterm_like);
  for (const std::string bytes : {"\033", "\033O", "\033[", "\033[1;5", "\033[15;2", "\xe2\x95"}) {
    const ParsedInput in = parse_input(bytes, table, false);
    EXPECT_EQ(in.kind, InputKind::partial) << bytes.substr(1);
    EXPECT_EQ(in.length, 0u);
  }
  EXPECT_EQ(parse_input("", table, false).kind, InputKind::nothing);
}

TEST(KeyTable, TheEntrysMeaningWinsAndBareControlBytesKeepTheirs) {
  // An entry whose F1 sends what tmux sends for F5, and whose Left is a
  // bare Backspace byte, as on old terminals.
  const KeyTable table = table_of({{"kf1", "\033[15~"}, {"kcub1", "\b"}, {"kbs", "\b"}});
  EXPECT_EQ(printable(keys_of({"\033[15~"}, table)), printable({ext(key::f1)}));
  EXPECT_EQ(printable(keys_of({"\b"}, table)), printable({backspace}));
  // The fixed sequences stand in for what the entry lacks.
  EXPECT_EQ(printable(keys_of({"\033OP\033[1;5C"}, table)), printable({ext(key::f1), ext(key::ctrl_right)}));
}

TEST(KeyTable, ListsEverySequenceOnceAndOnlyEscapeSequences) {
  const KeyTable table = table_of(xterm_like);
  std::map<std::string, int> seen;
  for (const KeyEntry& e : table) {
    EXPECT_EQ(e.bytes.front(), '\033');
    EXPECT_GE(e.bytes.size(), 2u);
    EXPECT_FALSE(e.key.empty());
    EXPECT_EQ(++seen[e.bytes], 1) << e.bytes.substr(1);
  }
}

}  // namespace
