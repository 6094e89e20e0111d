/*
 * Stands in for a console by turning SIGINT and SIGTERM into a flag that poll_key and interrupted
 * read. The flag and the saved handlers belong to the whole process, so a second live object would
 * save the first one's handler as the old one.
 */
#include "app/headless_console.h"

#include <signal.h>
#include <time.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/console/keys.h"

namespace torvek {

namespace {

volatile std::sig_atomic_t signal_seen = 0;

constexpr int watched[] = {SIGINT, SIGTERM};
struct sigaction previous[2];

extern "C" void note_signal(int) { signal_seen = 1; }

void watch(int index) {
  struct sigaction now {};
  ::sigaction(watched[index], nullptr, &previous[index]);
  // The old action is already saved here, so the destructor can put it back for an ignored signal
  // too.
  if (previous[index].sa_handler == SIG_IGN) return;
  now.sa_handler = note_signal;
  sigemptyset(&now.sa_mask);
  now.sa_flags = SA_RESTART;
  ::sigaction(watched[index], &now, nullptr);
}

}  // namespace

HeadlessConsole::HeadlessConsole() {
  signal_seen = 0;
  for (int i = 0; i < 2; ++i) watch(i);
}

HeadlessConsole::~HeadlessConsole() {
  for (int i = 0; i < 2; ++i) ::sigaction(watched[i], &previous[i], nullptr);
}

std::string HeadlessConsole::poll_key() {
  // The flag stays set, so each later poll gives Esc again.
  if (signal_seen) return std::string(1, static_cast<char>(key::esc));
  return "";
}

double HeadlessConsole::time_of_day() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
}

void HeadlessConsole::sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool HeadlessConsole::interrupted() const { return signal_seen != 0; }

}  // namespace torvek
