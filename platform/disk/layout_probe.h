// Whether the host recognises what is on a drive: a partition table (MBR,
// GPT) or a file system (exFAT, NTFS, ext2/3/4, ISO 9660, FAT, ...), as
// libblkid names them. A drive it recognises is not corrupt, whatever its
// sector 0 holds.
#pragma once

#include <string>

namespace torvek {

// Opens `path` read-only for the probe; a drive that cannot be opened or
// read is not recognised.
bool host_recognises_layout(const std::string& path);

}  // namespace torvek
