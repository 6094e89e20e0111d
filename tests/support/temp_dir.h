// A temporary directory for one test, removed with everything in it.
#pragma once

#include <string>

namespace torvek::testing {

class TempDir {
 public:
  TempDir() : TempDir(std::string()) {}
  // In `parent` instead of the system's temporary directory.
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace torvek::testing
