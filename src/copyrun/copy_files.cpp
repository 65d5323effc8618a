#include "copyrun/copy_files.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "catalogue/file_table.h"
#include "copyrun/destination_folders.h"
#include "copyrun/destination_names.h"
#include "copyrun/progress_rows.h"
#include "copyrun/run_screen.h"
#include "packing/entry_name.h"
#include "packing/fill_tables.h"
#include "platform/dos.h"
#include "platform/sha256.h"
#include "settings/options.h"
#include "settings/run_state.h"

uint16_t copyFailures = 0;
uint16_t sourcesGone = 0;

namespace {

uint8_t copyBuffer[copyBufferBytes];
uint8_t verifyBuffer[copyBufferBytes];

// `word` with `bit` set, cleared or taken from `source`, as the attribute setting says.
uint16_t applyAttributeAction(uint16_t word, uint16_t bit, uint8_t action, uint16_t source) {
  if (action == actionSet) return word | bit;
  if (action == actionClear) return word & static_cast<uint16_t>(~bit);
  return static_cast<uint16_t>((word & ~bit) | (source & bit));
}

enum class CopyOutcome : uint8_t { copied, failed, gone };

// One planned file on its way to the disk.
struct Copy {
  uint16_t file = 0;         // its entry
  uint16_t counter = 0;      // its number on the progress row
  std::string source;        // its path in the source folder
  std::string destination;   // the DOS path its copy got
  std::string sha256;        // of the copy as the verify pass read it back
};

// Copies one entry under its own name, never over a file of the destination, at the size its
// source has when it is opened: one that no longer fits the clusters left fails as on a full
// disk, before anything of it is written.
CopyOutcome copyEntry(Copy& copy, uint32_t& clustersLeft) {
  int from = dosOpen(copy.source);
  if (from < 0) return dosGetAttributes(copy.source) < 0 ? CopyOutcome::gone : CopyOutcome::failed;
  int32_t size = dosFileLength(from);
  uint32_t needed =
      size < 0 ? UINT32_MAX : (static_cast<uint32_t>(size) + clusterBytes - 1) / clusterBytes;
  // A file of a sub-folder goes into that folder on the disk, made there first where missing.
  std::optional<std::string> folder = diskFolderFor(fileTable[copy.file].folder);
  std::string name = entryPath(fileTable[copy.file]);
  copy.destination = driveLetter(options.destDrive) +
                     (folder && !folder->empty() ? *folder + "\\" + name : name);
  int to = needed <= clustersLeft && folder
               ? dosCreateNewNamed(copy.destination, longNameForCopy(copy.file))
               : -1;
  if (to < 0) {
    dosClose(from);
    return CopyOutcome::failed;
  }
  uint16_t block = size > 0 && size <= copyBufferBytes ? static_cast<uint16_t>(size) : copyBufferBytes;
  bool copied = copyOpenFile(from, to, block, static_cast<uint32_t>(size));
  carryFileDate(from, to);
  dosClose(from);
  copied = dosClose(to) && copied;
  if (!copied) {
    dosDelete(copy.destination);  // nothing of it stays on the disk
    return CopyOutcome::failed;
  }
  clustersLeft -= needed;
  return CopyOutcome::copied;
}

// The source stays as it was and its entry stays in the table for the next disk.
void copyFailed(uint16_t file) {
  fileTable[file].flags &= static_cast<uint8_t>(~flagPlaced);
  ++copyFailures;
}

void showCopy(const Copy& copy) {
  const FileEntry& entry = fileTable[copy.file];
  showProgressFile(copy.counter, currentDrive, options.destDrive, shownEntryName(entry), entry.size,
                   11);
}

// Reads every copy back from the disk, in table order and so in the order of its clusters, and
// compares it with its source; a copy that differs leaves the disk. The copies verified remain.
void verifyCopies(std::vector<Copy>& copies) {
  writeProgressRows("Verifying...", placedCount);
  std::vector<Copy> verified;
  for (Copy& copy : copies) {
    showCopy(copy);
    if (sameContents(copy.source, copy.destination, copy.sha256)) {
      verified.push_back(std::move(copy));
    } else {
      dosDelete(copy.destination);
      copyFailed(copy.file);
    }
  }
  copies = std::move(verified);
}

// The disk's rows of the catalogue, once its copies are on it: the sums of what was read back.
void catalogueCopies(const std::vector<Copy>& copies) {
  std::vector<WrittenSum> sums;
  for (const Copy& copy : copies) {
    sums.push_back({copy.destination.substr(driveLetter(options.destDrive).size()), copy.sha256});
  }
  dosCatalogueDisk(options.destDrive, sums);
}

}  // namespace

bool copyOpenFile(int from, int to, uint16_t block, uint32_t limit) {
  for (uint32_t done = 0; done < limit;) {
    uint16_t part = static_cast<uint16_t>(std::min<uint32_t>(block, limit - done));
    int got = dosRead(from, copyBuffer, part);
    if (got < 0) return false;
    if (got == 0) return true;  // the source shrank while it was copied: what it holds now
    if (dosWrite(to, copyBuffer, static_cast<uint16_t>(got)) != got) return false;
    done += static_cast<uint32_t>(got);
  }
  return true;
}

void carryFileDate(int from, int to) {
  DosDateTime stamp;
  if (keepFileDates && dosGetFileTime(from, stamp)) dosSetFileTime(to, stamp);
}

bool sameContents(const std::string& original, const std::string& copy, std::string& copySum) {
  int first = dosOpen(original);
  if (first < 0) return false;
  int second = dosOpen(copy);
  if (second < 0) {
    dosClose(first);
    return false;
  }
  bool same = true;
  Sha256 sum;
  for (;;) {
    int a = dosRead(first, copyBuffer, copyBufferBytes);
    int b = dosRead(second, verifyBuffer, copyBufferBytes);
    if (a < 0 || b < 0 || a != b || std::memcmp(copyBuffer, verifyBuffer, static_cast<size_t>(a)) != 0) {
      same = false;
      break;
    }
    if (a == 0) break;
    sum.add(verifyBuffer, static_cast<size_t>(b));
  }
  dosClose(first);
  dosClose(second);
  copySum = sum.hexDigest();
  return same;
}

void copyPlannedFiles() {
  resetRunTagListView();
  writeProgressRows("Copying...", placedCount);
  copyFailures = 0;
  sourcesGone = 0;
  startCopiesOfDisk();
  // Where the pass cannot start (a write-protected disk), every copy fails as it is created.
  dosStartPass(options.destDrive);
  std::vector<Copy> copies;
  uint32_t clustersLeft = freeClusters;
  uint16_t counter = 0;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    FileEntry& entry = fileTable[file];
    if (!(entry.flags & flagPlaced)) continue;
    Copy copy{file, ++counter, sourcePathOf(file), "", ""};
    showCopy(copy);
    switch (copyEntry(copy, clustersLeft)) {
      case CopyOutcome::copied:
        copies.push_back(std::move(copy));
        break;
      case CopyOutcome::failed:
        copyFailed(file);
        break;
      case CopyOutcome::gone:
        // Nothing is left to copy: the entry leaves the table with the run's update.
        entry.flags = static_cast<uint8_t>((entry.flags & ~flagPlaced) | flagGone);
        ++sourcesGone;
        break;
    }
  }
  if (!copies.empty()) verifyCopies(copies);
  if (!dosCommitPass(options.destDrive)) {
    // Which copies reached the disk is not known: every source stays.
    for (const Copy& copy : copies) copyFailed(copy.file);
    copies.clear();
  }
  if (!copies.empty()) {
    catalogueCopies(copies);
    // The row names each file as its source is deleted or its bits set, as while it was copied.
    writeProgressRows("Copying...", placedCount);
  }
  for (const Copy& copy : copies) {
    showCopy(copy);
    applyAttributes(copy.source, copy.file, copy.destination);
  }
  dosFlushKeyboard();  // no key was read while copying: what was typed meanwhile is dropped
}

void applyAttributes(const std::string& sourcePath, uint16_t file, const std::string& destination) {
  int sourceWord = dosGetAttributes(sourcePath);
  int destWord = dosGetAttributes(destination);
  uint16_t s = sourceWord < 0 ? 0 : static_cast<uint16_t>(sourceWord);
  uint16_t d = destWord < 0 ? 0 : static_cast<uint16_t>(destWord);
  FileEntry& entry = fileTable[file];
  if (options.deleteSource != 0) {
    s &= 0xFFFA;
    dosSetAttributes(sourcePath, s);
    dosDelete(sourcePath);
  } else {
    s = applyAttributeAction(s, attrReadOnly, options.srcReadOnlyAction, s);
    s = applyAttributeAction(s, attrArchive, options.srcArchiveAction, s);
    // Set and Clear change the entry too, so the next run's attribute masks see the new state.
    entry.attributes = static_cast<uint8_t>(
        applyAttributeAction(applyAttributeAction(entry.attributes, attrReadOnly,
                                                  options.srcReadOnlyAction, entry.attributes),
                             attrArchive, options.srcArchiveAction, entry.attributes));
    dosSetAttributes(sourcePath, s);
  }
  d = applyAttributeAction(d, attrReadOnly, options.destReadOnlyAction, s);
  d = applyAttributeAction(d, attrArchive, options.destArchiveAction, s);
  dosSetAttributes(destination, d);
}
