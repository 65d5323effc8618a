#include "platform/fat/volume.h"

#include <algorithm>
#include <cstring>

#include "platform/alias_rule.h"
#include "platform/cp437.h"
#include "platform/dos_types.h"
#include "platform/unicode.h"

namespace {

constexpr uint8_t lockedAttributes = attrReadOnly | attrHidden | attrSystem | attrDirectory;

uint32_t divideUp(uint32_t value, uint32_t by) { return value / by + (value % by != 0); }

// A label in a name field: up to 11 characters as given, padded with blanks.
void storeLabelName(uint8_t* field, std::string_view label) {
  std::memset(field, ' ', dirNameBytes);
  std::memcpy(field, label.data(), std::min(label.size(), size_t{dirNameBytes}));
}

// What one slot of the root directory holds.
enum class Slot : uint8_t { file, label, longNamePart, deleted, neverUsed };

// Visits the slots of the root in order, each with what it holds, until `visit` returns false.
// Behind the end mark every slot is never-used, whatever its bytes hold: readers stop there.
template <typename Visit>
void walkRoot(const std::vector<uint8_t>& root, uint32_t slots, Visit&& visit) {
  bool ended = false;
  for (uint32_t slot = 0; slot < slots; ++slot) {
    const uint8_t* entry = root.data() + size_t{slot} * dirEntryBytes;
    ended = ended || entry[0] == entryEnd;
    Slot holds = ended                                        ? Slot::neverUsed
                 : entry[0] == entryDeleted                   ? Slot::deleted
                 : isLongNameEntry(entry)                     ? Slot::longNamePart
                 : (entryAttributes(entry) & attrVolumeLabel) ? Slot::label
                                                              : Slot::file;
    if (!visit(slot, holds, entry)) return;
  }
}

}  // namespace

FatVolume::FatVolume(Medium& medium_, const VolumeLayout& layout, FatTable table)
    : medium(medium_),
      volumeLayout(layout),
      fat(std::move(table)),
      scratch(layout.bytesPerSector) {}

FatVolume::~FatVolume() = default;

MountResult FatVolume::mount(Medium& medium) {
  MountResult result;
  uint8_t boot[512];
  size_t count = static_cast<size_t>(std::min<uint64_t>(sizeof boot, medium.size()));
  if (count < 64 || !medium.read(0, boot, count)) {
    result.error = MountError::unreadable;
    return result;
  }
  LayoutCheck check = checkBootSector(boot, count, medium.size());
  if (check.error != MountError::none) {
    result.error = check.error;
    return result;
  }
  std::optional<FatTable> table = FatTable::load(medium, check.layout);
  if (!table) {
    result.error = MountError::unreadable;
    return result;
  }
  result.volume.reset(new FatVolume(medium, check.layout, std::move(*table)));
  FatVolume& volume = *result.volume;
  volume.chainCheck = checkChains(medium, volume.volumeLayout, volume.fat);
  if (!volume.damaged()) volume.findRepair();
  return result;
}

// A cut write leaves chains in one FAT copy only, chains in both that no entry reaches, and
// long-name parts that no short entry claims: all of them free in memory from here on, on the
// disk with the next write.
void FatVolume::findRepair() {
  std::vector<uint32_t> freed = judgeCopyDifferences(fat.copyDifferences(), chainCheck);
  if (damaged()) return;
  std::vector<uint32_t> lost = lostClusters(chainCheck, fat);
  freed.insert(freed.end(), lost.begin(), lost.end());
  for (uint32_t cluster : freed) fat.set(cluster, 0);
  pendingRepair.lostBytes = uint64_t{freed.size()} * volumeLayout.clusterBytes();
  std::vector<uint8_t> root;
  if (readDiskRoot(root)) {
    const uint32_t slots = volumeLayout.rootEntries;
    orphanSlots = orphanedNameParts(root.data(), slots);
    pendingRepair.orphanedParts = static_cast<uint32_t>(orphanSlots.size());
    // Readers stop at the end mark, fsck.fat reads on: what a torn directory write left behind
    // it (parts, entries of chains that are lost for every reader) is marked deleted as well.
    for (uint32_t slot = std::min(endMarkSlot(root), slots) + 1; slot < slots; ++slot) {
      const uint8_t* entry = root.data() + size_t{slot} * dirEntryBytes;
      if (entry[0] == entryEnd || entry[0] == entryDeleted) continue;
      orphanSlots.push_back(slot);
      pendingRepair.orphanedParts += isLongNameEntry(entry);
    }
  }
  repairToWrite = pendingRepair.any() || !orphanSlots.empty();
}

void FatVolume::repairWritten() {
  repaired += pendingRepair;
  pendingRepair = {};
  orphanSlots.clear();
  repairToWrite = false;
}

VolumeRepair FatVolume::takeRepaired() {
  VolumeRepair done = repaired;
  repaired = {};
  return done;
}

FatError FatVolume::writeRefused() const {
  if (!medium.writable()) return FatError::writeProtected;
  if (damaged()) return FatError::damaged;
  if (fatWriteFailed) return FatError::ioError;
  return FatError::none;
}

FatError FatVolume::readyToWrite() {
  if (FatError refused = writeRefused(); refused != FatError::none) return refused;
  // Outside a pass the repair goes first: the FAT, then the root's parts, each synced. Freeing
  // what no entry reaches is safe in any order. A pass puts it on the disk with its commit.
  if (!repairToWrite || pass) return FatError::none;
  std::vector<uint8_t> root;
  bool written = !fat.pending() || (fat.flush(medium) && medium.sync());
  if (written && !orphanSlots.empty()) {
    written = readRoot(root) &&
              writeRootSlots(root, orphanSlots.front(),
                             orphanSlots.back() - orphanSlots.front() + 1) &&
              medium.sync();
  }
  if (!written) {
    fatWriteFailed = true;
    return FatError::ioError;
  }
  repairWritten();
  return FatError::none;
}

uint64_t FatVolume::clusterOffset(uint32_t cluster) const {
  uint64_t sector =
      volumeLayout.dataSector + uint64_t{cluster - 2} * volumeLayout.sectorsPerCluster;
  return sector * volumeLayout.bytesPerSector;
}

// Moves bytes at any offset with whole-sector transfers, going through one sector of scratch
// for a partial sector at either end. File data is read as the medium holds it (readStable).
bool FatVolume::readData(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) {
  const uint32_t sectorBytes = volumeLayout.bytesPerSector;
  while (count) {
    size_t within = static_cast<size_t>(offset % sectorBytes);
    if (within == 0 && count >= sectorBytes) {
      size_t whole = count / sectorBytes * sectorBytes;
      if (!medium.readStable(offset, buffer, whole, count - whole + ahead)) return false;
      offset += whole;
      buffer += whole;
      count -= whole;
      continue;
    }
    size_t part = std::min(count, sectorBytes - within);
    // Asked for after this sector: the rest of this read and what follows it.
    uint64_t askedEnd = offset + count + ahead;
    uint64_t sectorEnd = offset - within + sectorBytes;
    size_t after = askedEnd > sectorEnd ? static_cast<size_t>(askedEnd - sectorEnd) : 0;
    if (!medium.readStable(offset - within, scratch.data(), sectorBytes, after)) return false;
    std::memcpy(buffer, scratch.data() + within, part);
    offset += part;
    buffer += part;
    count -= part;
  }
  return true;
}

bool FatVolume::writeBytes(uint64_t offset, const uint8_t* buffer, size_t count) {
  if (pass) {
    pass->dataUnsynced = true;
    return pass->data.write(offset, buffer, count);
  }
  const uint32_t sectorBytes = volumeLayout.bytesPerSector;
  while (count) {
    size_t within = static_cast<size_t>(offset % sectorBytes);
    if (within == 0 && count >= sectorBytes) {
      size_t whole = count / sectorBytes * sectorBytes;
      if (!medium.write(offset, buffer, whole)) return false;
      offset += whole;
      buffer += whole;
      count -= whole;
      continue;
    }
    size_t part = std::min(count, sectorBytes - within);
    if (!medium.read(offset - within, scratch.data(), sectorBytes)) return false;
    std::memcpy(scratch.data() + within, buffer, part);
    if (!medium.write(offset - within, scratch.data(), sectorBytes)) return false;
    offset += part;
    buffer += part;
    count -= part;
  }
  return true;
}

bool FatVolume::readDiskRoot(std::vector<uint8_t>& root) {
  root.resize(size_t{volumeLayout.rootSectors} * volumeLayout.bytesPerSector);
  return medium.read(uint64_t{volumeLayout.rootSector} * volumeLayout.bytesPerSector, root.data(),
                     root.size());
}

bool FatVolume::readRoot(std::vector<uint8_t>& root) {
  if (pass) {
    root = pass->root;
    return true;
  }
  if (!readDiskRoot(root)) return false;
  deleteOrphans(root);
  return true;
}

void FatVolume::deleteOrphans(std::vector<uint8_t>& root) const {
  for (uint32_t slot : orphanSlots) root[size_t{slot} * dirEntryBytes] = entryDeleted;
}

// Writes the sectors of the root directory that hold entries slot to slot + count - 1.
bool FatVolume::writeRootSlots(const std::vector<uint8_t>& root, uint32_t slot, uint32_t count) {
  const uint32_t sectorBytes = volumeLayout.bytesPerSector;
  uint32_t first = slot * dirEntryBytes / sectorBytes;
  uint32_t last = (slot + count - 1) * dirEntryBytes / sectorBytes;
  if (pass) {
    std::copy(root.begin() + static_cast<std::ptrdiff_t>(size_t{first} * sectorBytes),
              root.begin() + static_cast<std::ptrdiff_t>(size_t{last + 1} * sectorBytes),
              pass->root.begin() + static_cast<std::ptrdiff_t>(size_t{first} * sectorBytes));
    return true;
  }
  uint64_t offset = (uint64_t{volumeLayout.rootSector} + first) * sectorBytes;
  return medium.write(offset, root.data() + size_t{first} * sectorBytes,
                      size_t{last - first + 1} * sectorBytes);
}

// The live entry that the name stands for: volume labels and long-name parts never match.
std::optional<uint32_t> FatVolume::findEntry(const std::vector<uint8_t>& root,
                                             std::string_view name) {
  std::optional<uint32_t> found;
  walkRoot(root, volumeLayout.rootEntries, [&](uint32_t slot, Slot holds, const uint8_t* entry) {
    if (holds == Slot::file && entryHasDosName(entry, name)) found = slot;
    return !found && holds != Slot::neverUsed;
  });
  return found;
}

std::string FatVolume::longNameOf(const std::vector<uint8_t>& root, uint32_t slot) {
  const uint8_t* entry = root.data() + size_t{slot} * dirEntryBytes;
  if (entryAttributes(entry) & attrVolumeLabel) return "";
  if (std::optional<std::u16string> units = longNameBefore(root.data(), slot)) {
    return utf8Of(*units).value_or("");
  }
  return shortNameInUtf8(listedName(entry), entry[dirCaseFlags]);
}

bool FatVolume::nameTaken(const std::vector<uint8_t>& root, std::string_view name) {
  bool taken = false;
  walkRoot(root, volumeLayout.rootEntries, [&](uint32_t slot, Slot holds, const uint8_t* entry) {
    taken = holds == Slot::file && (sameNameIgnoringCase(name, dosNameInUtf8(listedName(entry))) ||
                                    sameNameIgnoringCase(name, longNameOf(root, slot)));
    return !taken && holds != Slot::neverUsed;
  });
  return taken;
}

std::optional<std::vector<RootEntry>> FatVolume::rootEntries() {
  std::vector<uint8_t> root;
  if (!readRoot(root)) return std::nullopt;
  std::vector<RootEntry> entries;
  walkRoot(root, volumeLayout.rootEntries, [&](uint32_t slot, Slot holds, const uint8_t* entry) {
    if (holds == Slot::file || holds == Slot::label) {
      entries.push_back({entryAttributes(entry), entrySize(entry), listedName(entry),
                         longNameOf(root, slot), entryFirstCluster(entry),
                         loadWord(entry + dirWriteDate), loadWord(entry + dirWriteTime)});
    }
    return holds != Slot::neverUsed;
  });
  return entries;
}

std::optional<RootSpace> FatVolume::rootSpace() {
  std::vector<uint8_t> root;
  if (!readRoot(root)) return std::nullopt;
  RootSpace space;
  uint32_t run = 0;
  walkRoot(root, volumeLayout.rootEntries, [&](uint32_t, Slot holds, const uint8_t* entry) {
    if (holds == Slot::neverUsed) ++space.neverUsed;
    if (holds == Slot::neverUsed || holds == Slot::deleted) {
      ++space.freeEntries;
      ++run;
      return true;
    }
    if (run != 0) space.freeRuns.push_back(run);
    run = 0;
    if (holds == Slot::label && !space.hasLabel) {
      space.hasLabel = true;
      space.label.assign(reinterpret_cast<const char*>(entry + dirName), dirNameBytes);
      space.label.erase(space.label.find_last_not_of(' ') + 1);
    }
    return true;
  });
  if (run != 0) space.freeRuns.push_back(run);
  return space;
}

std::optional<uint32_t> FatVolume::serialNumber() {
  uint8_t boot[512];
  size_t count = static_cast<size_t>(std::min<uint64_t>(sizeof boot, medium.size()));
  if (count < bsVolumeId + 4 || !medium.read(0, boot, count)) return std::nullopt;
  // DOS 4 wrote the record with 29h, Windows NT with 28h: both hold the serial number.
  if (boot[bsBootSignature] != extendedBootSignature && boot[bsBootSignature] != 0x28) {
    return std::nullopt;
  }
  return loadDword(boot + bsVolumeId);
}

FatError FatVolume::openFile(std::string_view name, FatFile& file) {
  std::vector<uint8_t> root;
  if (!readRoot(root)) return FatError::ioError;
  std::optional<uint32_t> slot = findEntry(root, name);
  if (!slot) return FatError::notFound;
  const uint8_t* entry = root.data() + size_t{*slot} * dirEntryBytes;
  if (entryAttributes(entry) & attrDirectory) return FatError::accessDenied;
  file = FatFile{};
  file.slot = *slot;
  std::copy(entry, entry + dirNameBytes, file.shortName.begin());
  file.firstCluster = entryFirstCluster(entry);
  file.size = entrySize(entry);
  file.written = {loadWord(entry + dirWriteDate), loadWord(entry + dirWriteTime)};
  return chainHolds(file.firstCluster, file.size) ? FatError::none : FatError::brokenChain;
}

// Whether the chain from `first` has a cluster for every byte of `size`, each a cluster of the
// volume met only once.
bool FatVolume::chainHolds(uint32_t first, uint32_t size) {
  uint32_t needed = divideUp(size, volumeLayout.clusterBytes());
  if (needed == 0) return true;
  if (needed > volumeLayout.clusterCount || !fat.isCluster(first)) return false;
  std::vector<bool> seen(size_t{volumeLayout.clusterCount} + 2, false);
  uint32_t cluster = first;
  for (uint32_t index = 1;; ++index) {
    if (seen[cluster]) return false;
    seen[cluster] = true;
    if (index == needed) return true;
    uint32_t next = 0;
    if (fat.step(cluster, next) != ChainStep::next) return false;
    cluster = next;
  }
}

FatError FatVolume::createFile(std::string_view name, FatFile& file) {
  if (pass) return FatError::accessDenied;
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  std::optional<ShortName> fields = entryNameFields(name);
  if (!fields) return FatError::invalidName;
  std::vector<uint8_t> root;
  if (!readRoot(root)) return FatError::ioError;
  FatStamp now = clock();

  std::optional<uint32_t> slot = findEntry(root, name);
  if (slot) {
    // Truncate: the entry lets go of its chain before the chain is freed.
    uint8_t* entry = root.data() + size_t{*slot} * dirEntryBytes;
    if (entryAttributes(entry) & lockedAttributes) return FatError::accessDenied;
    uint16_t oldChain = entryFirstCluster(entry);
    entry[dirAttributes] = attrArchive;
    stampWritten(entry, now);
    storeWord(entry + dirFirstCluster, 0);
    storeDword(entry + dirFileSize, 0);
    if (!writeRootSlots(root, *slot, 1)) return FatError::ioError;
    if (fat.isCluster(oldChain) && !medium.sync()) return FatError::ioError;
    freeChain(oldChain);
    if (!fat.flush(medium)) {
      fatWriteFailed = true;
      return FatError::ioError;
    }
  } else {
    FatError error = FatError::none;
    slot = takeFreeRun(root, 1, error);
    if (!slot) return error;
    uint8_t* entry = root.data() + size_t{*slot} * dirEntryBytes;
    std::memset(entry, 0, dirEntryBytes);
    std::copy(fields->begin(), fields->end(), entry);
    entry[dirAttributes] = attrArchive;
    stampCreated(entry, now);
    if (!writeRootSlots(root, *slot, 1)) return FatError::ioError;
  }
  file = FatFile{};
  file.slot = *slot;
  std::copy(
      root.begin() + static_cast<std::ptrdiff_t>(size_t{*slot} * dirEntryBytes),
      root.begin() + static_cast<std::ptrdiff_t>(size_t{*slot} * dirEntryBytes + dirNameBytes),
      file.shortName.begin());
  file.writing = true;
  return FatError::none;
}

// Never-used entries taken up to `behind`: whatever lies behind them was never in use, so the
// entry there becomes the end mark, on the disk before the entries taken are written.
bool FatVolume::keepEndMarkBehind(std::vector<uint8_t>& root, uint32_t behind) {
  if (behind >= volumeLayout.rootEntries || root[size_t{behind} * dirEntryBytes] == entryEnd) {
    return true;
  }
  root[size_t{behind} * dirEntryBytes] = entryEnd;
  return writeRootSlots(root, behind, 1) && barrier();
}

std::optional<uint32_t> FatVolume::takeFreeRun(std::vector<uint8_t>& root, uint32_t count,
                                               FatError& error) {
  error = FatError::rootFull;
  bool ended = false;
  uint32_t start = 0;
  uint32_t length = 0;
  walkRoot(root, volumeLayout.rootEntries, [&](uint32_t slot, Slot holds, const uint8_t* entry) {
    ended = holds == Slot::neverUsed;
    if (slotFree(entry, ended, slot)) {
      if (length++ == 0) start = slot;
    } else {
      length = 0;
    }
    return length < count;
  });
  if (length < count) return std::nullopt;
  if (ended && !keepEndMarkBehind(root, start + count)) {
    error = FatError::ioError;
    return std::nullopt;
  }
  error = FatError::none;
  return start;
}

FatError FatVolume::createNewFile(std::string& name, const NameOnDisk& disk, FatFile& file) {
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  std::optional<ShortName> fields = entryNameFields(name);
  if (!fields) return FatError::invalidName;
  std::vector<uint8_t> root;
  if (!readRoot(root)) return FatError::ioError;
  bool longParts = disk.form == NameOnDisk::Form::longName;
  std::optional<std::string> longName = longParts ? utf8Of(disk.units) : std::nullopt;
  if (longName && nameTaken(root, *longName)) return FatError::exists;
  if (nameTaken(root, dosNameInUtf8(listedName(fields->data())))) {
    if (!longParts) return FatError::exists;
    // The alias gives way: the same base with the next number that no file has.
    std::string listed = listedName(fields->data());
    size_t dot = listed.find('.');
    std::string base = listed.substr(0, std::min(dot, listed.find('~')));
    std::string extension = dot == std::string::npos ? "" : listed.substr(dot + 1);
    bool found = false;
    for (unsigned number = 2; number < 1000000 && !found; ++number) {
      std::string alias = numberedAlias(base, number, extension);
      if (!nameTaken(root, dosNameInUtf8(alias))) {
        name = alias;
        found = true;
      }
    }
    if (!found) return FatError::exists;
    fields = entryNameFields(name);
    if (!fields) return FatError::invalidName;
  }
  FatError error = FatError::none;
  std::optional<uint32_t> start = takeFreeRun(root, static_cast<uint32_t>(disk.entries()), error);
  if (!start) return error;
  uint32_t slot = *start + static_cast<uint32_t>(disk.entries()) - 1;
  uint8_t* entry = root.data() + size_t{slot} * dirEntryBytes;
  std::memset(entry, 0, dirEntryBytes);
  std::copy(fields->begin(), fields->end(), entry);
  entry[dirAttributes] = attrArchive;
  if (disk.form == NameOnDisk::Form::caseFlags) entry[dirCaseFlags] = disk.caseFlags;
  stampCreated(entry, clock());
  if (longParts) {
    std::vector<std::array<uint8_t, 32>> parts =
        longNameParts(disk.units, shortNameChecksum(entry));
    for (size_t i = 0; i < parts.size(); ++i) {
      std::copy(parts[i].begin(), parts[i].end(),
                root.begin() + static_cast<std::ptrdiff_t>((*start + i) * dirEntryBytes));
    }
  }
  // The parts and their short entry go out in one write, unless the entry stands in a later
  // sector than the first parts: then the entry's sector goes first, and the earlier ones after a
  // sync, so that no part can reach the disk without its entry (an entry without its parts is a
  // file under its short name). Parts in two sectors can be torn apart all the same: fsck.fat
  // then deletes the orphaned part; no file is harmed.
  const uint32_t perSector = volumeLayout.bytesPerSector / dirEntryBytes;
  uint32_t entryStart = slot / perSector * perSector;
  if (*start < entryStart) {
    if (!writeRootSlots(root, entryStart, slot - entryStart + 1) || !barrier() ||
        !writeRootSlots(root, *start, entryStart - *start)) {
      return FatError::ioError;
    }
  } else if (!writeRootSlots(root, *start, static_cast<uint32_t>(disk.entries()))) {
    return FatError::ioError;
  }
  if (pass) pass->changes.push_back({*start, static_cast<uint32_t>(disk.entries()), true});
  file = FatFile{};
  file.slot = slot;
  std::copy(fields->begin(), fields->end(), file.shortName.begin());
  file.writing = true;
  return FatError::none;
}

// Makes file.cluster the cluster numbered `index` of the file's chain.
bool FatVolume::seekCluster(FatFile& file, uint32_t index) {
  if (file.cluster == 0 || index < file.clusterIndex) {
    if (!fat.isCluster(file.firstCluster)) return false;
    file.cluster = file.firstCluster;
    file.clusterIndex = 0;
  }
  while (file.clusterIndex < index) {
    // No chain is longer than the volume has clusters: a longer one loops.
    if (file.clusterIndex + 1 >= volumeLayout.clusterCount) return false;
    uint32_t next = 0;
    if (fat.step(file.cluster, next) != ChainStep::next) return false;
    file.cluster = next;
    ++file.clusterIndex;
  }
  return true;
}

int32_t FatVolume::readFile(FatFile& file, uint8_t* buffer, uint32_t count) {
  if (file.failed) return -1;
  if (pass && !passDataOnDisk()) {
    file.failed = true;
    return -1;
  }
  uint32_t left = file.position < file.size ? file.size - file.position : 0;
  uint32_t wanted = std::min({count, left, uint32_t{INT32_MAX}});
  const uint32_t clusterBytes = volumeLayout.clusterBytes();
  uint32_t done = 0;
  while (done < wanted) {
    uint32_t within = file.position % clusterBytes;
    if (!seekCluster(file, file.position / clusterBytes)) {
      file.failed = true;
      return -1;
    }
    // One read for the clusters that follow each other on the disk as the chain goes on.
    uint32_t first = file.cluster;
    uint32_t part = std::min(wanted - done, clusterBytes - within);
    uint32_t next = 0;
    while (part < wanted - done && fat.step(file.cluster, next) == ChainStep::next &&
           next == file.cluster + 1) {
      file.cluster = next;
      ++file.clusterIndex;
      part += std::min(wanted - done - part, clusterBytes);
    }
    // The run goes on past this read: what follows of the file there, for the medium to read
    // along (up to a bound).
    uint32_t ahead = 0;
    uint32_t fileLeft = file.size - file.position - part;
    uint32_t runEnd = (file.position + part) % clusterBytes;  // bytes of the last cluster read
    if (runEnd != 0) ahead = std::min(fileLeft, clusterBytes - runEnd);
    for (uint32_t at = file.cluster; ahead < fileLeft && ahead < readAheadBytes &&
                                     fat.step(at, next) == ChainStep::next && next == at + 1;
         at = next) {
      ahead += std::min(fileLeft - ahead, clusterBytes);
    }
    if (pass) {
      // In a pass the files are read in cluster order: the clusters that follow, whoever's.
      uint64_t end = clusterOffset(first) + within + part;
      uint64_t inUse = clusterOffset(pass->lastUsedCluster + 1);
      if (inUse > end) {
        uint64_t along = std::min<uint64_t>(inUse - end, readAheadBytes);
        ahead = std::max(ahead, static_cast<uint32_t>(along));
      }
    }
    if (!readData(clusterOffset(first) + within, buffer + done, part, ahead)) {
      file.failed = true;
      return -1;
    }
    done += part;
    file.position += part;
  }
  return static_cast<int32_t>(done);
}

int32_t FatVolume::writeFile(FatFile& file, const uint8_t* buffer, uint32_t count) {
  if (!file.writing || file.failed) return -1;
  if (readyToWrite() != FatError::none) {
    file.failed = true;
    return -1;
  }
  count = std::min({count, UINT32_MAX - file.size, uint32_t{INT32_MAX}});
  if (count == 0) return 0;
  const uint32_t clusterBytes = volumeLayout.clusterBytes();

  // Room left in the last cluster, then whole new clusters.
  uint32_t used = file.size % clusterBytes;
  uint32_t room = file.size > 0 && used > 0 ? clusterBytes - used : 0;
  uint32_t intoTail = std::min(count, room);
  uint32_t wanted = divideUp(count - intoTail, clusterBytes);
  std::vector<uint32_t> fresh;
  fresh.reserve(wanted);
  // Picked clusters are held as end-of-chain in memory only, until their data is written.
  while (fresh.size() < wanted) {
    std::optional<uint32_t> cluster = fat.findFree(allocationHint);
    if (!cluster) break;
    fat.set(*cluster, fat.endOfChainMark());
    fresh.push_back(*cluster);
    allocationHint = *cluster + 1;
    if (pass) pass->lastUsedCluster = std::max(pass->lastUsedCluster, *cluster);
  }
  uint32_t stored =
      intoTail + std::min(count - intoTail, static_cast<uint32_t>(fresh.size()) * clusterBytes);
  auto giveBack = [&]() {
    for (uint32_t cluster : fresh) fat.set(cluster, 0);
  };

  // 1. The data.
  bool written = true;
  if (intoTail) {
    written = seekCluster(file, (file.size - 1) / clusterBytes) &&
              writeBytes(clusterOffset(file.cluster) + used, buffer, intoTail);
  }
  uint32_t offset = intoTail;
  for (size_t i = 0; written && i < fresh.size();) {
    size_t run = 1;
    while (i + run < fresh.size() && fresh[i + run] == fresh[i] + run) ++run;
    uint32_t part = std::min(stored - offset, static_cast<uint32_t>(run) * clusterBytes);
    written = writeBytes(clusterOffset(fresh[i]), buffer + offset, part);
    offset += part;
    i += run;
  }
  if (!written) {
    giveBack();
    file.failed = true;
    return -1;
  }
  if (fresh.empty()) {
    file.size += stored;
    file.position = file.size;
    return static_cast<int32_t>(stored);
  }

  // 2. The new chain, ending in the end-of-chain mark, linked from the file's last cluster; the
  // first cluster of a new file goes into its entry at close. All of it in memory: the chain
  // goes to the disk at close, before the entry that makes it reachable.
  if (file.size > 0 && !seekCluster(file, (file.size - 1) / clusterBytes)) {
    giveBack();
    file.failed = true;
    return -1;
  }
  for (size_t i = 0; i + 1 < fresh.size(); ++i) fat.set(fresh[i], fresh[i + 1]);
  if (file.size > 0) {
    fat.set(file.cluster, fresh.front());
  } else {
    file.firstCluster = static_cast<uint16_t>(fresh.front());
  }
  file.size += stored;
  file.position = file.size;
  file.cluster = fresh.back();
  file.clusterIndex = (file.size - 1) / clusterBytes;
  return static_cast<int32_t>(stored);
}

FatError FatVolume::closeFile(FatFile& file) {
  if (!file.writing) return file.failed ? FatError::ioError : FatError::none;
  file.writing = false;
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  // 1. The chain after the data written into it, then a sync: no entry can reach the disk before
  // the data and the chain it names. A pass keeps both for its commit.
  if (pass && file.size % volumeLayout.clusterBytes() != 0 &&
      !pass->data.pad(clusterOffset(file.cluster) + file.size % volumeLayout.clusterBytes(),
                      clusterOffset(file.cluster) + volumeLayout.clusterBytes())) {
    return FatError::ioError;
  }
  bool flushed = !pass && fat.pending();
  if (flushed && !fat.flush(medium)) {
    fatWriteFailed = true;
    return FatError::ioError;
  }
  if (!pass && (flushed || file.firstCluster != 0) && !medium.sync()) return FatError::ioError;
  // 2. The entry, then a sync: the file is on the disk, and what reads it next reads the disk.
  std::vector<uint8_t> root;
  if (!readRoot(root)) return FatError::ioError;
  uint8_t* entry = root.data() + size_t{file.slot} * dirEntryBytes;
  // The entry was deleted or replaced while the file was open: its clusters are lost.
  if (!std::equal(file.shortName.begin(), file.shortName.end(), entry) || isLongNameEntry(entry)) {
    return FatError::ioError;
  }
  FatStamp now = clock();
  entry[dirAttributes] = static_cast<uint8_t>(entry[dirAttributes] | attrArchive);
  stampWritten(entry, now);
  if (file.keepWritten) {  // the date and time asked for; the access date stays today's
    storeWord(entry + dirWriteDate, file.written.date);
    storeWord(entry + dirWriteTime, file.written.time);
  }
  storeWord(entry + dirFirstCluster, file.firstCluster);
  storeDword(entry + dirFileSize, file.size);
  if (!writeRootSlots(root, file.slot, 1) || !barrier()) return FatError::ioError;
  return file.failed ? FatError::ioError : FatError::none;
}

// Frees a chain as far as it is sound: it stops at the end mark, at a free entry (a loop back
// into the freed part) and at any number outside the volume.
void FatVolume::freeChain(uint32_t first) {
  uint32_t cluster = first;
  for (uint32_t steps = 0; fat.isCluster(cluster) && steps < volumeLayout.clusterCount; ++steps) {
    std::optional<uint32_t> next = fat.get(cluster);
    if (!next || *next == 0) return;
    fat.set(cluster, 0);
    cluster = *next;
  }
}

FatError FatVolume::removeFile(std::string_view name) {
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  std::vector<uint8_t> root;
  if (!readRoot(root)) return FatError::ioError;
  std::optional<uint32_t> slot = findEntry(root, name);
  if (!slot) return FatError::notFound;
  uint8_t* entry = root.data() + size_t{*slot} * dirEntryBytes;
  if (entryAttributes(entry) & (attrReadOnly | attrDirectory)) return FatError::accessDenied;

  // The long-name parts stand right before the entry, the last part first, each with the
  // checksum of the short name.
  uint8_t checksum = shortNameChecksum(entry);
  uint32_t first = *slot;
  while (first > 0) {
    uint8_t* part = root.data() + size_t{first - 1} * dirEntryBytes;
    uint8_t ordinal = part[0];
    if (ordinal == entryDeleted || !isLongNameEntry(part) || part[ldirChecksum] != checksum) break;
    part[0] = entryDeleted;
    --first;
    if (ordinal & longNameLast) break;
  }
  uint16_t chain = entryFirstCluster(entry);
  entry[0] = entryDeleted;
  if (pass) {
    // A file of this pass has never been on the disk: its chain is free at once, its slots free
    // for the pass. Any other leaves the disk with the commit.
    auto created = std::find_if(pass->changes.begin(), pass->changes.end(),
                                [&](const DirectoryChange& change) {
                                  return change.created && change.first + change.count - 1 == *slot;
                                });
    if (created != pass->changes.end()) {
      pass->changes.erase(created);
      freeChain(chain);
    } else {
      pass->changes.push_back({first, *slot - first + 1, false});
      if (fat.isCluster(chain)) pass->chainsToFree.push_back(chain);
    }
    return writeRootSlots(root, first, *slot - first + 1) ? FatError::none : FatError::ioError;
  }
  // The short entry's sector goes first, and a sync, so that no file is ever left without its
  // long name: a cut leaves at worst parts that no reader shows.
  const uint32_t perSector = volumeLayout.bytesPerSector / dirEntryBytes;
  uint32_t entrySector = *slot / perSector;
  uint32_t from = std::max(first, entrySector * perSector);
  if (!writeRootSlots(root, from, *slot - from + 1)) return FatError::ioError;
  if (first / perSector < entrySector &&
      (!medium.sync() || !writeRootSlots(root, first, entrySector * perSector - first))) {
    return FatError::ioError;
  }
  // The entry lets go of its chain on the disk before the chain is freed there.
  if (fat.isCluster(chain) && !medium.sync()) return FatError::ioError;
  freeChain(chain);
  if (!fat.flush(medium)) {
    fatWriteFailed = true;
    return FatError::ioError;
  }
  return FatError::none;
}

FatError FatVolume::getAttributes(std::string_view name, uint8_t& attributes) {
  std::vector<uint8_t> root;
  if (!readRoot(root)) return FatError::ioError;
  std::optional<uint32_t> slot = findEntry(root, name);
  if (!slot) return FatError::notFound;
  attributes = entryAttributes(root.data() + size_t{*slot} * dirEntryBytes);
  return FatError::none;
}

FatError FatVolume::setAttributes(std::string_view name, uint8_t attributes) {
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  std::vector<uint8_t> root;
  if (!readRoot(root)) return FatError::ioError;
  std::optional<uint32_t> slot = findEntry(root, name);
  if (!slot) return FatError::notFound;
  uint8_t* entry = root.data() + size_t{*slot} * dirEntryBytes;
  constexpr uint8_t fixed = attrVolumeLabel | attrDirectory;
  if ((attributes & fixed) != (entry[dirAttributes] & fixed)) return FatError::accessDenied;
  constexpr uint8_t settable = attrReadOnly | attrHidden | attrSystem | attrArchive;
  uint8_t now = static_cast<uint8_t>((entry[dirAttributes] & ~settable) | (attributes & settable));
  if (now == entry[dirAttributes]) return FatError::none;  // nothing to write
  entry[dirAttributes] = now;
  return writeRootSlots(root, *slot, 1) ? FatError::none : FatError::ioError;
}

FatError FatVolume::writeVolumeLabel(std::string_view label) {
  if (pass) return FatError::accessDenied;
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  std::vector<uint8_t> root;
  if (!readRoot(root)) return FatError::ioError;
  // The label's own entry, also a deleted one that still has the label bit (it is live again
  // under the new name); else the end mark.
  std::optional<uint32_t> target;
  bool atEnd = false;
  walkRoot(root, volumeLayout.rootEntries, [&](uint32_t slot, Slot holds, const uint8_t* entry) {
    bool labelBit = (entryAttributes(entry) & attrVolumeLabel) != 0;
    if (holds == Slot::label ||
        (holds == Slot::deleted && labelBit && entryAttributes(entry) != longNameAttributes)) {
      target = slot;
    } else if (holds == Slot::neverUsed) {
      target = slot;
      atEnd = true;
    }
    return !target;
  });
  if (!target) return FatError::rootFull;
  if (atEnd && !keepEndMarkBehind(root, *target + 1)) return FatError::ioError;
  uint8_t* entry = root.data() + size_t{*target} * dirEntryBytes;
  storeLabelName(entry + dirName, label);
  if (atEnd) entry[dirAttributes] = attrVolumeLabel;  // bytes 12 to 31 keep what they held
  if (!writeRootSlots(root, *target, 1)) return FatError::ioError;

  // The boot sector's copy, where its extended boot record has one: kept equal to the entry,
  // which fsck.fat checks and some readers take in its place.
  std::vector<uint8_t> boot(volumeLayout.bytesPerSector);
  if (!medium.read(0, boot.data(), boot.size())) return FatError::ioError;
  if (boot[bsBootSignature] != extendedBootSignature) return FatError::none;
  storeLabelName(boot.data() + bsVolumeLabel, label);
  return medium.write(0, boot.data(), boot.size()) ? FatError::none : FatError::ioError;
}
