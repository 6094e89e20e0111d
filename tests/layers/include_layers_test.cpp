// The layers hold: every product file includes only headers of its own
// folder and of the folders under it, as the root CMakeLists.txt draws
// them. Read from the files themselves, so an include that breaks a layer
// fails here even where the include paths happen to let it compile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvek {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> platform = {"platform/base", "platform/console", "platform/disk", "platform/terminal"};

// What each product folder may include besides itself: the layers under
// it, and what those stand on.
const std::map<std::string, std::vector<std::string>>& layers() {
  static const std::map<std::string, std::vector<std::string>> table = [] {
    std::map<std::string, std::vector<std::string>> t;
    t["platform/base"] = {};
    t["platform/disk"] = {"platform/base"};
    t["platform/console"] = {"platform/base"};
    t["platform/terminal"] = {"platform/console", "platform/base"};
    t["fields"] = {"platform/console", "platform/base"};
    t["files"] = platform;
    t["dump"] = platform;
    t["dump"].push_back("files");
    t["rescue"] = platform;
    t["rescue"].push_back("files");
    t["mount"] = t["rescue"];
    t["mount"].push_back("rescue");
    t["browser"] = t["dump"];
    t["browser"].insert(t["browser"].end(), {"dump", "fields"});
    t["app"] = t["browser"];
    t["app"].insert(t["app"].end(), {"browser", "rescue", "mount"});
    return t;
  }();
  return table;
}

// The system headers only one folder may include: the terminal is the one
// place that speaks curses, and the file-system reader the one that calls
// The Sleuth Kit.
const std::map<std::string, std::string> owned_system_headers = {
    {"curses.h", "platform/terminal"}, {"ncurses.h", "platform/terminal"}, {"ncursesw/", "platform/terminal"},
    {"term.h", "platform/terminal"},   {"tsk/", "files"},
};

// The product folder a repository path lies in ("platform/disk" for
// "platform/disk/fat.h"); none for a path outside them.
std::optional<std::string> folder_of(const std::string& path) {
  for (const auto& [folder, under] : layers())
    if (path.starts_with(folder + "/")) return folder;
  return std::nullopt;
}

// Why `folder` may not have the include line `line`; "" when it may, or
// when the line includes nothing.
std::string broken_layer(const std::string& folder, const std::string& line) {
  const std::size_t hash = line.find_first_not_of(" \t");
  if (hash == std::string::npos || line.compare(hash, 1, "#") != 0) return "";
  const std::size_t word = line.find_first_not_of(" \t", hash + 1);
  if (word == std::string::npos || line.compare(word, 7, "include") != 0) return "";
  const std::size_t open = line.find_first_of("\"<", word + 7);
  if (open == std::string::npos) return "";
  const std::size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
  if (close == std::string::npos) return "a malformed include";
  const std::string included = line.substr(open + 1, close - open - 1);
  if (line[open] == '<') {
    for (const auto& [header, owner] : owned_system_headers)
      if ((header.back() == '/' ? included.starts_with(header) : included == header) && owner != folder)
        return included + " belongs to " + owner + " alone";
    return "";
  }
  // A name without a folder is a header beside the file.
  if (included.find('/') == std::string::npos) return "";
  const std::optional<std::string> target = folder_of(included);
  if (!target) return included + " is no header of the product";
  if (*target == folder) return "";
  const std::vector<std::string>& under = layers().at(folder);
  if (std::find(under.begin(), under.end(), *target) != under.end()) return "";
  return included + " is in " + *target + ", which " + folder + " does not stand on";
}

TEST(IncludeLayers, TheRulesFollowTheLayers) {
  const struct {
    const char* folder;
    const char* line;
    bool allowed;
  } cases[] = {
      {"platform/base", "#include \"platform/base/failure.h\"", true},
      {"platform/base", "#include \"platform/disk/fat.h\"", false},
      {"platform/disk", "#include \"platform/base/failure.h\"", true},
      {"platform/disk", "#include \"platform/console/screen.h\"", false},
      {"platform/console", "#include \"platform/disk/disks.h\"", false},
      {"platform/terminal", "#include \"platform/console/console.h\"", true},
      {"platform/terminal", "#include \"platform/base/unique_fd.h\"", true},
      {"platform/terminal", "#include \"platform/disk/disks.h\"", false},
      {"fields", "#include \"platform/console/keys.h\"", true},
      {"fields", "#include \"platform/disk/disks.h\"", false},
      {"files", "#include \"platform/disk/sector_device.h\"", true},
      {"files", "#include \"dump/dump.h\"", false},
      {"dump", "#include \"files/disk_files.h\"", true},
      {"mount", "#include \"rescue/rescue_read.h\"", true},
      {"mount", "#include \"app/mount_command.h\"", false},
      {"rescue", "#include \"mount/live_disk.h\"", false},
      {"dump", "#include \"fields/numin.h\"", false},
      {"dump", "#include \"browser/selection.h\"", false},
      {"rescue", "#include \"files/disk_files.h\"", true},
      {"rescue", "#include \"dump/dump.h\"", false},
      {"rescue", "#include \"app/rescue_checks.h\"", false},
      {"browser", "#include \"dump/dump.h\"", true},
      {"browser", "#include \"fields/textin.h\"", true},
      {"browser", "#include \"rescue/rescue_map.h\"", false},
      {"app", "#include \"rescue/rescue_run.h\"", true},
      {"app", "  #  include \"tests/support/skip.h\"", false},
      {"dump", "#include <curses.h>", false},
      {"platform/terminal", "#include <curses.h>", true},
      {"browser", "#include <tsk/libtsk.h>", false},
      {"files", "#include <tsk/libtsk.h>", true},
      {"dump", "#include <string>", true},
      {"dump", "// #include \"app/program.h\"", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(broken_layer(c.folder, c.line).empty(), c.allowed) << c.folder << ": " << c.line;
}

TEST(IncludeLayers, EveryProductFileIncludesOnlyItsFolderAndTheLayersUnderIt) {
  const fs::path root = TORVEK_SOURCE_DIR;
  std::vector<std::string> broken;
  std::size_t files = 0;
  for (const auto& [folder, under] : layers()) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      ++files;
      const std::string name = fs::relative(e.path(), root).string();
      std::ifstream in(e.path());
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        if (const std::string why = broken_layer(folder, line); !why.empty())
          broken.push_back(name + ":" + std::to_string(number) + ": " + why);
      }
    }
  }
  ASSERT_GT(files, 100u) << "the product's files were not found under " << root;
  std::string report;
  for (const std::string& b : broken) report += b + "\n";
  EXPECT_TRUE(broken.empty()) << report;
}

}  // namespace
}  // namespace torvek
