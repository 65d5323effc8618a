#include "copyrun/copy_files.h"

#include <cstring>

#include "catalogue/file_table.h"
#include "copyrun/destination_names.h"
#include "copyrun/progress_rows.h"
#include "copyrun/run_screen.h"
#include "packing/entry_name.h"
#include "packing/fill_tables.h"
#include "platform/dos.h"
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

// Copies one entry under its own name, never over a file of the destination; `copy` receives
// the DOS path the copy got there.
CopyOutcome copyEntry(uint16_t file, std::string& copy) {
  std::string source = entryPath(fileTable[file]);
  int32_t size = fileTable[file].size;
  uint16_t block = size >= 0 && size <= copyBufferBytes ? static_cast<uint16_t>(size) : copyBufferBytes;
  if (block == 0) block = copyBufferBytes;  // the source may have grown since the scan
  int from = dosOpen(source);
  if (from < 0) return dosGetAttributes(source) < 0 ? CopyOutcome::gone : CopyOutcome::failed;
  copy = driveLetter(options.destDrive) + source;
  int to = dosCreateNewNamed(copy, longNameForCopy(file));
  if (to < 0) {
    dosClose(from);
    return CopyOutcome::failed;
  }
  return copyVerified(from, source, to, copy, block) ? CopyOutcome::copied : CopyOutcome::failed;
}

}  // namespace

bool copyOpenFile(int from, int to, uint16_t block) {
  for (;;) {
    int got = dosRead(from, copyBuffer, block);
    if (got < 0) return false;
    if (got == 0) return true;
    if (dosWrite(to, copyBuffer, static_cast<uint16_t>(got)) != got) return false;
  }
}

bool sameContents(const std::string& original, const std::string& copy) {
  int first = dosOpen(original);
  if (first < 0) return false;
  int second = dosOpen(copy);
  if (second < 0) {
    dosClose(first);
    return false;
  }
  bool same = true;
  for (;;) {
    int a = dosRead(first, copyBuffer, copyBufferBytes);
    int b = dosRead(second, verifyBuffer, copyBufferBytes);
    if (a < 0 || b < 0 || a != b || std::memcmp(copyBuffer, verifyBuffer, static_cast<size_t>(a)) != 0) {
      same = false;
      break;
    }
    if (a == 0) break;
  }
  dosClose(first);
  dosClose(second);
  return same;
}

bool copyVerified(int from, const std::string& original, int to, const std::string& copy,
                  uint16_t block) {
  bool copied = copyOpenFile(from, to, block);
  dosClose(from);
  copied = dosClose(to) && copied;
  copied = copied && sameContents(original, copy);
  if (!copied) dosDelete(copy);
  return copied;
}

void copyPlannedFiles() {
  resetRunTagListView();
  writeProgressRows("Copying...", placedCount);
  uint16_t counter = 0;
  copyFailures = 0;
  sourcesGone = 0;
  startCopiesOfDisk();
  for (uint16_t file = 1; file <= fileCount; ++file) {
    FileEntry& entry = fileTable[file];
    if (!(entry.flags & flagPlaced)) continue;
    showProgressFile(++counter, currentDrive, options.destDrive, shownEntryName(entry),
                     entry.size, 11);
    std::string copy;
    switch (copyEntry(file, copy)) {
      case CopyOutcome::copied:
        applyAttributes(entryPath(entry), file, copy);
        break;
      case CopyOutcome::failed:
        // The source stays as it was and its entry stays in the table for the next disk.
        entry.flags &= static_cast<uint8_t>(~flagPlaced);
        ++copyFailures;
        break;
      case CopyOutcome::gone:
        // Nothing is left to copy: the entry leaves the table with the run's update.
        entry.flags = static_cast<uint8_t>((entry.flags & ~flagPlaced) | flagGone);
        ++sourcesGone;
        break;
    }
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
