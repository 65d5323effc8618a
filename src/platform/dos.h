#pragma once
// The DOS services the system calls, named for the service. Drive letters route to the drive
// backends of platform/drives; drive numbers follow each service's own counting. Paths may name
// folders on the way ("C:DOCS\GNOME\NAME.EXT", "\NAME.EXT" from the root), each by its DOS
// name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_time.h"
#include "platform/dos_types.h"

// The search state that find first leaves for find next (the DTA's reserved part).
struct FindData {
  FindEntry found;                 // the entry of the last successful call
  std::vector<FindEntry> pending;  // entries still to come
  size_t next = 0;
  uint16_t error = 0;  // why find first found nothing: errorPathNotFound when the pattern's
                       // folder could not be read, else errorNoMoreFiles
};
constexpr uint16_t errorPathNotFound = 0x03;
constexpr uint16_t errorNoMoreFiles = 0x12;

// The emulated machine's DOS state. Tests set it up; resetDos() brings it back to the start.
struct DosMachine {
  uint8_t version = 5;             // what 30h reports as the major version
  uint8_t currentDrive = 2;        // 19h: C:, the host folder the program was started in
  bool breakChecking = true;       // 33h/01h
  int (*breakVector)() = nullptr;  // INT 23h: the Ctrl-Break handler installed
  uint16_t checkError = 0;         // 59h's code for the last disk check
  std::string checkedImage;        // the image of the last disk check ("A: disks/disk01.img");
                                   // empty when that check found none
  size_t memoryLeft = 600 * 1024;  // what 48h can still hand out
};

DosMachine& dosMachine();
// Closes every handle, resets the disks, frees every block and resets the machine state.
void resetDos();
// The handler the host's Ctrl-C signal calls: runs the installed break handler, if any.
void raiseBreak();

// 07h: one key byte, no echo, no break check.
uint8_t dosReadKey();
// 0Ch with no input function after it: drops every key typed and not yet read.
void dosFlushKeyboard();
// 30h: the major version.
uint8_t dosVersion();
// 3301h.
void dosSetBreakChecking(bool on);
// 25h/23h: the Ctrl-Break handler; a nonzero result resumes the interrupted call.
void dosSetBreakHandler(int (*handler)());
// 19h: 0 = A:.
uint8_t dosCurrentDrive();
// 0Eh: 0 = A:.
void dosSelectDisk(uint8_t drive);
// 0Dh, disk reset: every drive writes out what it holds and lets go of its disk, so that other
// programs can use the floppy images until the next call reaches them. Open files stay open. A
// pass not yet committed is dropped: nothing of it is reachable on the disk.
void dosResetDisk();
// A pass over the disk in a drive (0 = A:): from here on its writes are gathered so that each
// part of the disk is written once. New files take their entries first-fit and their clusters
// in turn from the start of the disk, their data goes to the disk as it is written, a track at a
// time; their entries, attribute changes and deletions wait for dosCommitPass, though every call
// sees them; the pass's files read back from the disk itself, and reads go on along the disk.
// False where the disk cannot be written; a drive without such a disk (the host folder) needs
// none and says true.
bool dosStartPass(uint8_t drive);
// Puts the pass on the disk, with the syncs that keep a power cut harmless. False when that
// failed, or the disk was changed meanwhile: which of its files reached the disk is not known.
bool dosCommitPass(uint8_t drive);
// The catalogue of the disks (platform/drives/disk_index.h): the rows of the disk in a drive
// (0 = A:) replaced by its files as they are now, those a pass just wrote with their sums.
// Called after each change that reached the disk: a copy's pass, a move's emptying, a label.
void dosCatalogueDisk(uint8_t drive, const std::vector<WrittenSum>& sums);
// 1Ch: DL = drive, 1 = A: (0 the current one). FFh for an invalid drive, else the media byte.
uint8_t dosAllocationInfo(uint8_t drive);
// 36h: DL = drive, 1 = A: (0 the current one).
DiskFreeSpace dosFreeSpace(uint8_t drive);
// 59h, the extended error of the last disk check (1Ch or 36h): errorSharingViolation when
// another program holds the disk, 0 otherwise.
constexpr uint16_t errorSharingViolation = 0x20;
uint16_t dosExtendedError();
// The floppy image that the last disk check (1Ch or 36h) took, with its drive letter
// ("A: disks/disk01.img"); empty when that check found no image (a folder, not ready).
std::string dosLastCheckedImage();
// The sub-folders of the current folder of a drive (0 = A:) that its searches leave alone, with
// the files beneath them.
FolderCensus dosSubfolderCensus(uint8_t drive);
// 4Eh/4Fh with the given search attribute (attrDirectory: the pattern's folders too, never "."
// and ".."); false when no (further) file is found.
bool dosFindFirst(std::string_view pattern, uint8_t attributes, FindData& data);
bool dosFindNext(FindData& data);
// The names in the folder of a pattern that match it, as find first/next gives them (short and
// long), of files of every kind and of folders, hidden ones too, in no particular order. Only the
// folder's listing is read, nothing of each file: for a caller that needs names alone (the host
// names that DOS names stand for, the names a folder holds).
std::vector<FolderName> dosListNames(std::string_view pattern);
// 3Ch (CX = 0), 3Dh (read access): a handle, or -1.
int dosCreate(std::string_view path);
int dosOpen(std::string_view path);
// 716Ch with create-new semantics: `path` is the DOS path asked for and receives the one the
// file got (a floppy gives way to the next free alias); `longName` is kept beside it where the
// drive keeps long names.
int dosCreateNewNamed(std::string& path, std::string_view longName);
// The directory entries that a new file of these names takes on a drive (0 = A:).
uint16_t dosEntriesForName(uint8_t drive, std::string_view shortName, std::string_view longName);
// The entries a folder of a drive (0 = A:) still has behind its last one before its directory
// takes another cluster; 0 where it has none or the drive keeps no such directories.
uint16_t dosFolderRoom(uint8_t drive, std::string_view folder);
// 5Ah: a new file in the folder that `path` names ("C:" its current folder, "C:DOCS\" one
// beneath it: a folder path ends in '\'), under a name that no search shows and no other file
// has; `path` receives the folder and that name.
int dosCreateTemporary(std::string& path);
// 3Fh, 40h: bytes moved, or -1 on failure.
int dosRead(int handle, void* buffer, uint16_t count);
int dosWrite(int handle, const void* buffer, uint16_t count);
// 3Eh: false when the handle was not open or the data could not be stored.
bool dosClose(int handle);
// 5700h, 5701h: a file's write date and time; set on a file being written, it is what the file
// keeps (in place of the moment of writing) once closed. False where the file has none.
bool dosGetFileTime(int handle, DosDateTime& stamp);
bool dosSetFileTime(int handle, DosDateTime stamp);
// 4202h with offset 0: the length, or -1.
int32_t dosFileLength(int handle);
// 41h.
bool dosDelete(std::string_view path);
// 7139h: a new folder, refused when any entry of its folder answers to the short name asked
// for or to `longName` (kept beside it where the drive keeps long names); `path` receives the
// one the folder got.
bool dosMakeFolder(std::string& path, std::string_view longName);
// 3Ah: an empty folder only.
bool dosRemoveFolder(std::string_view path);
// 56h within one drive; refused when a file of the name `to` exists, as DOS refuses it.
bool dosRename(std::string_view from, std::string_view to);
// 4300h, 4301h: the attribute word, or -1; success of the set.
int dosGetAttributes(std::string_view path);
bool dosSetAttributes(std::string_view path, uint16_t attributes);
// 16h (FCB create) with the volume-label attribute: the label of the disk in drive 0 = A:,
// written into its root directory.
bool dosWriteVolumeLabel(uint8_t drive, std::string_view label);
// 48h: a block of memory, or nullptr when the pool is exhausted. Blocks are kept to the end.
void* dosAllocate(size_t bytes);
// Standard output: the console before the screen is taken over, the BIOS teletype after.
void dosWriteStdout(std::string_view text);
// 4Ch: gives the terminal back and ends the process.
[[noreturn]] void dosExit(int status);
