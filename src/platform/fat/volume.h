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
// A pass (pass_writes.h) gathers the writes of a whole disk's copies, or of a move's deletions,
// and puts them on the disk with its commit; outside a pass every call writes through
// (direct_writes.h). The volume makes the changes; its write strategy (volume_writes.h) decides
// when they go out.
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
#include "platform/fat/directory_area.h"
#include "platform/fat/long_names.h"
#include "platform/fat/medium.h"
#include "platform/fat/volume_repair.h"
#include "platform/fat/volume_state.h"
#include "platform/fat/volume_writes.h"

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

  const VolumeLayout& layout() const { return state.layout; }
  // What the walk of the chains found, at mount or after the last sector written.
  const ChainCheck& chains() const { return chainCheck; }
  bool damaged() const { return chainCheck.damage != ChainDamage::none; }
  uint32_t freeClusters() const { return state.fat.freeCount(); }
  // What a cut left that the next write frees (counted free already), and what the writes have
  // freed since the last take.
  const VolumeRepair& repairPending() const { return state.pendingRepair; }
  VolumeRepair takeRepaired();

  // Names and folders given to the calls are paths: NAME.EXT in the root, DOCS\GNOME\NAME.EXT in a
  // sub-directory (a leading "\" changes nothing), each part a DOS name.
  //
  // The root directory in order: every live entry, volume labels and directories included,
  // deleted entries and long-name parts left out. Empty when it cannot be read.
  std::optional<std::vector<RootEntry>> rootEntries() { return folderEntries(""); }
  // The same of a sub-directory ("" is the root), its "." and ".." left out.
  std::optional<std::vector<RootEntry>> folderEntries(std::string_view folder);
  // Empty when the root cannot be read.
  // Every live entry of every directory: a directory's entries in order, then each of its
  // sub-directories' the same way; nothing when one cannot be read.
  std::optional<std::vector<TreeEntry>> treeEntries();
  std::optional<RootSpace> rootSpace() { return folderSpace(""); }
  // What a sub-directory's clusters have room for, before it takes another.
  std::optional<RootSpace> folderSpace(std::string_view folder);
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
  // Creates a sub-directory, its "." and ".." in its one cluster, under the names `disk` says, as
  // createNewFile creates a file; `name` receives its path with the short name it got.
  FatError createFolder(std::string& name, const NameOnDisk& disk);
  // Removes an empty sub-directory: accessDenied where it holds any file or folder.
  FatError removeFolder(std::string_view name);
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
  bool inPass() const { return writes->gathers(); }
  // Puts the pass on the disk as above; after an error the volume takes no more writes (memory
  // and disk differ) until it is mounted again.
  FatError commitPass();

  // Where the date and time of new and written files come from.
  FatStamp (*clock)() = fatStampNow;

  ~FatVolume();

 private:
  FatVolume(Medium& medium, const VolumeLayout& layout, FatTable table);

  // The directory whose first cluster is `firstCluster` (0: the root) as the calls see it: the
  // pass's, else the disk's with the repair's orphaned parts deleted.
  FatError readFolder(uint32_t firstCluster, Directory& folder);
  // The directory a path of folders leads to; and that of a path's last part, with that part.
  FatError openFolder(std::string_view path, Directory& folder);
  FatError locate(std::string_view path, Directory& folder, std::string_view& leaf);
  // The live entry a path names (no "." or ".."), in the directory it is read into.
  FatError findPath(std::string_view path, Directory& folder, uint32_t& slot);
  // The start of a new file or folder: the volume ready to write, the folder of `name`'s path,
  // and the short name the entry gets there (nameForEntry), which `name` receives.
  FatError startNewEntry(std::string& name, const NameOnDisk& disk, Directory& folder,
                         ShortName& fields);
  // A new entry's short name in `folder`: as given, else the next free alias where another entry
  // holds it and the entry has long-name parts; exists where its long name is taken.
  FatError nameForEntry(const Directory& folder, const NameOnDisk& disk, ShortName& fields);
  // A new entry and its long-name parts written into `folder` (a sub-directory grows where it
  // has no room); `slot` receives its short entry's.
  FatError writeEntries(Directory& folder, const ShortName& fields, const NameOnDisk& disk,
                        uint8_t attributes, uint16_t firstCluster, uint32_t& slot);
  // More clusters for a sub-directory, zeroed before its chain reaches them, so that a run of
  // `count` free slots fits at its end.
  FatError growFolder(Directory& folder, uint32_t count);
  // The first run of `count` free entries; taking never-used ones moves the end mark behind the
  // run first. Nothing when the directory has no such run.
  std::optional<uint32_t> takeFreeRun(Directory& directory, uint32_t count, FatError& error);
  bool keepEndMarkBehind(Directory& directory, uint32_t behind);
  // `ahead`: bytes after these that a read of the same file will ask for next.
  bool readData(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead);
  static constexpr uint32_t readAheadBytes = 256 * 1024;
  bool seekCluster(FatFile& file, uint32_t index);
  bool chainHolds(uint32_t first, uint32_t size);
  // What a cut left, found at the mount of a sound volume and freed in memory.
  void findRepair();
  // Why the volume cannot be written now, or none.
  FatError writeRefused() const;
  // The same; then what the strategy puts on the disk before a call's writes.
  FatError readyToWrite();

  VolumeState state;
  std::unique_ptr<VolumeWrites> writes;  // through at once, or the pass under way
  std::vector<uint8_t> scratch;          // one sector
  uint32_t allocationHint = 2;
  ChainCheck chainCheck;
};
