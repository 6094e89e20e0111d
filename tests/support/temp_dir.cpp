/*
 * Creates a uniquely named directory and, on destruction, opens up permissions before deleting the
 * tree.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace torvek::testing {

TempDir::TempDir(const std::string& parent) {
  const std::filesystem::path where = parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
  std::string tmpl = (where / "torvek-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, hence the writable string.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Errors land in ec and are ignored, so a failed cleanup step does not throw out of the
  // destructor.
  std::error_code ec;
  // Tests may leave read-only files and directories behind.
  for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  // The iterator yields only what is inside, so the top directory gets its permissions separately.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace torvek::testing
