/*
 * Words the two notes of a check message: what a drive letter stands for on this host, and why the
 * check refused it. The three note builders share drive_words for the first note and choose the
 * second by the kind of drive or by comparing letters. Both are limited to the cell count the
 * caller passes, so they fit the blank rows of its box.
 */
#include "app/check_notes.h"

#include "platform/console/host_text.h"

namespace torvek {

namespace {

// The words for a drive that exists end in a space, because the host path is appended directly.
std::string kind_words(DriveKind kind) {
  switch (kind) {
    case DriveKind::image:
      return "the image file ";
    case DriveKind::block_device:
      return "the device ";
    case DriveKind::directory:
      return "the folder ";
    case DriveKind::none:
      break;
  }
  return "";
}

// Cuts at the end and leaves a shorter text as it is; paths go through host_text instead.
std::string fitted(const std::string& text, std::size_t cells) { return text.substr(0, cells); }

}  // namespace

std::string drive_words(char letter, const DriveInfo& info, std::size_t cells) {
  const std::string head = std::string(1, letter) + ": ";
  if (info.kind == DriveKind::none) return fitted(head + "no drive for this letter", cells);
  const std::string named = head + kind_words(info.kind);
  // Also keeps the subtraction below from wrapping. "A: the image file " takes 18 cells, so a row
  // of 53 leaves 35 for the path.
  if (named.size() >= cells) return fitted(named, cells);
  return named + host_text(info.host_path, cells - named.size());
}

CheckNotes same_drive_notes(char read, char target, const DriveInfo& target_info, std::size_t cells) {
  // With different letters, the target was refused for sharing a disk with the read drive, so the
  // second note names that drive.
  if (read == target)
    return {drive_words(target, target_info, cells), fitted("a disk that is read is never written to", cells)};
  return {drive_words(target, target_info, cells),
          fitted(std::string("it lies on the disk of drive ") + read + ", which is read", cells)};
}

CheckNotes target_notes(char letter, const DriveInfo& info, const std::string& reason, std::size_t cells) {
  std::string why;
  switch (info.kind) {
    case DriveKind::none:
      why = std::string("give it a folder on the command line: ") + letter + "=FOLDER";
      break;
    case DriveKind::image:
      why = "the files go into a folder, not into an image file";
      break;
    case DriveKind::block_device:
      why = "the files go into a folder, not onto a device";
      break;
    case DriveKind::directory:
      // Only a folder uses the host's reason. It comes first, so a row that is too short loses the
      // general words at the end.
      why = reason.empty() ? "no file can be created in this folder" : reason + ": no file can be created in it";
      break;
  }
  return {drive_words(letter, info, cells), fitted(why, cells)};
}

CheckNotes read_drive_notes(char letter, const DriveInfo& info, std::size_t cells) {
  const std::string why = info.kind == DriveKind::directory ? "a folder has no sectors"
                          : info.kind == DriveKind::none
                              ? std::string("give one: ") + letter + "=IMAGE or DEVICE"
                              : "it cannot be read by sectors";
  return {drive_words(letter, info, cells), fitted(why, cells)};
}

}  // namespace torvek
