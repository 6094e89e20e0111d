#include "platform/disk/named_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace torvek {

namespace {

// The host's longest name of one folder entry (NAME_MAX on Linux).
constexpr std::size_t longest_name = 255;
// An extension longer than this is part of the name, not a type.
constexpr std::size_t longest_extension = 16;
// Beyond this many takers of one name, the name is not the problem.
constexpr unsigned most_takers = 10000;

// Cuts `text` to at most `bytes`, not inside a UTF-8 sequence.
std::string cut(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

}  // namespace

std::string host_name(std::string_view name, unsigned n) {
  std::string clean;
  for (char c : name) {
    if (c == '/')
      clean += "\xe2\x88\x95";
    else if (c != '\0')
      clean += c;
  }
  if (clean.empty() || clean == "." || clean == "..") clean = "_" + clean;
  std::string stem = clean;
  std::string extension;
  const std::size_t dot = clean.rfind('.');
  if (dot != std::string::npos && dot > 0 && clean.size() - dot <= longest_extension) {
    stem = clean.substr(0, dot);
    extension = clean.substr(dot);
  }
  const std::string suffix = n > 1 ? " (" + std::to_string(n) + ")" : "";
  return cut(stem, longest_name - suffix.size() - extension.size()) + suffix + extension;
}

CreatedFile NamedTree::create(const std::vector<std::string>& folders, std::string_view name) {
  CreatedFile created;
  // Keep what is open of the same folders, make or open the rest.
  std::size_t same = 0;
  while (same < chain_.size() && same < folders.size() && chain_[same].asked == folders[same]) ++same;
  chain_.resize(same);
  for (std::size_t depth = same; depth < folders.size(); ++depth) {
    const int parent = folder_fd(depth);
    const std::string above = depth == 0 ? "" : chain_[depth - 1].made + "/";
    UniqueFd fd;
    std::string made;
    for (unsigned n = 1; n <= most_takers && !fd.valid(); ++n) {
      made = host_name(folders[depth], n);
      if (::mkdirat(parent, made.c_str(), 0777) != 0 && errno != EEXIST) {
        created.error = errno;
        return created;
      }
      // A link, a file or a device of that name is left alone: the next name.
      fd = UniqueFd(::openat(parent, made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!fd.valid() && errno != ENOTDIR && errno != ELOOP) {
        created.error = errno;
        return created;
      }
    }
    if (!fd.valid()) {
      created.error = EEXIST;
      return created;
    }
    chain_.push_back({folders[depth], above + made, std::move(fd)});
  }
  const int folder = folder_fd(folders.size());
  const std::string above = folders.empty() ? "" : chain_.back().made + "/";
  for (unsigned n = 1; n <= most_takers; ++n) {
    const std::string made = host_name(name, n);
    const int fd = ::openat(folder, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created.fd = UniqueFd(fd);
      created.path = above + made;
      return created;
    }
    if (errno != EEXIST) {
      created.error = errno;
      return created;
    }
  }
  created.error = EEXIST;
  return created;
}

}  // namespace torvek
