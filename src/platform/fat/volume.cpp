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

// `name` keeps its folders and receives the short name the entry got.
void renameLeaf(std::string& name, const ShortName& fields) {
  size_t cut = name.rfind('\\');
  name.erase(cut == std::string::npos ? 0 : cut + 1);
  name += listedName(fields.data());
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
  // Every directory the chains reach, the root first; each read once.
  std::vector<uint32_t> folders = {0};
  std::vector<bool> listed(size_t{state.layout.clusterCount} + 2, false);
  for (size_t at = 0; at < folders.size(); ++at) {
    std::optional<DirectoryExtent> extent = extentOf(state, folders[at]);
    if (!extent) continue;
    Directory directory{std::move(*extent), {}};
    if (!readDirectory(state.medium, directory)) continue;
    const uint32_t slots = directory.extent.slots;
    std::vector<uint32_t> orphans = orphanedNameParts(directory.bytes.data(), slots);
    state.pendingRepair.orphanedParts += static_cast<uint32_t>(orphans.size());
    // Readers stop at the end mark, fsck.fat reads on: what a torn directory write left behind
    // it (parts, entries of chains that are lost for every reader) is marked deleted as well.
    uint32_t end = std::min(endMarkSlot(directory.bytes), slots);
    for (uint32_t slot = end + 1; slot < slots; ++slot) {
      const uint8_t* entry = directory.entry(slot);
      if (entry[0] == entryEnd || entry[0] == entryDeleted) continue;
      orphans.push_back(slot);
      state.pendingRepair.orphanedParts += isLongNameEntry(entry);
    }
    if (!orphans.empty()) state.orphanSlots[folders[at]] = std::move(orphans);
    walkDirectory(directory, [&](uint32_t slot, SlotHolds holds, const uint8_t* entry) {
      uint32_t first = entryFirstCluster(entry);
      if (holds == SlotHolds::file && (entryAttributes(entry) & attrDirectory) &&
          !dotEntryAt(directory, slot) && state.fat.isCluster(first) && !listed[first]) {
        listed[first] = true;
        folders.push_back(first);
      }
      return holds != SlotHolds::neverUsed;
    });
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

FatError FatVolume::readFolder(uint32_t firstCluster, Directory& folder) {
  if (firstCluster == 0) {
    folder.extent = rootExtent(state.layout);
  } else if (std::optional<DirectoryExtent> extent =
                 chainExtent(state.layout, state.fat, firstCluster)) {
    folder.extent = std::move(*extent);
  } else {
    return FatError::brokenChain;
  }
  return writes->read(state, folder) ? FatError::none : FatError::ioError;
}

FatError FatVolume::openFolder(std::string_view path, Directory& folder) {
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  if (FatError error = readFolder(0, folder); error != FatError::none) return error;
  while (!path.empty()) {
    size_t cut = std::min(path.find('\\'), path.size());
    std::string_view part = path.substr(0, cut);
    std::optional<uint32_t> slot = part.empty() ? std::nullopt : findEntry(folder, part);
    if (!slot || dotEntryAt(folder, *slot) ||
        !(entryAttributes(folder.entry(*slot)) & attrDirectory)) {
      return FatError::notFound;
    }
    if (FatError error = readFolder(entryFirstCluster(folder.entry(*slot)), folder);
        error != FatError::none) {
      return error;
    }
    path.remove_prefix(std::min(cut + 1, path.size()));
  }
  return FatError::none;
}

FatError FatVolume::locate(std::string_view path, Directory& folder, std::string_view& leaf) {
  size_t cut = path.rfind('\\');
  leaf = cut == std::string_view::npos ? path : path.substr(cut + 1);
  FatError error = openFolder(cut == std::string_view::npos ? "" : path.substr(0, cut), folder);
  // A root entry whose name holds a backslash (no DOS makes one; a disk may hold it) answers to
  // its whole name where no folder of the path is there.
  if (error == FatError::notFound && readFolder(0, folder) == FatError::none) {
    if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    if (findEntry(folder, path)) {
      leaf = path;
      return FatError::none;
    }
  }
  return error;
}

FatError FatVolume::findPath(std::string_view path, Directory& folder, uint32_t& slot) {
  std::string_view leaf;
  if (FatError error = locate(path, folder, leaf); error != FatError::none) return error;
  std::optional<uint32_t> found = findEntry(folder, leaf);
  if (!found || dotEntryAt(folder, *found)) return FatError::notFound;
  slot = *found;
  return FatError::none;
}

std::optional<std::vector<RootEntry>> FatVolume::folderEntries(std::string_view folder) {
  Directory directory;
  if (openFolder(folder, directory) != FatError::none) return std::nullopt;
  std::vector<RootEntry> entries = liveEntries(directory);
  if (directory.extent.firstCluster != 0) {
    std::erase_if(entries, [](const RootEntry& entry) {
      return entry.name == "." || entry.name == "..";
    });
  }
  return entries;
}

std::optional<std::vector<TreeEntry>> FatVolume::treeEntries() {
  std::vector<TreeEntry> tree;
  // Depth first, each folder read once: a damaged volume whose folders meet again ends.
  std::vector<bool> seen(size_t{state.layout.clusterCount} + 2, false);
  auto walk = [&](auto&& self, const std::string& folder, const std::string& longFolder,
                  uint32_t depth) -> bool {
    std::optional<std::vector<RootEntry>> entries = folderEntries(folder);
    if (!entries) return false;
    size_t first = tree.size();
    for (RootEntry& entry : *entries) tree.push_back({folder, longFolder, std::move(entry)});
    size_t end = tree.size();
    for (size_t at = first; at < end; ++at) {
      const RootEntry& entry = tree[at].entry;
      if (!(entry.attributes & attrDirectory) || (entry.attributes & attrVolumeLabel)) continue;
      if (!state.fat.isCluster(entry.firstCluster) || seen[entry.firstCluster] || depth > 32) {
        continue;
      }
      seen[entry.firstCluster] = true;
      std::string name = entry.name;
      std::string longName = entry.longName.empty() ? dosNameInUtf8(entry.name) : entry.longName;
      if (!self(self, folder.empty() ? name : folder + "\\" + name,
                longFolder.empty() ? longName : longFolder + "/" + longName, depth + 1)) {
        return false;
      }
    }
    return true;
  };
  if (!walk(walk, "", "", 0)) return std::nullopt;
  return tree;
}

std::optional<RootSpace> FatVolume::folderSpace(std::string_view folder) {
  Directory directory;
  if (openFolder(folder, directory) != FatError::none) return std::nullopt;
  return directorySpace(directory);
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
  Directory folder;
  std::string_view leaf;
  if (FatError error = locate(name, folder, leaf); error != FatError::none) return error;
  std::optional<uint32_t> slot = findEntry(folder, leaf);
  if (!slot) return FatError::notFound;
  const uint8_t* entry = folder.entry(*slot);
  if (entryAttributes(entry) & attrDirectory) return FatError::accessDenied;
  file = FatFile{};
  file.folder = folder.extent.firstCluster;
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
  Directory root;
  std::string_view leaf;
  if (FatError error = locate(name, root, leaf); error != FatError::none) return error;
  std::optional<ShortName> fields = entryNameFields(leaf);
  if (!fields) return FatError::invalidName;
  FatStamp now = clock();

  std::optional<uint32_t> slot = findEntry(root, leaf);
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
  file.folder = root.extent.firstCluster;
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

// The short name a new entry of `disk` gets in `folder`: `fields` as given, else, where another
// entry holds it and the entry has long-name parts, the next free alias.
FatError FatVolume::nameForEntry(const Directory& folder, const NameOnDisk& disk,
                                 ShortName& fields) {
  bool longParts = disk.form == NameOnDisk::Form::longName;
  std::optional<std::string> longName = longParts ? utf8Of(disk.units) : std::nullopt;
  if (longName && nameTaken(folder, *longName)) return FatError::exists;
  if (!nameTaken(folder, dosNameInUtf8(listedName(fields.data())))) return FatError::none;
  if (!longParts) return FatError::exists;
  // The alias gives way: the same base with the next number that no file has.
  std::optional<std::string> alias = freeAlias(folder, listedName(fields.data()));
  if (!alias) return FatError::exists;
  std::optional<ShortName> aliasFields = entryNameFields(*alias);
  if (!aliasFields) return FatError::invalidName;
  fields = *aliasFields;
  return FatError::none;
}

FatError FatVolume::growFolder(Directory& folder, uint32_t count) {
  const uint32_t clusterBytes = state.layout.clusterBytes();
  uint32_t trailing = 0;
  walkDirectory(folder, [&](uint32_t slot, SlotHolds holds, const uint8_t*) {
    bool free = (holds == SlotHolds::neverUsed || holds == SlotHolds::deleted) &&
                writes->freeOnDisk(state, folder, slot);
    trailing = free ? trailing + 1 : 0;
    return true;
  });
  uint32_t more = divideUp((count - std::min(count, trailing)) * dirEntryBytes, clusterBytes);
  // A directory holds at most 65536 entries.
  if (folder.extent.slots + uint64_t{more} * clusterBytes / dirEntryBytes > 65536) {
    return FatError::rootFull;
  }
  const DirectoryExtent::Run& lastRun = folder.extent.runs.back();
  uint32_t last = static_cast<uint32_t>((lastRun.offset + lastRun.bytes - clusterBytes) /
                                            state.layout.bytesPerSector -
                                        state.layout.dataSector) /
                      state.layout.sectorsPerCluster +
                  2;
  const std::vector<uint8_t> zeros(clusterBytes, 0);
  for (uint32_t added = 0; added < more; ++added) {
    std::optional<uint32_t> cluster = state.fat.findFree(allocationHint);
    if (!cluster) return FatError::rootFull;
    // Zeroed before the chain reaches it: every slot never used.
    if (!writes->writeData(state, clusterOffset(state.layout, *cluster), zeros.data(),
                           zeros.size())) {
      return FatError::ioError;
    }
    state.fat.set(*cluster, state.fat.endOfChainMark());
    state.fat.set(last, *cluster);
    writes->clusterTaken(*cluster);
    allocationHint = *cluster + 1;
    last = *cluster;
  }
  if (FatError linked = writes->linkBeforeEntries(state); linked != FatError::none) return linked;
  return readFolder(folder.extent.firstCluster, folder);
}

FatError FatVolume::writeEntries(Directory& folder, const ShortName& fields, const NameOnDisk& disk,
                                 uint8_t attributes, uint16_t firstCluster, uint32_t& slot) {
  const auto entries = static_cast<uint32_t>(disk.entries());
  FatError error = FatError::none;
  std::optional<uint32_t> start = takeFreeRun(folder, entries, error);
  if (!start && error == FatError::rootFull && folder.extent.firstCluster != 0) {
    if (error = growFolder(folder, entries); error != FatError::none) return error;
    start = takeFreeRun(folder, entries, error);
  }
  if (!start) return error;
  slot = *start + entries - 1;
  uint8_t* entry = folder.entry(slot);
  std::memset(entry, 0, dirEntryBytes);
  std::copy(fields.begin(), fields.end(), entry);
  entry[dirAttributes] = attributes;
  if (disk.form == NameOnDisk::Form::caseFlags) entry[dirCaseFlags] = disk.caseFlags;
  storeWord(entry + dirFirstCluster, firstCluster);
  stampCreated(entry, clock());
  if (disk.form == NameOnDisk::Form::longName) {
    std::vector<std::array<uint8_t, 32>> parts =
        longNameParts(disk.units, shortNameChecksum(entry));
    for (size_t i = 0; i < parts.size(); ++i) {
      std::copy(parts[i].begin(), parts[i].end(), folder.entry(*start + static_cast<uint32_t>(i)));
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
    if (!writes->writeSlots(state, folder, entryStart, slot - entryStart + 1) ||
        !writes->barrier(state) ||
        !writes->writeSlots(state, folder, *start, entryStart - *start)) {
      return FatError::ioError;
    }
  } else if (!writes->writeSlots(state, folder, *start, entries)) {
    return FatError::ioError;
  }
  writes->created(folder, *start, entries);
  return FatError::none;
}

FatError FatVolume::startNewEntry(std::string& name, const NameOnDisk& disk, Directory& folder,
                                   ShortName& fields) {
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  std::string_view leaf;
  if (FatError error = locate(name, folder, leaf); error != FatError::none) return error;
  std::optional<ShortName> asked = entryNameFields(leaf);
  if (!asked) return FatError::invalidName;
  fields = *asked;
  if (FatError error = nameForEntry(folder, disk, fields); error != FatError::none) return error;
  if (fields != *asked) renameLeaf(name, fields);
  return FatError::none;
}

FatError FatVolume::createNewFile(std::string& name, const NameOnDisk& disk, FatFile& file) {
  Directory folder;
  ShortName fields;
  if (FatError error = startNewEntry(name, disk, folder, fields); error != FatError::none) {
    return error;
  }
  uint32_t slot = 0;
  if (FatError error = writeEntries(folder, fields, disk, attrArchive, 0, slot);
      error != FatError::none) {
    return error;
  }
  file = FatFile{};
  file.folder = folder.extent.firstCluster;
  file.slot = slot;
  std::copy(fields.begin(), fields.end(), file.shortName.begin());
  file.writing = true;
  return FatError::none;
}

FatError FatVolume::createFolder(std::string& name, const NameOnDisk& disk) {
  Directory parent;
  ShortName fields;
  if (FatError error = startNewEntry(name, disk, parent, fields); error != FatError::none) {
    return error;
  }
  std::optional<uint32_t> cluster = state.fat.findFree(allocationHint);
  if (!cluster) return FatError::rootFull;
  // The new directory's cluster, its "." and ".." in it, goes out as data and its chain with
  // it, before the entry that reaches it.
  state.fat.set(*cluster, state.fat.endOfChainMark());
  writes->clusterTaken(*cluster);
  allocationHint = *cluster + 1;
  Directory fresh{*chainExtent(state.layout, state.fat, *cluster),
                  std::vector<uint8_t>(state.layout.clusterBytes(), 0)};
  FatStamp now = clock();
  const std::pair<const char*, uint32_t> dots[] = {{".          ", *cluster},
                                                   {"..         ", parent.extent.firstCluster}};
  for (uint32_t slot = 0; slot < 2; ++slot) {
    uint8_t* entry = fresh.entry(slot);
    std::memcpy(entry, dots[slot].first, dirNameBytes);
    entry[dirAttributes] = attrDirectory;
    storeWord(entry + dirFirstCluster, static_cast<uint16_t>(dots[slot].second));
    stampCreated(entry, now);
  }
  if (!writes->writeData(state, clusterOffset(state.layout, *cluster), fresh.bytes.data(),
                         fresh.bytes.size())) {
    state.fat.set(*cluster, 0);
    return FatError::ioError;
  }
  writes->folderMade(fresh);
  if (FatError linked = writes->linkBeforeEntries(state); linked != FatError::none) return linked;
  uint32_t slot = 0;
  if (FatError error =
          writeEntries(parent, fields, disk, attrDirectory, static_cast<uint16_t>(*cluster), slot);
      error != FatError::none) {
    return error;
  }
  return writes->barrier(state) ? FatError::none : FatError::ioError;
}

FatError FatVolume::removeFolder(std::string_view name) {
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  Directory parent;
  uint32_t slot = 0;
  if (FatError error = findPath(name, parent, slot); error != FatError::none) return error;
  const uint8_t* entry = parent.entry(slot);
  if (!(entryAttributes(entry) & attrDirectory)) return FatError::accessDenied;
  uint16_t chain = entryFirstCluster(entry);
  Directory folder;
  if (FatError error = readFolder(chain, folder); error != FatError::none) return error;
  bool empty = true;
  walkDirectory(folder, [&](uint32_t, SlotHolds holds, const uint8_t* held) {
    empty = holds != SlotHolds::file || isDotEntry(held);
    return empty && holds != SlotHolds::neverUsed;
  });
  if (!empty) return FatError::accessDenied;
  uint32_t first = deleteEntry(parent, slot);
  return writes->removed(state, parent, first, slot, chain);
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
  if (readFolder(file.folder, root) != FatError::none) return FatError::ioError;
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
  uint32_t slot = 0;
  if (FatError error = findPath(name, root, slot); error != FatError::none) return error;
  const uint8_t* entry = root.entry(slot);
  if (entryAttributes(entry) & (attrReadOnly | attrDirectory)) return FatError::accessDenied;
  uint16_t chain = entryFirstCluster(entry);
  uint32_t first = deleteEntry(root, slot);
  return writes->removed(state, root, first, slot, chain);
}

FatError FatVolume::getAttributes(std::string_view name, uint8_t& attributes) {
  Directory root;
  uint32_t slot = 0;
  if (FatError error = findPath(name, root, slot); error != FatError::none) return error;
  attributes = entryAttributes(root.entry(slot));
  return FatError::none;
}

FatError FatVolume::setAttributes(std::string_view name, uint8_t attributes) {
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  Directory root;
  uint32_t slot = 0;
  if (FatError error = findPath(name, root, slot); error != FatError::none) return error;
  uint8_t* entry = root.entry(slot);
  constexpr uint8_t fixed = attrVolumeLabel | attrDirectory;
  if ((attributes & fixed) != (entry[dirAttributes] & fixed)) return FatError::accessDenied;
  constexpr uint8_t settable = attrReadOnly | attrHidden | attrSystem | attrArchive;
  uint8_t now = static_cast<uint8_t>((entry[dirAttributes] & ~settable) | (attributes & settable));
  if (now == entry[dirAttributes]) return FatError::none;  // nothing to write
  entry[dirAttributes] = now;
  return writes->writeSlots(state, root, slot, 1) ? FatError::none : FatError::ioError;
}

FatError FatVolume::writeVolumeLabel(std::string_view label) {
  if (!writes->allows(ReplacingChange::label)) return FatError::accessDenied;
  if (FatError refused = readyToWrite(); refused != FatError::none) return refused;
  Directory root;
  if (FatError error = readFolder(0, root); error != FatError::none) return error;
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
