#include "platform/fat/volume.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/cp437.h"
#include "platform/dos_types.h"
#include "platform/fat/direct_writes.h"
#include "platform/fat/pass_writes.h"
#include "platform/unicode.h"

namespace {

constexpr uint8_t lockedAttributes = attrReadOnly | attrHidden | attrSystem | attrDirectory;

uint32_t divideUp(uint32_t value, uint32_t by) { return value / by + (value % by != 0); }

// A label in a name field: up to 11 characters as given, padded with blanks.
void storeLabelName(uint8_t* field, std::string_view label) {
  std::memset(field, ' ', dirNameBytes);
  std::memcpy(field, label.data(), std::min(label.size(), size_t{dirNameBytes}));
}

}  // namespace

FatVolume::FatVolume(Medium& medium, const VolumeLayout& layout, FatTable table)
    : state(medium, layout, std::move(table)),
      writes(std::make_unique<DirectWrites>(layout.bytesPerSector)),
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
  volume.chainCheck = checkChains(medium, volume.state.layout, volume.state.fat);
  if (!volume.damaged()) volume.findRepair();
  return result;
}

// A cut write leaves chains in one FAT copy only, chains in both that no entry reaches, and
// long-name parts that no short entry claims: all of them free in memory from here on, on the
// disk with the next write.
void FatVolume::findRepair() {
  FatTable& fat = state.fat;
  std::vector<uint32_t> freed = judgeCopyDifferences(fat.copyDifferences(), chainCheck);
  if (damaged()) return;
  std::vector<uint32_t> lost = lostClusters(chainCheck, fat);
  freed.insert(freed.end(), lost.begin(), lost.end());
  for (uint32_t cluster : freed) fat.set(cluster, 0);
  state.pendingRepair.lostBytes = uint64_t{freed.size()} * state.layout.clusterBytes();
  Directory root{rootExtent(state.layout), {}};
  if (readDirectory(state.medium, root)) {
    const uint32_t slots = root.extent.slots;
    state.orphanSlots = orphanedNameParts(root.bytes.data(), slots);
    state.pendingRepair.orphanedParts = static_cast<uint32_t>(state.orphanSlots.size());
    // Readers stop at the end mark, fsck.fat reads on: what a torn directory write left behind
    // it (parts, entries of chains that are lost for every reader) is marked deleted as well.
    for (uint32_t slot = std::min(endMarkSlot(root.bytes), slots) + 1; slot < slots; ++slot) {
      const uint8_t* entry = root.entry(slot);
      if (entry[0] == entryEnd || entry[0] == entryDeleted) continue;
      state.orphanSlots.push_back(slot);
      state.pendingRepair.orphanedParts += isLongNameEntry(entry);
    }
  }
  state.repairToWrite = state.pendingRepair.any() || !state.orphanSlots.empty();
}

VolumeRepair FatVolume::takeRepaired() {
  VolumeRepair done = state.repaired;
  state.repaired = {};
  return done;
}

FatError FatVolume::writeRefused() const {
  if (!state.medium.writable()) return FatError::writeProtected;
  if (damaged()) return FatError::damaged;
  if (state.fatWriteFailed) return FatError::ioError;
  return FatError::none;
}

FatError FatVolume::readyToWrite() {
  if (FatError refused = writeRefused(); refused != FatError::none) return refused;
  return writes->prepare(state);
}

// Reads bytes at any offset with whole-sector transfers, going through one sector of scratch
// for a partial sector at either end. File data is read as the medium holds it (readStable).
bool FatVolume::readData(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) {
  const uint32_t sectorBytes = state.layout.bytesPerSector;
  while (count) {
    size_t within = static_cast<size_t>(offset % sectorBytes);
    if (within == 0 && count >= sectorBytes) {
      size_t whole = count / sectorBytes * sectorBytes;
      if (!state.medium.readStable(offset, buffer, whole, count - whole + ahead)) return false;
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
    if (!state.medium.readStable(offset - within, scratch.data(), sectorBytes, after)) return false;
    std::memcpy(buffer, scratch.data() + within, part);
    offset += part;
    buffer += part;
    count -= part;
  }
  return true;
}

bool FatVolume::readRoot(Directory& root) {
  root.extent = rootExtent(state.layout);
  return writes->read(state, root);
}

std::optional<std::vector<RootEntry>> FatVolume::rootEntries() {
  Directory root;
  if (!readRoot(root)) return std::nullopt;
  return liveEntries(root);
}

std::optional<RootSpace> FatVolume::rootSpace() {
  Directory root;
  if (!readRoot(root)) return std::nullopt;
  return directorySpace(root);
}

std::optional<uint32_t> FatVolume::serialNumber() {
  uint8_t boot[512];
  Medium& medium = state.medium;
  size_t count = static_cast<size_t>(std::min<uint64_t>(sizeof boot, medium.size()));
  if (count < bsVolumeId + 4 || !medium.read(0, boot, count)) return std::nullopt;
  // DOS 4 wrote the record with 29h, Windows NT with 28h: both hold the serial number.
  if (boot[bsBootSignature] != extendedBootSignature && boot[bsBootSignature] != 0x28) {
    return std::nullopt;
  }
  return loadDword(boot + bsVolumeId);
}

FatError FatVolume::openFile(std::string_view name, FatFile& file) {
  Directory root;
  if (!readRoot(root)) return FatError::ioError;
  std::optional<uint32_t> slot = findEntry(root, name);
  if (!slot) return FatError::notFound;
  const uint8_t* entry = root.entry(*slot);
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
  const FatTable& fat = state.fat;
  uint32_t needed = divideUp(size, state.layout.clusterBytes());
  if (needed == 0) return true;
  if (needed > state.layout.clusterCount || !fat.isCluster(first)) return false;
  std::vector<bool> seen(size_t{state.layout.clusterCount} + 2, false);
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
  if (!writes->allows(ReplacingChange::truncate)) return FatError::accessDenied;
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  std::optional<ShortName> fields = entryNameFields(name);
  if (!fields) return FatError::invalidName;
  Directory root;
  if (!readRoot(root)) return FatError::ioError;
  FatStamp now = clock();

  std::optional<uint32_t> slot = findEntry(root, name);
  if (slot) {
    // Truncate: the entry lets go of its chain before the chain is freed.
    uint8_t* entry = root.entry(*slot);
    if (entryAttributes(entry) & lockedAttributes) return FatError::accessDenied;
    uint16_t oldChain = entryFirstCluster(entry);
    entry[dirAttributes] = attrArchive;
    stampWritten(entry, now);
    storeWord(entry + dirFirstCluster, 0);
    storeDword(entry + dirFileSize, 0);
    if (!writes->writeSlots(state, root, *slot, 1)) return FatError::ioError;
    if (state.fat.isCluster(oldChain) && !writes->barrier(state)) return FatError::ioError;
    freeChain(state, oldChain);
    if (!flushFat(state)) return FatError::ioError;
  } else {
    FatError error = FatError::none;
    slot = takeFreeRun(root, 1, error);
    if (!slot) return error;
    uint8_t* entry = root.entry(*slot);
    std::memset(entry, 0, dirEntryBytes);
    std::copy(fields->begin(), fields->end(), entry);
    entry[dirAttributes] = attrArchive;
    stampCreated(entry, now);
    if (!writes->writeSlots(state, root, *slot, 1)) return FatError::ioError;
    writes->created(root, *slot, 1);
  }
  file = FatFile{};
  file.slot = *slot;
  std::copy(root.entry(*slot), root.entry(*slot) + dirNameBytes, file.shortName.begin());
  file.writing = true;
  return FatError::none;
}

// Never-used entries taken up to `behind`: whatever lies behind them was never in use, so the
// entry there becomes the end mark, on the disk before the entries taken are written.
bool FatVolume::keepEndMarkBehind(Directory& directory, uint32_t behind) {
  if (!markEndBehind(directory, behind)) return true;
  return writes->writeSlots(state, directory, behind, 1) && writes->barrier(state);
}

std::optional<uint32_t> FatVolume::takeFreeRun(Directory& directory, uint32_t count,
                                               FatError& error) {
  error = FatError::rootFull;
  std::optional<FreeRun> run = firstFreeRun(
      directory, count, [&](uint32_t slot) { return writes->freeOnDisk(state, directory, slot); });
  if (!run) return std::nullopt;
  if (run->pastEnd && !keepEndMarkBehind(directory, run->start + count)) {
    error = FatError::ioError;
    return std::nullopt;
  }
  error = FatError::none;
  return run->start;
}

FatError FatVolume::createNewFile(std::string& name, const NameOnDisk& disk, FatFile& file) {
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  std::optional<ShortName> fields = entryNameFields(name);
  if (!fields) return FatError::invalidName;
  Directory root;
  if (!readRoot(root)) return FatError::ioError;
  bool longParts = disk.form == NameOnDisk::Form::longName;
  std::optional<std::string> longName = longParts ? utf8Of(disk.units) : std::nullopt;
  if (longName && nameTaken(root, *longName)) return FatError::exists;
  if (nameTaken(root, dosNameInUtf8(listedName(fields->data())))) {
    if (!longParts) return FatError::exists;
    // The alias gives way: the same base with the next number that no file has.
    std::optional<std::string> alias = freeAlias(root, listedName(fields->data()));
    if (!alias) return FatError::exists;
    name = *alias;
    fields = entryNameFields(name);
    if (!fields) return FatError::invalidName;
  }
  const auto entries = static_cast<uint32_t>(disk.entries());
  FatError error = FatError::none;
  std::optional<uint32_t> start = takeFreeRun(root, entries, error);
  if (!start) return error;
  uint32_t slot = *start + entries - 1;
  uint8_t* entry = root.entry(slot);
  std::memset(entry, 0, dirEntryBytes);
  std::copy(fields->begin(), fields->end(), entry);
  entry[dirAttributes] = attrArchive;
  if (disk.form == NameOnDisk::Form::caseFlags) entry[dirCaseFlags] = disk.caseFlags;
  stampCreated(entry, clock());
  if (longParts) {
    std::vector<std::array<uint8_t, 32>> parts =
        longNameParts(disk.units, shortNameChecksum(entry));
    for (size_t i = 0; i < parts.size(); ++i) {
      std::copy(parts[i].begin(), parts[i].end(), root.entry(*start + static_cast<uint32_t>(i)));
    }
  }
  // The parts and their short entry go out in one write, unless the entry stands in a later
  // sector than the first parts: then the entry's sector goes first, and the earlier ones after a
  // sync, so that no part can reach the disk without its entry (an entry without its parts is a
  // file under its short name). Parts in two sectors can be torn apart all the same: fsck.fat
  // then deletes the orphaned part; no file is harmed.
  const uint32_t perSector = state.layout.bytesPerSector / dirEntryBytes;
  uint32_t entryStart = slot / perSector * perSector;
  if (*start < entryStart) {
    if (!writes->writeSlots(state, root, entryStart, slot - entryStart + 1) ||
        !writes->barrier(state) || !writes->writeSlots(state, root, *start, entryStart - *start)) {
      return FatError::ioError;
    }
  } else if (!writes->writeSlots(state, root, *start, entries)) {
    return FatError::ioError;
  }
  writes->created(root, *start, entries);
  file = FatFile{};
  file.slot = slot;
  std::copy(fields->begin(), fields->end(), file.shortName.begin());
  file.writing = true;
  return FatError::none;
}

// Makes file.cluster the cluster numbered `index` of the file's chain.
bool FatVolume::seekCluster(FatFile& file, uint32_t index) {
  const FatTable& fat = state.fat;
  if (file.cluster == 0 || index < file.clusterIndex) {
    if (!fat.isCluster(file.firstCluster)) return false;
    file.cluster = file.firstCluster;
    file.clusterIndex = 0;
  }
  while (file.clusterIndex < index) {
    // No chain is longer than the volume has clusters: a longer one loops.
    if (file.clusterIndex + 1 >= state.layout.clusterCount) return false;
    uint32_t next = 0;
    if (fat.step(file.cluster, next) != ChainStep::next) return false;
    file.cluster = next;
    ++file.clusterIndex;
  }
  return true;
}

int32_t FatVolume::readFile(FatFile& file, uint8_t* buffer, uint32_t count) {
  if (file.failed) return -1;
  if (!writes->beforeRead(state)) {
    file.failed = true;
    return -1;
  }
  const FatTable& fat = state.fat;
  uint32_t left = file.position < file.size ? file.size - file.position : 0;
  uint32_t wanted = std::min({count, left, uint32_t{INT32_MAX}});
  const uint32_t clusterBytes = state.layout.clusterBytes();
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
    // A pass reads its files in cluster order: the clusters that follow, whoever's.
    uint64_t end = clusterOffset(state.layout, first) + within + part;
    uint64_t inUse = writes->readAlongEnd(state);
    if (inUse > end) {
      uint64_t along = std::min<uint64_t>(inUse - end, readAheadBytes);
      ahead = std::max(ahead, static_cast<uint32_t>(along));
    }
    if (!readData(clusterOffset(state.layout, first) + within, buffer + done, part, ahead)) {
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
  FatTable& fat = state.fat;
  const uint32_t clusterBytes = state.layout.clusterBytes();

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
    writes->clusterTaken(*cluster);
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
              writes->writeData(state, clusterOffset(state.layout, file.cluster) + used, buffer,
                                intoTail);
  }
  uint32_t offset = intoTail;
  for (size_t i = 0; written && i < fresh.size();) {
    size_t run = 1;
    while (i + run < fresh.size() && fresh[i + run] == fresh[i] + run) ++run;
    uint32_t part = std::min(stored - offset, static_cast<uint32_t>(run) * clusterBytes);
    written =
        writes->writeData(state, clusterOffset(state.layout, fresh[i]), buffer + offset, part);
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
  // 1. The chain after the data written into it: no entry can reach the disk before the data
  // and the chain it names.
  if (FatError stored = writes->storeChain(state, file); stored != FatError::none) return stored;
  // 2. The entry, then a sync: the file is on the disk, and what reads it next reads the disk.
  Directory root;
  if (!readRoot(root)) return FatError::ioError;
  uint8_t* entry = root.entry(file.slot);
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
  if (!writes->writeSlots(state, root, file.slot, 1) || !writes->barrier(state)) {
    return FatError::ioError;
  }
  return file.failed ? FatError::ioError : FatError::none;
}

FatError FatVolume::removeFile(std::string_view name) {
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  Directory root;
  if (!readRoot(root)) return FatError::ioError;
  std::optional<uint32_t> slot = findEntry(root, name);
  if (!slot) return FatError::notFound;
  const uint8_t* entry = root.entry(*slot);
  if (entryAttributes(entry) & (attrReadOnly | attrDirectory)) return FatError::accessDenied;
  uint16_t chain = entryFirstCluster(entry);
  uint32_t first = deleteEntry(root, *slot);
  return writes->removed(state, root, first, *slot, chain);
}

FatError FatVolume::getAttributes(std::string_view name, uint8_t& attributes) {
  Directory root;
  if (!readRoot(root)) return FatError::ioError;
  std::optional<uint32_t> slot = findEntry(root, name);
  if (!slot) return FatError::notFound;
  attributes = entryAttributes(root.entry(*slot));
  return FatError::none;
}

FatError FatVolume::setAttributes(std::string_view name, uint8_t attributes) {
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  Directory root;
  if (!readRoot(root)) return FatError::ioError;
  std::optional<uint32_t> slot = findEntry(root, name);
  if (!slot) return FatError::notFound;
  uint8_t* entry = root.entry(*slot);
  constexpr uint8_t fixed = attrVolumeLabel | attrDirectory;
  if ((attributes & fixed) != (entry[dirAttributes] & fixed)) return FatError::accessDenied;
  constexpr uint8_t settable = attrReadOnly | attrHidden | attrSystem | attrArchive;
  uint8_t now = static_cast<uint8_t>((entry[dirAttributes] & ~settable) | (attributes & settable));
  if (now == entry[dirAttributes]) return FatError::none;  // nothing to write
  entry[dirAttributes] = now;
  return writes->writeSlots(state, root, *slot, 1) ? FatError::none : FatError::ioError;
}

FatError FatVolume::writeVolumeLabel(std::string_view label) {
  if (!writes->allows(ReplacingChange::label)) return FatError::accessDenied;
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  Directory root;
  if (!readRoot(root)) return FatError::ioError;
  // The label's own entry, also a deleted one that still has the label bit (it is live again
  // under the new name); else the end mark.
  std::optional<uint32_t> target;
  bool atEnd = false;
  walkDirectory(root, [&](uint32_t slot, SlotHolds holds, const uint8_t* entry) {
    bool labelBit = (entryAttributes(entry) & attrVolumeLabel) != 0;
    if (holds == SlotHolds::label ||
        (holds == SlotHolds::deleted && labelBit && entryAttributes(entry) != longNameAttributes)) {
      target = slot;
    } else if (holds == SlotHolds::neverUsed) {
      target = slot;
      atEnd = true;
    }
    return !target;
  });
  if (!target) return FatError::rootFull;
  if (atEnd && !keepEndMarkBehind(root, *target + 1)) return FatError::ioError;
  uint8_t* entry = root.entry(*target);
  storeLabelName(entry + dirName, label);
  if (atEnd) entry[dirAttributes] = attrVolumeLabel;  // bytes 12 to 31 keep what they held
  if (!writes->writeSlots(state, root, *target, 1)) return FatError::ioError;

  // The boot sector's copy, where its extended boot record has one: kept equal to the entry,
  // which fsck.fat checks and some readers take in its place.
  Medium& medium = state.medium;
  std::vector<uint8_t> boot(state.layout.bytesPerSector);
  if (!medium.read(0, boot.data(), boot.size())) return FatError::ioError;
  if (boot[bsBootSignature] != extendedBootSignature) return FatError::none;
  storeLabelName(boot.data() + bsVolumeLabel, label);
  return medium.write(0, boot.data(), boot.size()) ? FatError::none : FatError::ioError;
}

FatError FatVolume::beginPass() {
  if (writes->gathers()) return FatError::none;
  if (FatError refused = writeRefused(); refused != FatError::none) return refused;
  std::unique_ptr<PassWrites> pass = PassWrites::begin(state);
  if (!pass) return FatError::ioError;
  writes = std::move(pass);
  allocationHint = 2;  // first fit: the files of the pass take the lowest free clusters in turn
  return FatError::none;
}

FatError FatVolume::commitPass() {
  // From here on the volume's writes go to the disk.
  std::unique_ptr<VolumeWrites> done =
      std::exchange(writes, std::make_unique<DirectWrites>(state.layout.bytesPerSector));
  return done->commit(state);
}
