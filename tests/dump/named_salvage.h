// A salvage with --split of a whole image through the full-screen read,
// and what its map names: which document each name is given to.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/dump/dump_test_support.h"

namespace torvek::testing {

struct Salvage {
  std::vector<std::string> outputs;
  std::string report;                        // the read map's text
  std::map<std::string, std::string> named;  // the documents it names, and what their files hold
};

// The map's kept lines that name a document: the name, and the output
// file the document begins in.
std::map<std::string, std::string> named_files(const std::string& report);

// Sectors 0 to sectors - 1 of the drives' image, with --split and, unless
// told not to, --text.
Salvage read_documents(const DumpDrives& drives, std::uint64_t sectors, bool text_only = true);

struct NamedDocument {
  std::string label;
  bool cut = true;  // its file is the document; else it begins with it
};

// Each of `contents` is the file the map gives its label to.
void expect_named(const Salvage& salvage, const std::vector<std::string>& contents,
                  const std::vector<NamedDocument>& named_as);

}  // namespace torvek::testing
