// The checks `torvek dump` and `torvek rescue` make before they read, and
// the lines that refuse: written once, so that the two commands answer the
// same fault with the same words and the same status.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/disk/same_disk.h"

namespace torvek {

// A command that will not go on: its exit status and one line for
// standard error, without the program's name.
struct Refusal {
  int status;
  std::string line;
};

// A refusal with the failure status (1).
Refusal failed(std::string line);

// Says the refusal on `err` and returns its status.
int refuse(const Refusal& refusal, std::ostream& err);

// Whether an error of a path given on the command line means that it is
// not there (or a folder on the way is not one).
bool is_missing(int error);

// A missing SOURCE is bad usage (2), in every form, before anything is
// made.
std::optional<Refusal> missing_source(const std::string& source);

// A folder as SOURCE where the name after it, `second`, is a disk image or
// a block device: the two were given the wrong way round, which is bad
// usage (2), with the order they go in.
std::optional<Refusal> swapped_names(const std::string& source, const std::string& second);

// SOURCE must be an image file or a block device: a directory, anything
// else, or a path the host will not look at is a failure (1).
std::optional<Refusal> source_problem(const std::string& source);

// A --last at or past `sectors` (the source's size) reads to the source's
// last sector instead, and says so on `err`; `last` otherwise.
std::uint64_t last_within(const std::string& source, std::uint64_t last, std::uint64_t sectors, std::ostream& err);

// Writing into `folder` would land on the disk `source` is read from: the
// line that refuses `written` (such as "to out" or "the image r.img"),
// naming what the two share where that is not the source itself.
std::optional<Refusal> on_source_problem(const std::string& source, const std::string& folder,
                                         const std::string& written);
// The same for a folder held open at `folder_fd`, with what reading the
// source takes its bytes from (read_from) found already.
std::optional<Refusal> on_source_problem(const std::string& source, const Backings& read, int folder_fd,
                                         const std::string& written);

// Flushes `out`, standard output: one that cannot take what was written
// (a full disk, a closed descriptor, a reader gone) is a failure, said on
// `err`, and status 0 becomes 1. `known_error` is the errno of a write
// that failed before, where the caller kept it.
int output_checked(std::ostream& out, std::ostream& err, int status, int known_error = 0);

}  // namespace torvek
