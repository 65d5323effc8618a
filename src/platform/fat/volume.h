#pragma once
// A mounted FAT12/16 volume over one medium: the root directory and its files, the FAT, and the
// sectors themselves. Knows nothing of DOS calls or drive letters.
//
// Writes are ordered so that a failure at any point can only lose clusters, never cross-link
// them: file data first, then the FAT (new clusters marked end-of-chain before they are linked),
// then the directory entry; both FAT copies are written each time. Freeing goes the other way:
// the directory entry first, then the FAT. Since a medium may put the writes between two syncs
// on the disk in any order, a sync stands between the steps wherever a later one would make an
// earlier one's clusters reachable (or free clusters an entry still names). The chain of a file
// being written is kept in memory until it is closed, then written once.
//
// A pass gathers the writes of a whole disk's copies, or of a move's deletions, so that each part
// of the disk is written once: from its start, new files take their entries first-fit and their
// clusters in cluster order, their data goes to the medium as it is written, a track at a time
// past the cache; their chains and entries, attribute changes and deletions stay in memory (where
// every call of the volume sees them) until the commit. The commit syncs the data, writes the FAT
// copies (the new chains), syncs, writes the directory in the steps of directory_order.h (each
// synced), and last frees the chains of deleted files in both copies and syncs. A cut before the
// commit's end leaves at worst lost clusters and long-name parts no reader shows. While a pass
// is open, file data it wrote is synced before it is read, and reads read along the clusters
// that follow up to the last in use: a pass reads its disk in cluster order.
//
// Mounting walks every chain of the volume (chain_check.h) and compares the FAT copies; a volume
// whose chains are damaged, or whose copies differ other than where a cut write leaves them, is
// read but never written: every call that writes is refused before it writes anything. On a
// sound volume, what a cut leaves (chains in one copy only or in both that no entry reaches,
// long-name parts that no short entry claims, and whatever a torn directory write put behind
// the end mark, where readers stop and fsck.fat does not) is free from the mount on in memory,
// for every call of the volume, and stays as it is on the disk until the volume's next write:
// outside a pass that write first frees the clusters in both copies and marks the entries
// deleted (each synced); a pass frees them with its commit, the clusters with its new chains and
// the entries with its directory's first step. Nothing of that is written before.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fat/boot_sector.h"
#include "platform/fat/chain_check.h"
#include "platform/dos_time.h"
#include "platform/fat/directory.h"
#include "platform/fat/fat_table.h"
#include "platform/fat/long_names.h"
#include "platform/fat/medium.h"
#include "platform/fat/volume_pass.h"
#include "platform/fat/volume_repair.h"

enum class FatError : uint8_t {
  none,
  notFound,
  accessDenied,    // read-only, hidden or system file, or a directory
  invalidName,     // not a name DOS could create
  exists,          // a file answers to the name already: nothing is replaced
  rootFull,        // no free entry in the root directory
  writeProtected,
  ioError,         // the medium failed, or a FAT write failed before
  damaged,         // the volume's chains are damaged (see chains()): it is never written
  brokenChain,     // a FAT chain loops or leaves the volume
};

// One entry of the root directory as DOS sees it.
struct RootEntry {
  uint8_t attributes = 0;
  uint32_t size = 0;
  std::string name;  // NAME.EXT as DOS lists it
  std::string longName;  // the name Linux knows it by where that is not `name` itself, in
                         // UTF-8: its long-name parts, else the short name with its case bits
                         // and bytes of code page 437 applied (shortNameInUtf8); empty when
                         // the short name is all there is (or its parts are damaged)
  uint32_t firstCluster = 0;
  uint16_t writeDate = 0;  // when the file was last written, as the entry holds it
  uint16_t writeTime = 0;
};

// What the root directory has room for.
struct RootSpace {
  uint32_t freeEntries = 0;  // deleted and never-used entries: each can take a new short entry
  uint32_t neverUsed = 0;    // the entries from the end mark on, where a new volume label goes
  bool hasLabel = false;     // a volume label entry exists
  std::string label;         // its 11 bytes as DOS DIR shows them, trailing blanks cut
  std::vector<uint32_t> freeRuns;  // lengths of the runs of free entries, in directory order:
                                   // a file with long-name parts needs them side by side
};

// An open file: its entry and how far it has been read or written.
struct FatFile {
  uint32_t slot = 0;
  ShortName shortName{};      // the entry's name, to find it unchanged at close
  uint16_t firstCluster = 0;
  uint32_t size = 0;
  uint32_t position = 0;
  uint32_t cluster = 0;       // the cluster numbered clusterIndex in the chain; 0 before any
  uint32_t clusterIndex = 0;
  bool writing = false;       // created: written sequentially, stored at close
  bool failed = false;        // a read or write failed; close reports it
  DosDateTime written{};      // the entry's write date and time, as opened
  bool keepWritten = false;   // a file being written: close stores `written`, not the moment
};

class FatVolume;

struct MountResult {
  std::unique_ptr<FatVolume> volume;  // empty when refused
  MountError error = MountError::none;
};

class FatVolume {
 public:
  // Checks the boot sector, reads the FAT and walks every chain. The medium must outlive the
  // volume.
  static MountResult mount(Medium& medium);

  const VolumeLayout& layout() const { return volumeLayout; }
  // What the walk of the chains found, at mount or after the last sector written.
  const ChainCheck& chains() const { return chainCheck; }
  bool damaged() const { return chainCheck.damage != ChainDamage::none; }
  uint32_t freeClusters() const { return fat.freeCount(); }
  // What a cut left that the next write frees (counted free already), and what the writes have
  // freed since the last take.
  const VolumeRepair& repairPending() const { return pendingRepair; }
  VolumeRepair takeRepaired();

  // The root directory in order: every live entry, volume labels and directories included,
  // deleted entries and long-name parts left out. Empty when it cannot be read.
  std::optional<std::vector<RootEntry>> rootEntries();
  // Empty when the root cannot be read.
  std::optional<RootSpace> rootSpace();
  // The volume serial number of the extended boot record; nothing when the boot sector has none
  // or cannot be read.
  std::optional<uint32_t> serialNumber();

  // Opens a file of the root directory for reading (hidden and system files too); a file whose
  // chain loops or ends before its size is refused.
  FatError openFile(std::string_view name, FatFile& file);
  // Creates a file in the root directory, or truncates the existing one; its attributes become
  // archive, its dates the current ones (a new file's creation date too).
  FatError createFile(std::string_view name, FatFile& file);
  // Creates a new file whose host name `disk` says how to keep; refused with exists when a file
  // answers to the short name or the long name. A short name that another file holds already
  // gives way, for a file with long-name parts, to the next free alias (~2, ~3, ...): `name`
  // receives the short name the file got.
  FatError createNewFile(std::string& name, const NameOnDisk& disk, FatFile& file);
  // Bytes moved, or -1. A write stores fewer bytes than asked when the disk is full.
  int32_t readFile(FatFile& file, uint8_t* buffer, uint32_t count);
  int32_t writeFile(FatFile& file, const uint8_t* buffer, uint32_t count);
  // A written file: its chain, then its first cluster, size, date and time are stored, with a
  // sync after each. File data is always read as the medium holds it (Medium::readStable), so
  // a read-back after the close tells what the disk holds.
  FatError closeFile(FatFile& file);
  // Deletes a file and its long-name parts; read-only files and directories are refused.
  FatError removeFile(std::string_view name);
  FatError getAttributes(std::string_view name, uint8_t& attributes);
  // Read-only, hidden, system and archive bits; the directory and label bits cannot change.
  FatError setAttributes(std::string_view name, uint8_t attributes);

  // The volume label: written into the label's entry of the root directory, else into the first
  // never-used entry (its bytes 12 to 31 kept), and into the boot sector's copy where the
  // extended boot record has one. rootFull, with nothing written, when the root has neither.
  FatError writeVolumeLabel(std::string_view label);

  // Starts a pass (above); it writes nothing. Creating a file that may exist (createFile) and
  // labels are refused during it (accessDenied).
  FatError beginPass();
  bool inPass() const { return pass != nullptr; }
  // Puts the pass on the disk as above; after an error the volume takes no more writes (memory
  // and disk differ) until it is mounted again.
  FatError commitPass();

  // Where the date and time of new and written files come from.
  FatStamp (*clock)() = fatStampNow;

  ~FatVolume();

 private:
  FatVolume(Medium& medium, const VolumeLayout& layout, FatTable table);

  // A sync between two steps of one call; within a pass, whose commit orders its writes, none.
  bool barrier() { return pass || medium.sync(); }
  // The pass's file data on the disk, synced, before it is read.
  bool passDataOnDisk();
  // Whether a slot may take a new entry: free now and, during a pass, free on the disk too.
  bool slotFree(const uint8_t* entry, bool ended, uint32_t slot) const;
  bool writeDirectorySteps(const VolumePass& done);

  // The root as the volume sees it: the pass's, else the disk's with the repair's orphaned
  // parts deleted.
  bool readRoot(std::vector<uint8_t>& root);
  bool readDiskRoot(std::vector<uint8_t>& root);
  void deleteOrphans(std::vector<uint8_t>& root) const;
  bool writeRootSlots(const std::vector<uint8_t>& root, uint32_t slot, uint32_t count);
  std::optional<uint32_t> findEntry(const std::vector<uint8_t>& root, std::string_view name);
  // The long name of a live entry, from its parts or its case bits; empty when it has none.
  std::string longNameOf(const std::vector<uint8_t>& root, uint32_t slot);
  // A file's short or long name is `name` (UTF-8) in any case, as FAT compares long names.
  bool nameTaken(const std::vector<uint8_t>& root, std::string_view name);
  // The first run of `count` free entries; taking never-used ones moves the end mark behind
  // the run first. Nothing when the root has no such run.
  std::optional<uint32_t> takeFreeRun(std::vector<uint8_t>& root, uint32_t count,
                                      FatError& error);
  bool keepEndMarkBehind(std::vector<uint8_t>& root, uint32_t behind);
  // `ahead`: bytes after these that a read of the same file will ask for next.
  bool readData(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead);
  static constexpr uint32_t readAheadBytes = 256 * 1024;
  bool writeBytes(uint64_t offset, const uint8_t* buffer, size_t count);
  uint64_t clusterOffset(uint32_t cluster) const;
  bool seekCluster(FatFile& file, uint32_t index);
  bool chainHolds(uint32_t first, uint32_t size);
  void freeChain(uint32_t first);
  // What a cut left, found at the mount of a sound volume and freed in memory.
  void findRepair();
  void repairWritten();
  // Why the volume cannot be written now, or none.
  FatError writeRefused() const;
  // The same; outside a pass, the repair is written first.
  FatError readyToWrite();

  Medium& medium;
  VolumeLayout volumeLayout;
  FatTable fat;
  std::vector<uint8_t> scratch;  // one sector
  uint32_t allocationHint = 2;
  ChainCheck chainCheck;
  bool fatWriteFailed = false;   // memory and medium may differ
  bool repairToWrite = false;    // the repair below is in memory only
  VolumeRepair pendingRepair;
  std::vector<uint32_t> orphanSlots;  // of the repair: the root's orphaned parts, in order
  VolumeRepair repaired;         // written since the last takeRepaired
  std::unique_ptr<VolumePass> pass;  // the pass under way, if any
};
