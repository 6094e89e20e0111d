/*
 * Plays a scripted keyboard and a simulated clock against the in-memory screen. Keys queue up in
 * script_, and poll_key() hands them out, moves the clock and watches the screen's revision to
 * tell a working program from one stuck waiting. The reading methods turn CP437 cells into UTF-8,
 * with rows and columns counted from 1.
 */
#include "tests/support/test_console.h"

#include <cmath>

#include "platform/console/cp437.h"

namespace torvek::testing {

namespace {

// Empty polls in a row with nothing drawn in between, after the script ran
// out, that count as a wait for a key the script will never give.
constexpr int idle_polls_before_failing = 3;

}  // namespace

TestConsole::TestConsole(std::vector<ScriptedKey> script) : script_(script.begin(), script.end()) {}

TestConsole& TestConsole::key(std::string k, int after_polls) {
  script_.push_back({std::move(k), after_polls});
  return *this;
}

TestConsole& TestConsole::ext(int scan, int after_polls) {
  // The list form keeps the leading zero character, at which a C string would end.
  return key(std::string{'\0', static_cast<char>(scan)}, after_polls);
}

TestConsole& TestConsole::type(std::string_view text) {
  for (char c : text) key(std::string(1, c));
  return *this;
}

std::string TestConsole::poll_key() {
  ++polls_;
  if (per_poll_ != 0) clock_ = std::fmod(clock_ + per_poll_, seconds_per_day);
  const bool drew = screen_.revision != last_revision_;
  last_revision_ = screen_.revision;
  if (!script_.empty()) {
    idle_polls_ = 0;
    // With after_polls at 2, two polls come back empty and the third gives the key.
    if (polls_since_key_ >= script_.front().after_polls) {
      std::string k = std::move(script_.front().key);
      script_.pop_front();
      polls_since_key_ = 0;
      return k;
    }
    ++polls_since_key_;
    return "";
  }
  // Drawing since the last poll counts as progress and restarts the count; the third poll in a row
  // without any throws.
  idle_polls_ = drew ? 0 : idle_polls_ + 1;
  if (idle_polls_ >= idle_polls_before_failing)
    throw ScriptExhausted("waiting for a key after the script ran out; screen:\n" + screen_text());
  return "";
}

void TestConsole::sleep(double seconds) {
  // No real time passes; the clock wraps at midnight.
  clock_ = std::fmod(clock_ + seconds, seconds_per_day);
}

std::vector<std::string> TestConsole::lines() const {
  std::vector<std::string> out;
  for (int r = 1; r <= screen_rows; ++r) out.push_back(row_text(r));
  return out;
}

std::string TestConsole::row_text(int row) const { return text_at(row, 1, screen_cols); }

std::string TestConsole::text_at(int row, int col, int length) const {
  std::string out;
  // Cells past the right edge are left out, so the text can be shorter than asked.
  for (int c = col; c < col + length && c <= screen_cols; ++c)
    append_utf8(out, cp437_to_unicode(screen_.at(row, c).ch));
  return out;
}

int TestConsole::attr_at(int row, int col) const { return screen_.at(row, col).attr; }

int TestConsole::char_at(int row, int col) const { return screen_.at(row, col).ch; }

std::string TestConsole::screen_text() const {
  std::string out;
  for (const std::string& line : lines()) out += line + '\n';
  return out;
}

}  // namespace torvek::testing
