// What the read engine tells its listeners: one event per sector, and the
// opening and closing of each output file and the end of the read. The
// progress screen, the progress line and the map writer each listen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/disk/read_options.h"

namespace torvek {

enum class SectorFate {
  kept,        // its bytes went into an output file
  empty,       // read, and skipped: every byte the same, or the unread pattern
  unreadable,  // the read gave nothing; `error` holds the host's errno
  not_text,    // read, and skipped as no text (text-only reads)
  stopped,     // read or being read when the read was stopped, or its bytes never reached the file
};

struct SectorEvent {
  std::uint64_t sector = 0;
  SectorFate fate = SectorFate::empty;
  int error = 0;              // unreadable: errno
  std::uint32_t bytes = 0;    // kept: bytes written
  int file = 0;               // kept: the output file's number
  std::uint64_t offset = 0;   // kept: where its bytes start in that file
  // kept: a document begins here that a directory entry names ("LETTER.TXT",
  // "?ETTER.TXT (deleted)"); empty for any other sector. Valid for the call.
  std::string_view document{};
};

enum class ReadEnd {
  completed,    // the range was read to its end
  cancelled,    // a listener or a signal stopped it
  target_full,  // no room for the next file, sectors remain
  failed,       // a failure ended it
};

// What became of the sectors of a read, by fate, and of its files.
struct ReadTotals {
  std::uint64_t kept = 0;        // in an output file, for good
  std::uint64_t empty = 0;       // read, but skipped: every byte the same, or the unread pattern
  std::uint64_t unreadable = 0;  // the read gave nothing
  int files = 0;                 // output files created
  std::uint64_t bytes = 0;       // bytes the files hold
  std::uint64_t not_text = 0;    // read, but skipped as no text (text-only reads)
  std::uint64_t stopped = 0;     // being read when the read was stopped, or never in a file
};

struct ReadSummary {
  ReadEnd end = ReadEnd::completed;
  SectorRange range;       // as it was asked for
  std::uint64_t next = 0;  // the first sector not read
  ReadTotals totals;
  std::string reason;  // for a failed read: what failed, with the host's reason
};

class ReadListener {
 public:
  virtual ~ReadListener() = default;
  virtual void file_opened(int number, const std::string& name) { (void)number, (void)name; }
  // Before each sector's read.
  virtual void reading(std::uint64_t sector) { (void)sector; }
  virtual void sector_done(const SectorEvent& event) { (void)event; }
  // After each sector's event, with the sector that comes next; false from
  // any listener stops the read there, the sector done kept.
  virtual bool go_on(std::uint64_t next) { (void)next; return true; }
  // A file's bytes are durable (or were lost): its kept sectors count only
  // where their bytes lie wholly below `bytes`; the others were stopped.
  // Told once for every file opened, perhaps after later sectors' events.
  virtual void file_closed(int number, std::uint64_t bytes, int error) { (void)number, (void)bytes, (void)error; }
  // The target has no room for the next file. True from any listener:
  // look again (a new disk was put in); false from all: end the read.
  virtual bool target_full() { return false; }
  // A directory entry met after the first sector of the file it names had
  // been read: the document that begins at `sector`, if one does, is that
  // file. Told after the last sector's event, before read_ended.
  virtual void document_named(std::uint64_t sector, std::string_view name) { (void)sector, (void)name; }
  // Last, with every file closed; also when a failure ends the read.
  virtual void read_ended(const ReadSummary& summary) { (void)summary; }
};

}  // namespace torvek
