/*
 * Finds where a directory lies on the medium, loads it into one buffer, and searches or edits it
 * there. An extent is built first from the layout or the cluster chain, then a read fills the
 * buffer, and the lookups and edits work on slot numbers within it. Edits change memory alone; the
 * caller must pass the changed range to a write. Searches stop at the first never-used slot, while
 * the space count goes on to the end.
 */
#include "platform/fat/directory_area.h"

#include <algorithm>

#include "platform/alias_rule.h"
#include "platform/cp437.h"
#include "platform/fat/long_names.h"
#include "platform/unicode.h"

uint64_t DirectoryExtent::bytes() const {
  uint64_t total = 0;
  for (const Run& run : runs) total += run.bytes;
  return total;
}

DirectoryExtent rootExtent(const VolumeLayout& layout) {
  DirectoryExtent extent;
  extent.runs.push_back({uint64_t{layout.rootSector} * layout.bytesPerSector,
                         layout.rootSectors * layout.bytesPerSector});
  // The count comes from the layout, not from the run's size, so spare bytes after the last root
  // entry are not slots.
  extent.slots = layout.rootEntries;
  return extent;
}

std::optional<DirectoryExtent> chainExtent(const VolumeLayout& layout, const FatTable& fat,
                                           uint32_t firstCluster) {
  DirectoryExtent extent;
  extent.firstCluster = firstCluster;
  const uint32_t clusterBytes = layout.clusterBytes();
  uint32_t cluster = firstCluster;
  // A sound chain meets each cluster at most once, so clusterCount steps are enough; a looping
  // chain runs out of them and yields nullopt. The isCluster test also keeps 0 and 1 away from the
  // subtraction below.
  for (uint32_t steps = 0; steps < layout.clusterCount && fat.isCluster(cluster); ++steps) {
    // Cluster numbers start at 2: with data at sector 33 and one 512-byte sector per cluster,
    // cluster 5 is sector 36, offset 18432.
    uint64_t offset = (layout.dataSector + uint64_t{cluster - 2} * layout.sectorsPerCluster) *
                      layout.bytesPerSector;
    // Neighbouring clusters merge into one transfer: the chain 5, 6, 9 gives a run of two clusters
    // and a run of one. Runs stay in chain order, which slot numbers depend on.
    if (!extent.runs.empty() && extent.runs.back().offset + extent.runs.back().bytes == offset) {
      extent.runs.back().bytes += clusterBytes;
    } else {
      extent.runs.push_back({offset, clusterBytes});
    }
    uint32_t next = 0;
    switch (fat.step(cluster, next)) {
      case ChainStep::end:
        extent.slots = static_cast<uint32_t>(extent.bytes() / dirEntryBytes);
        return extent;
      case ChainStep::broken: return std::nullopt;
      case ChainStep::next: cluster = next; break;
    }
  }
  return std::nullopt;
}

// Runs are laid end to end, so slot n starts at byte n * 32 even when the directory is fragmented.
// After a failed read the buffer is only partly filled.
bool readDirectory(Medium& medium, Directory& directory) {
  directory.bytes.resize(static_cast<size_t>(directory.extent.bytes()));
  size_t at = 0;
  for (const DirectoryExtent::Run& run : directory.extent.runs) {
    if (!medium.read(run.offset, directory.bytes.data() + at, run.bytes)) return false;
    at += run.bytes;
  }
  return true;
}

bool readDirectoryStable(Medium& medium, Directory& directory) {
  directory.bytes.resize(static_cast<size_t>(directory.extent.bytes()));
  size_t at = 0;
  for (const DirectoryExtent::Run& run : directory.extent.runs) {
    if (!medium.readStable(run.offset, directory.bytes.data() + at, run.bytes, 0)) return false;
    at += run.bytes;
  }
  return true;
}

// The range is half open and counts bytes of the buffer, not of the medium. With two runs of 1024
// bytes, 512 to 1536 writes the second half of the first run and the first half of the second. A
// failure leaves earlier runs written.
bool writeDirectoryBytes(Medium& medium, const Directory& directory, uint64_t from, uint64_t to) {
  uint64_t runStart = 0;
  for (const DirectoryExtent::Run& run : directory.extent.runs) {
    uint64_t runEnd = runStart + run.bytes;
    uint64_t first = std::max(from, runStart);
    uint64_t last = std::min(to, runEnd);
    if (first < last &&
        !medium.write(run.offset + (first - runStart), directory.bytes.data() + first,
                      static_cast<size_t>(last - first))) {
      return false;
    }
    runStart = runEnd;
  }
  return true;
}

std::optional<uint32_t> findEntry(const Directory& directory, std::string_view name) {
  std::optional<uint32_t> found;
  walkDirectory(directory, [&](uint32_t slot, SlotHolds holds, const uint8_t* entry) {
    if (holds == SlotHolds::file && entryHasDosName(entry, name)) found = slot;
    return !found && holds != SlotHolds::neverUsed;
  });
  return found;
}

std::string longNameOf(const Directory& directory, uint32_t slot) {
  const uint8_t* entry = directory.entry(slot);
  if (entryAttributes(entry) & attrVolumeLabel) return "";
  if (std::optional<std::u16string> units = longNameBefore(directory.bytes.data(), slot)) {
    // A long name that cannot be converted gives an empty string, not the short name.
    return utf8Of(*units).value_or("");
  }
  return shortNameInUtf8(listedName(entry), entry[dirCaseFlags]);
}

// Both names of each file count, so a new long name cannot equal an existing alias, nor a new
// alias an existing long name. The name must be UTF-8, as the entries' names are converted to it.
bool nameTaken(const Directory& directory, std::string_view name) {
  bool taken = false;
  walkDirectory(directory, [&](uint32_t slot, SlotHolds holds, const uint8_t* entry) {
    taken =
        holds == SlotHolds::file && (sameNameIgnoringCase(name, dosNameInUtf8(listedName(entry))) ||
                                     sameNameIgnoringCase(name, longNameOf(directory, slot)));
    return !taken && holds != SlotHolds::neverUsed;
  });
  return taken;
}

std::optional<std::string> freeAlias(const Directory& directory, std::string_view listed) {
  size_t dot = listed.find('.');
  // The base ends at the dot or the tilde, whichever comes first: "LONGFI~1.TXT" gives "LONGFI"
  // and "TXT". A missing one is npos, the largest value, so min ignores it.
  std::string_view base = listed.substr(0, std::min(dot, listed.find('~')));
  std::string_view extension = dot == std::string_view::npos ? "" : listed.substr(dot + 1);
  for (unsigned number = 2; number < 1000000; ++number) {
    std::string alias = numberedAlias(base, number, extension);
    if (!nameTaken(directory, dosNameInUtf8(alias))) return alias;
  }
  return std::nullopt;
}

std::vector<RootEntry> liveEntries(const Directory& directory) {
  std::vector<RootEntry> entries;
  walkDirectory(directory, [&](uint32_t slot, SlotHolds holds, const uint8_t* entry) {
    if (holds == SlotHolds::file || holds == SlotHolds::label) {
      entries.push_back({entryAttributes(entry), entrySize(entry), listedName(entry),
                         longNameOf(directory, slot), entryFirstCluster(entry),
                         loadWord(entry + dirWriteDate), loadWord(entry + dirWriteTime)});
    }
    return holds != SlotHolds::neverUsed;
  });
  return entries;
}

// The callback always asks to go on, so free slots behind the end mark are counted too. Slots seen
// as file, deleted, deleted, file and three never used give runs of 2 and 3, with 5 free entries.
RootSpace directorySpace(const Directory& directory) {
  RootSpace space;
  uint32_t run = 0;
  walkDirectory(directory, [&](uint32_t, SlotHolds holds, const uint8_t* entry) {
    if (holds == SlotHolds::neverUsed) ++space.neverUsed;
    if (holds == SlotHolds::neverUsed || holds == SlotHolds::deleted) {
      ++space.freeEntries;
      ++run;
      return true;
    }
    if (run != 0) space.freeRuns.push_back(run);
    run = 0;
    if (holds == SlotHolds::label && !space.hasLabel) {
      space.hasLabel = true;
      space.label.assign(reinterpret_cast<const char*>(entry + dirName), dirNameBytes);
      // For an all-blank label the search gives npos, and adding 1 wraps to 0, so the whole string
      // is erased.
      space.label.erase(space.label.find_last_not_of(' ') + 1);
    }
    return true;
  });
  // A run reaching the last slot has no used slot after it to close it.
  if (run != 0) space.freeRuns.push_back(run);
  return space;
}

// Keeps readers from running into stale bytes after a new entry takes the old end mark's place.
// Everything from this slot on becomes invisible, so no live entry may follow. True means the byte
// changed and its slot must be written as well; a full directory needs no mark.
bool markEndBehind(Directory& directory, uint32_t behind) {
  if (behind >= directory.extent.slots || directory.entry(behind)[0] == entryEnd) return false;
  directory.entry(behind)[0] = entryEnd;
  return true;
}

// Returns the first slot marked, so first to slot is the range to write: an entry in slot 7 with
// parts in 4 to 6 returns 4.
uint32_t deleteEntry(Directory& directory, uint32_t slot) {
  // The long-name parts stand right before the entry, the last part first, each with the
  // checksum of the short name.
  uint8_t* entry = directory.entry(slot);
  // Taken before the entry's first byte is overwritten, since that byte is part of the sum.
  uint8_t checksum = shortNameChecksum(entry);
  uint32_t first = slot;
  while (first > 0) {
    uint8_t* part = directory.entry(first - 1);
    // Kept because the byte is overwritten before its last-part bit is tested.
    uint8_t ordinal = part[0];
    // A deleted part still has its attributes and checksum, so its first byte must be tested too.
    if (ordinal == entryDeleted || !isLongNameEntry(part) || part[ldirChecksum] != checksum) break;
    part[0] = entryDeleted;
    --first;
    // Parts further up belong to another name, even if their checksum happens to match.
    if (ordinal & longNameLast) break;
  }
  entry[0] = entryDeleted;
  return first;
}
