// Writes the starting corpus of the file-system fuzz target: small FAT12,
// ext4 and NTFS images made by the tools, each holding a few files in a
// folder, one of them deleted, and a last byte that makes no sector fail.
// The NTFS image needs root (ntfs-3g); a kind that cannot be made is left
// out with a line on standard error.
//   files_walk_seeds CORPUS_DIR
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixtures/fs_images.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: files_walk_seeds CORPUS_DIR\n");
    return 2;
  }
  using torvek::fixtures::FsKind;
  const std::string corpus = argv[1];
  const std::vector<torvek::fixtures::ImageFile> files{
      {"/readme.txt", "a short letter\n"},
      {"/docs/long name of a report.txt", std::string(9000, 'r')},
      {"/docs/gone.txt", std::string(3000, 'g'), true},
  };
  const struct {
    FsKind kind;
    unsigned megabytes;
  } kinds[] = {{FsKind::fat12, 1}, {FsKind::ext4, 1}, {FsKind::ntfs, 2}};
  int made = 0;
  for (const auto& k : kinds) {
    char work[] = "/tmp/torvek-seeds-XXXXXX";
    if (::mkdtemp(work) == nullptr) return 1;
    const std::string image = std::string(work) + "/disk.img";
    const std::string why = torvek::fixtures::build_fs_image(k.kind, image, k.megabytes, files, work);
    if (why.empty()) {
      std::ifstream in(image, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), {});
      bytes += '\x01';  // the stride: no sector fails
      std::ofstream(corpus + "/" + torvek::fixtures::fs_kind_name(k.kind) + ".img", std::ios::binary) << bytes;
      ++made;
    } else {
      std::fprintf(stderr, "files_walk_seeds: no %s seed: %s\n", torvek::fixtures::fs_kind_name(k.kind), why.c_str());
    }
    if (std::system(("rm -rf '" + std::string(work) + "'").c_str()) != 0)
      std::fprintf(stderr, "files_walk_seeds: %s left behind\n", work);
  }
  return made > 0 ? 0 : 1;
}
