/*
 * Treats a host folder as a drive: reports its space in DOS terms, finds and deletes files by
 * pattern, and tests whether it takes new files. Finding and deleting share one listing step,
 * which maps the DosPath to a host folder, filters the entries and notes the host path and
 * read-only state of each match. No state is kept between calls, so each answer comes from a fresh
 * look at the host. Host errors are raised as error numbers, while the write test turns them into
 * false.
 */
#include "platform/disk/directory_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk/dos_pattern.h"
#include "platform/base/failure.h"
#include "platform/disk/host_errors.h"

namespace torvek {

namespace {

constexpr std::uint64_t most_sectors_per_cluster = 64;
constexpr std::uint64_t most_clusters = 32767;
const std::string probe_name = "LIKE-WOW.MAN";

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

struct Match {
  std::string host_path;
  bool read_only = false;
};

// Matching normal files of the folder. `found` is false for a folder that
// does not exist; any other failure to list it is raised.
std::vector<Match> matching_files(const std::string& directory, const DosPath& path, NameRule only,
                                  bool& found) {
  const std::string folder = host_folder_in(directory, path);
  found = true;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    if (errno == ENOENT || errno == ENOTDIR) {
      found = false;
      return {};
    }
    raise_failure(error_number_for(errno));
  }
  std::vector<Match> matches;
  errno = 0;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.' || !dos_name_matches(path.name, name)) continue;
    if (only != nullptr && !only(name)) continue;
    struct stat st {};
    // The link itself is examined, not its target, so a symbolic link to a regular file fails the
    // next test and is left out.
    if (::fstatat(::dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;
    matches.push_back({folder + "/" + name, (st.st_mode & S_IWUSR) == 0});
  }
  if (errno != 0) raise_failure(error_number_for(errno));
  return matches;
}

// The minimum is taken before the cast, so a count of 10000000 gives 32767 instead of wrapping to
// some other 16-bit value.
std::int16_t clamp_clusters(std::uint64_t v) { return static_cast<std::int16_t>(std::min(v, most_clusters)); }

// Creates the probe file exclusively: the usual name when it is free, else
// a unique name of the same family, so a file that was there is never
// opened. Returns the name created, or nothing.
std::optional<std::string> create_probe_file(const std::string& directory) {
  const std::string usual = directory + "/" + probe_name;
  int fd = ::open(usual.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd >= 0) {
    if (::close(fd) != 0) {
      ::unlink(usual.c_str());
      return std::nullopt;
    }
    return usual;
  }
  // Only a taken name is worth a second try under a unique one; other errors mean the directory
  // refuses the file.
  if (errno != EEXIST) return std::nullopt;
  std::string unique = directory + "/" + probe_name + ".XXXXXX";
  fd = ::mkostemp(unique.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (::close(fd) != 0) {
    ::unlink(unique.c_str());
    return std::nullopt;
  }
  return unique;
}

}  // namespace

Geometry directory_geometry(const std::string& directory) {
  struct statvfs vfs {};
  if (::statvfs(directory.c_str(), &vfs) != 0) raise_failure(error_number_for(errno));
  // statvfs counts blocks in units of f_frsize; f_bsize stands in when a file system reports that
  // as 0.
  const std::uint64_t block = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  // A block of 4096 bytes gives 8 sectors. One of 65536 would give 128 and is held to 64, so the
  // counts below are rescaled to the 32768-byte cluster and the total size still comes out right.
  const std::uint64_t spc = std::clamp<std::uint64_t>(block / sector_size, 1, most_sectors_per_cluster);
  const std::uint64_t cluster_bytes = spc * sector_size;
  Geometry g;
  g.bytes_per_sector = sector_size;
  g.sectors_per_cluster = static_cast<std::int16_t>(spc);
  g.free_clusters = clamp_clusters(std::uint64_t{vfs.f_bavail} * block / cluster_bytes);
  g.total_clusters = clamp_clusters(std::uint64_t{vfs.f_blocks} * block / cluster_bytes);
  return g;
}

bool normal_file_matches(const std::string& directory, const DosPath& path, NameRule only) {
  // split_dos_path leaves ".." out of the folders, so listing a climbing path would search a
  // folder the caller did not name.
  if (path.climbs) return false;
  bool found = false;
  return !matching_files(directory, path, only, found).empty();
}

void delete_matching_files(const std::string& directory, const DosPath& path, NameRule only,
                           const KeptFile& kept) {
  if (path.climbs) raise_failure(err::path_not_found);
  bool found = false;
  // The list is complete before the first unlink, so deleting does not change a folder that is
  // still being read.
  const std::vector<Match> matches = matching_files(directory, path, only, found);
  if (!found) raise_failure(err::path_not_found);
  if (matches.empty()) raise_failure(err::file_not_found);
  int failure = 0;
  for (const Match& m : matches) {
    if (m.read_only || kept(m.host_path)) {
      // The first failure is kept and the loop goes on, so one protected file does not save the
      // others from deletion.
      failure = failure != 0 ? failure : err::path_file_access_error;
    } else if (::unlink(m.host_path.c_str()) != 0 && errno != ENOENT) {
      failure = failure != 0 ? failure : file_access_error_for(errno);
    }
  }
  if (failure != 0) raise_failure(failure);
}

bool directory_is_writable(const std::string& directory) {
  const std::optional<std::string> created = create_probe_file(directory);
  if (!created) return false;
  // A probe that cannot be removed again also counts as not writable.
  return ::unlink(created->c_str()) == 0;
}

}  // namespace torvek
