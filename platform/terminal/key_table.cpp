/*
 * Builds the list of escape sequences with their key strings and searches it for the bytes a
 * terminal sent. The list is filled in order of precedence: the entry's capabilities, then the
 * fixed sequences, then the keypad's Enter. A sequence already listed is not added again, so its
 * earliest meaning stays. The key parser first asks whether its bytes may still grow into an entry
 * and only then takes the longest match.
 */
#include "platform/terminal/key_table.h"

#include <array>

#include "platform/console/keys.h"
#include "platform/terminal/term_keys.h"

namespace torvek {

namespace {

// The keypad's corner keys (ka1, kc1, ka3, kc3) only send sequences in the
// application mode the console leaves, but a terminal may still send them.
constexpr std::array<std::pair<const char*, key::Scan>, 24> capability_keys = {{
    {"kcbt", key::shift_tab}, {"kf1", key::f1},         {"kf2", key::f2},         {"kf3", key::f3},
    {"kf4", key::f4},         {"kf5", key::f5},         {"kf6", key::f6},         {"kf7", key::f7},
    {"kf8", key::f8},         {"kf9", key::f9},         {"khome", key::home},     {"ka1", key::home},
    {"kend", key::end},       {"kc1", key::end},        {"kpp", key::page_up},    {"ka3", key::page_up},
    {"knp", key::page_down},  {"kc3", key::page_down},  {"kich1", key::insert},   {"kdch1", key::del},
    {"kcuu1", key::up},       {"kcud1", key::down},     {"kcub1", key::left},     {"kcuf1", key::right},
}};

constexpr std::array<std::pair<const char*, key::Scan>, 3> ctrl_capabilities = {
    {{"kLFT5", key::ctrl_left}, {"kRIT5", key::ctrl_right}, {"kEND5", key::ctrl_end}}};

constexpr std::string_view keypad_enter = "\033OM";

bool listed(const KeyTable& table, std::string_view bytes) {
  for (const KeyEntry& e : table)
    if (e.bytes == bytes) return true;
  return false;
}

// An absent capability comes as "" and is dropped here, as is a lone Esc. The size test stands
// first because front() needs a string that is not empty.
void add(KeyTable& table, std::string_view bytes, std::string key) {
  if (bytes.size() < 2 || bytes.front() != '\033' || listed(table, bytes)) return;
  table.push_back({std::string(bytes), std::move(key)});
}

}  // namespace

KeyTable build_key_table(const CapabilityLookup& capability) {
  KeyTable table;
  const std::string enter(1, key::enter);
  add(table, capability("kent"), enter);
  for (const auto& [name, scan] : capability_keys) add(table, capability(name), key::extended(scan));
  for (const auto& [name, scan] : ctrl_capabilities) add(table, capability(name), key::extended(scan));
  for (const KeySequence& s : fixed_key_sequences()) add(table, s.bytes, key::extended(s.scan));
  // Comes last, so an entry that gives ESC O M to another key keeps that meaning.
  add(table, keypad_enter, enter);
  return table;
}

// Two entries cannot tie: both would be the same sequence, which add refuses. The pointer is into
// `table` and is good only until the table changes.
const KeyEntry* longest_match(const KeyTable& table, std::string_view bytes) {
  const KeyEntry* best = nullptr;
  for (const KeyEntry& e : table)
    if (bytes.starts_with(e.bytes) && (best == nullptr || e.bytes.size() > best->bytes.size())) best = &e;
  return best;
}

// Strictly longer, so a sequence's own entry does not hold it back: a lone Esc may grow into ESC [
// A, but ESC [ A itself is held only by a longer entry that begins with it.
bool may_grow_into_entry(const KeyTable& table, std::string_view bytes) {
  for (const KeyEntry& e : table)
    if (e.bytes.size() > bytes.size() && std::string_view(e.bytes).starts_with(bytes)) return true;
  return false;
}

}  // namespace torvek
