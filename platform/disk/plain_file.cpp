/*
 * Opens names only as regular files and reads them in bounded pieces. A path is split into a held
 * folder descriptor and a leaf; the leaf is looked at, opened relative to that descriptor, and
 * looked at again through the open file. Reading then works on the descriptor alone, so a later
 * change of the name does not matter. Results carry either an errno or a phrase saying what the
 * name is instead of a file.
 */
#include "platform/disk/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace torvek {

namespace {

std::string kind_problem(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISBLK(mode) || S_ISCHR(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

// "a/b.img" gives "a" and "b.img", "b.img" gives "." and itself, "/b.img" keeps "/" as its folder.
// A trailing slash leaves the leaf empty, which plain_name_problem reports as a directory.
void split(const std::string& path, std::string& folder, std::string& leaf) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    leaf = path;
    return;
  }
  folder = slash == 0 ? "/" : path.substr(0, slash);
  leaf = path.substr(slash + 1);
}

}  // namespace

NameInFolder name_in_folder(const std::string& path) {
  NameInFolder n;
  n.path = path;
  std::string folder;
  split(path, folder, n.leaf);
  n.folder = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!n.folder.valid()) n.error = errno;
  return n;
}

std::string plain_name_problem(int folder, const std::string& leaf) {
  if (leaf.empty() || leaf == "." || leaf == "..") return "a directory";
  struct stat st {};
  // Every failure to look counts as no problem here, not just an absent name; open_plain then
  // meets the error itself and reports its errno.
  if (::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "";
  return kind_problem(st.st_mode);
}

std::string plain_name_problem(const std::string& path) {
  const NameInFolder n = name_in_folder(path);
  return n.folder.valid() ? plain_name_problem(n.folder.get(), n.leaf) : "";
}

PlainOpen open_plain(int folder, const std::string& leaf, int flags, std::optional<mode_t> create_mode) {
  PlainOpen o;
  if (std::string problem = plain_name_problem(folder, leaf); !problem.empty()) {
    o.problem = std::move(problem);
    return o;
  }
  const int base = flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  // A name made or taken away meanwhile is looked at again, a few times.
  for (int tries = 0; tries < 3 && !o.fd.valid(); ++tries) {
    // The first open goes without O_CREAT, so that `created` is true only for a file this call
    // made.
    o.fd = UniqueFd(::openat(folder, leaf.c_str(), base));
    if (o.fd.valid() || errno != ENOENT || !create_mode) break;
    o.fd = UniqueFd(::openat(folder, leaf.c_str(), base | O_CREAT | O_EXCL, *create_mode));
    o.created = o.fd.valid();
    // EEXIST means the name appeared between the two opens, so the next round opens what is there;
    // any other error is final.
    if (!o.fd.valid() && errno != EEXIST) break;
  }
  if (!o.fd.valid()) {
    o.error = errno;
    if (o.error == ELOOP) o.problem = "a symbolic link";
    return o;
  }
  // The name may have changed since the first look, so the type is taken again from the
  // descriptor, which can't change under it.
  struct stat st {};
  if (::fstat(o.fd.get(), &st) != 0) {
    o.error = errno;
    o.fd.reset();
    return o;
  }
  if (!S_ISREG(st.st_mode)) {
    o.problem = kind_problem(st.st_mode);
    o.fd.reset();
    return o;
  }
  if (const int now = ::fcntl(o.fd.get(), F_GETFL); now >= 0) ::fcntl(o.fd.get(), F_SETFL, now & ~O_NONBLOCK);
  return o;
}

PlainText read_plain_text(int fd, std::size_t limit) {
  std::string text;
  // The room the file needs taken at once, not doubled as it is read.
  struct stat st {};
  // The size is only a hint for the reservation, capped at the limit; the loop below counts the
  // bytes that really arrive.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(std::min(static_cast<std::size_t>(st.st_size), limit));
  char piece[65536];
  // pread with an offset of its own starts at byte 0 wherever the descriptor stands, and leaves
  // that position alone.
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, piece, sizeof piece, at);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {std::nullopt, errno};
    }
    if (got == 0) return {std::move(text), 0};
    if (text.size() + static_cast<std::size_t>(got) > limit) return {std::nullopt, EFBIG};
    text.append(piece, static_cast<std::size_t>(got));
    at += got;
  }
}

int read_plain_pieces(int fd, std::size_t limit, const std::function<bool(std::string_view)>& piece) {
  char buffer[65536];
  std::size_t total = 0;
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    total += static_cast<std::size_t>(got);
    // Checked before the piece is handed on, so the callback never gets more than `limit` bytes,
    // though it may have had earlier pieces when EFBIG comes back.
    if (total > limit) return EFBIG;
    if (!piece({buffer, static_cast<std::size_t>(got)})) return 0;
    at += got;
  }
}

PlainRead read_plain_file(const std::string& path, const std::string& what, std::size_t limit) {
  const auto fail = [&](const std::string& why) { return PlainRead{std::nullopt, what + " " + path + ": " + why}; };
  const NameInFolder n = name_in_folder(path);
  if (!n.folder.valid()) return fail(std::strerror(n.error));
  const PlainOpen o = open_plain(n.folder.get(), n.leaf, O_RDONLY);
  if (!o.problem.empty()) return fail("it is " + o.problem + ", not a regular file");
  if (!o.fd.valid()) return fail(std::strerror(o.error));
  PlainText t = read_plain_text(o.fd.get(), limit);
  if (!t.text) {
    if (t.error == EFBIG) return fail("larger than a map can be (" + std::to_string(limit >> 20) + " MiB)");
    return fail(std::strerror(t.error));
  }
  return {std::move(t.text), ""};
}

// The umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace torvek
