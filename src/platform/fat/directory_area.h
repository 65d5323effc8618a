#pragma once
// One directory of a volume over its bytes: where its entries lie on the medium (the root's
// fixed sectors, or a sub-directory's clusters), and what its entries hold (walking them,
// finding a name, the free runs, the end mark, the numbered alias). The same code serves the
// root and a sub-directory; only the extent differs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"
#include "platform/fat/boot_sector.h"
#include "platform/fat/directory.h"
#include "platform/fat/fat_table.h"
#include "platform/fat/medium.h"

// Where a directory's bytes lie, in order: runs of whole sectors of the medium.
struct DirectoryExtent {
  struct Run {
    uint64_t offset = 0;  // bytes from the start of the medium
    uint32_t bytes = 0;
  };
  uint32_t firstCluster = 0;  // a sub-directory's first cluster; 0 for the root
  std::vector<Run> runs;
  uint32_t slots = 0;  // its entries: the root's count may end inside its last sector

  uint64_t bytes() const;
};

// A directory read: its extent and its bytes, whole sectors.
struct Directory {
  DirectoryExtent extent;
  std::vector<uint8_t> bytes;

  uint8_t* entry(uint32_t slot) { return bytes.data() + size_t{slot} * dirEntryBytes; }
  const uint8_t* entry(uint32_t slot) const { return bytes.data() + size_t{slot} * dirEntryBytes; }
};

// The root directory's extent; a sub-directory's from its chain (nothing when the chain is not
// sound).
DirectoryExtent rootExtent(const VolumeLayout& layout);
std::optional<DirectoryExtent> chainExtent(const VolumeLayout& layout, const FatTable& fat,
                                           uint32_t firstCluster);

// The directory's bytes as the medium holds them.
bool readDirectory(Medium& medium, Directory& directory);
// The same past any cache in front of the medium (Medium::readStable): what the disk holds.
bool readDirectoryStable(Medium& medium, Directory& directory);
// Writes bytes `from` to `to` of the directory (whole sectors), one write per run they cover.
bool writeDirectoryBytes(Medium& medium, const Directory& directory, uint64_t from, uint64_t to);

// One live entry of a directory as DOS sees it.
struct RootEntry {
  uint8_t attributes = 0;
  uint32_t size = 0;
  std::string name;      // NAME.EXT as DOS lists it
  std::string longName;  // the name Linux knows it by where that is not `name` itself, in
                         // UTF-8: its long-name parts, else the short name with its case bits
                         // and bytes of code page 437 applied (shortNameInUtf8); empty when
                         // the short name is all there is (or its parts are damaged)
  uint32_t firstCluster = 0;
  uint16_t writeDate = 0;  // when the file was last written, as the entry holds it
  uint16_t writeTime = 0;
};

// A live entry of a volume with the folder it is in: the DOS path of the folder ("DOCS\\GNOME", ""
// for the root) and the same of its long names ("docs/Gnome things").
struct TreeEntry {
  std::string folder;
  std::string longFolder;
  RootEntry entry;
};

// What a directory has room for.
struct RootSpace {
  uint32_t freeEntries = 0;  // deleted and never-used entries: each can take a new short entry
  uint32_t neverUsed = 0;    // the entries from the end mark on, where a new volume label goes
  bool hasLabel = false;     // a volume label entry exists
  std::string label;         // its 11 bytes as DOS DIR shows them, trailing blanks cut
  std::vector<uint32_t> freeRuns;  // lengths of the runs of free entries, in directory order:
                                   // a file with long-name parts needs them side by side
};

// What one slot of a directory holds.
enum class SlotHolds : uint8_t { file, label, longNamePart, deleted, neverUsed };

// Visits the slots in order, each with what it holds, until `visit` returns false. Behind the
// end mark every slot is never-used, whatever its bytes hold: readers stop there.
template <typename Visit>
void walkDirectory(const Directory& directory, Visit&& visit) {
  bool ended = false;
  for (uint32_t slot = 0; slot < directory.extent.slots; ++slot) {
    const uint8_t* entry = directory.entry(slot);
    ended = ended || entry[0] == entryEnd;
    SlotHolds holds = ended                                        ? SlotHolds::neverUsed
                      : entry[0] == entryDeleted                   ? SlotHolds::deleted
                      : isLongNameEntry(entry)                     ? SlotHolds::longNamePart
                      : (entryAttributes(entry) & attrVolumeLabel) ? SlotHolds::label
                                                                   : SlotHolds::file;
    if (!visit(slot, holds, entry)) return;
  }
}

// A sub-directory's "." or ".." entry (in the root, a file of that name is a file).
inline bool dotEntryAt(const Directory& directory, uint32_t slot) {
  return directory.extent.firstCluster != 0 && isDotEntry(directory.entry(slot));
}

// The live entry the DOS name stands for: volume labels and long-name parts never match.
std::optional<uint32_t> findEntry(const Directory& directory, std::string_view name);
// The long name of a live entry, from its parts or its case bits; empty when it has none.
std::string longNameOf(const Directory& directory, uint32_t slot);
// An entry's short or long name is `name` (UTF-8) in any case, as FAT compares long names.
bool nameTaken(const Directory& directory, std::string_view name);
// The first alias BASE~N.EXT of the listed short name that no entry's name is, from N = 2.
std::optional<std::string> freeAlias(const Directory& directory, std::string_view listed);

// Every live entry in order, labels and directories included.
std::vector<RootEntry> liveEntries(const Directory& directory);
RootSpace directorySpace(const Directory& directory);

// A free run of `count` slots: where it starts, and whether it reaches past the end mark.
struct FreeRun {
  uint32_t start = 0;
  bool pastEnd = false;
};
// The first run of `count` slots that are free in the bytes and for which `freeOnDisk` holds.
template <typename FreeOnDisk>
std::optional<FreeRun> firstFreeRun(const Directory& directory, uint32_t count,
                                    FreeOnDisk&& freeOnDisk) {
  FreeRun run;
  uint32_t length = 0;
  walkDirectory(directory, [&](uint32_t slot, SlotHolds holds, const uint8_t*) {
    run.pastEnd = holds == SlotHolds::neverUsed;
    if ((holds == SlotHolds::neverUsed || holds == SlotHolds::deleted) && freeOnDisk(slot)) {
      if (length++ == 0) run.start = slot;
    } else {
      length = 0;
    }
    return length < count;
  });
  if (length < count) return std::nullopt;
  return run;
}

// Never-used slots taken up to `behind`: the slot there becomes the end mark (whatever lies
// behind it was never in use). False when it is one already, or the directory ends before.
bool markEndBehind(Directory& directory, uint32_t behind);

// Marks a short entry and the long-name parts that stand before it deleted; the first slot.
uint32_t deleteEntry(Directory& directory, uint32_t slot);
