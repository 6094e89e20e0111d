// The options of `torvek files [--map MAPFILE] SOURCE` and of
// `torvek recover [--live | --deleted] [--map MAPFILE] [--report FILE]
// [--carve] SOURCE DIRECTORY`, by the rules every form shares.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace torvek {

struct FilesOptions {
  std::string source;  // an image file or a block device
  std::string map;     // --map: the rescue map the image is read through, "" for the one beside it
};

struct RecoverOptions {
  std::string source;
  std::string directory;  // where the files go
  bool live = true;       // --deleted leaves them out
  bool deleted = true;    // --live leaves them out
  std::string map;
  std::string report;     // --report: "" for DIRECTORY/torvek-recover.txt
  bool carve = false;     // --carve
};

struct FilesOptionsResult {
  std::optional<FilesOptions> options;
  std::string error;  // one line when options is empty
};

struct RecoverOptionsResult {
  std::optional<RecoverOptions> options;
  std::string error;
};

// `args` are the words after "files" and "recover".
FilesOptionsResult parse_files_options(const std::vector<std::string>& args);
RecoverOptionsResult parse_recover_options(const std::vector<std::string>& args);

}  // namespace torvek
