/*
 * Carries out DOS calls by finding the Drive behind a letter or number and passing the work to it.
 * Path services split the path first; those that open a file put the drive's DriveFile into a
 * handle slot, where read, write and close look it up. One static DosMachine holds what calls
 * share: the current drive, the result of the last disk check and the memory left. A missing drive
 * or handle shows in the return value. On reset and exit, files are closed before the drives let
 * go of their disks.
 */
#include "platform/dos.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/ascii.h"
#include "platform/drives/disk_index.h"
#include "platform/drives/drive.h"
#include "platform/frontend.h"
#include "platform/video.h"

namespace {

DosMachine machine;

// Handles 0 to 4 are the standard devices; files get 5 and up, as DOS gives them.
constexpr int firstFileHandle = 5;
// Slots 0 to 4 stay empty, so 15 files can be open at once.
constexpr size_t maxHandles = 20;
std::unique_ptr<DriveFile> handles[maxHandles];

// Owns the memory handed out by dosAllocate; growing the vector moves the pointers, not the
// blocks, so addresses already given stay valid.
std::vector<std::unique_ptr<uint8_t[]>> blocks;

// A DOS path split into its drive and the name the drive sees ("NAME.EXT", "DOCS\NAME.EXT" or
// "\NAME.EXT").
struct DosPath {
  Drive* drive = nullptr;
  std::string_view name;
  std::string_view letter;  // the drive as the path names it ("C:"), or nothing
};

// The parts are views into the caller's string, which must outlive them. With "c:DOCS\A.TXT" the
// drive number is 'C' - 'A' = 2, the name "DOCS\A.TXT" and the letter "c:" as typed. Without a
// colon in second place the current drive serves and the letter stays empty. "1:X" yields a null
// drive, which callers must test.
DosPath splitPath(std::string_view path) {
  uint8_t drive = machine.currentDrive;
  std::string_view named;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = upperAscii(path[0]);
    if (letter < 'A' || letter > 'Z') return {};
    drive = static_cast<uint8_t>(letter - 'A');
    named = path.substr(0, 2);
    path.remove_prefix(2);
  }
  return {driveAt(drive), path, named};
}

// Gives null for a device number, a number out of range and an empty slot alike, so callers need
// one test.
DriveFile* fileOf(int handle) {
  if (handle < firstFileHandle || handle >= static_cast<int>(maxHandles)) return nullptr;
  return handles[handle].get();
}

// Takes ownership and uses the lowest free slot. A null file, the drive's refusal, becomes -1
// here, so the callers need no check of their own.
int storeHandle(std::unique_ptr<DriveFile> file) {
  if (!file) return -1;
  for (size_t handle = firstFileHandle; handle < maxHandles; ++handle) {
    if (!handles[handle]) {
      handles[handle] = std::move(file);
      return static_cast<int>(handle);
    }
  }
  file->close();  // no free handle: DOS refuses the open
  return -1;
}

// The disk check of a numbered drive, noting which image it took.
std::optional<DiskFreeSpace> checkDisk(uint8_t drive) {
  uint8_t number = drive == 0 ? machine.currentDrive : static_cast<uint8_t>(drive - 1);
  Drive* backend = driveAt(number);
  std::optional<DiskFreeSpace> space = backend ? backend->check() : std::nullopt;
  // Error and image are both set anew on each check, so a later success clears an earlier sharing
  // violation.
  machine.checkError = !space && backend && backend->heldByAnother() ? errorSharingViolation : 0;
  machine.checkedImage.clear();
  if (space && !space->imageName.empty()) {
    machine.checkedImage = driveLetter(number) + " " + space->imageName;
  }
  return space;
}

// The file services are where long work (a copy, a move) spends its time without reading a key:
// its progress is shown from them, at most 60 frames a second, once the program has shown its
// screen: the banner and start-up errors stay on the console until then.
void showProgress() { presentIfDue(); }

// Closes every open file, so that written data is stored.
void closeAllHandles() {
  for (auto& handle : handles) {
    if (handle) handle->close();
    handle.reset();
  }
}

}  // namespace

DosMachine& dosMachine() { return machine; }

void resetDos() {
  // Closing comes first because it stores file data, which the disk reset then writes out.
  // Clearing the blocks ends every pointer from dosAllocate, in step with the full memory pool
  // that the fresh machine state brings.
  closeAllHandles();
  dosResetDisk();
  blocks.clear();
  machine = DosMachine{};
}

void raiseBreak() {
  if (machine.breakVector) machine.breakVector();
}

uint8_t dosReadKey() {
  // Shown at once, not when next due, so that the screen is current while the program waits for
  // the key.
  presentNow();
  return frontend().readKeyByte();
}

void dosFlushKeyboard() { frontend().discardTypedKeys(); }

uint8_t dosVersion() { return machine.version; }

void dosSetBreakChecking(bool on) { machine.breakChecking = on; }

void dosSetBreakHandler(int (*handler)()) { machine.breakVector = handler; }

uint8_t dosCurrentDrive() { return machine.currentDrive; }

void dosSelectDisk(uint8_t drive) {
  // A letter with no drive behind it leaves the current drive as it was; nothing is returned, so a
  // caller learns the outcome from dosCurrentDrive.
  if (driveAt(drive)) machine.currentDrive = drive;
}

void dosResetDisk() {
  for (uint8_t drive = 0; drive < 26; ++drive) {
    if (Drive* backend = driveAt(drive)) backend->resetDisk();
  }
}

bool dosStartPass(uint8_t drive) {
  Drive* backend = driveAt(drive);
  return backend && backend->startPass();
}

bool dosCommitPass(uint8_t drive) {
  showProgress();
  Drive* backend = driveAt(drive);
  return backend && backend->commitPass();
}

void dosCatalogueDisk(uint8_t drive, const std::vector<WrittenSum>& sums) {
  Drive* backend = driveAt(drive);
  // The index is tested before the listing is asked for, so the disk is not listed when no index
  // is kept.
  if (!backend || !diskIndexInUse()) return;
  if (std::optional<DiskListing> disk = backend->listing()) updateDiskIndex(*disk, sums);
}

uint8_t dosAllocationInfo(uint8_t drive) {
  std::optional<DiskFreeSpace> space = checkDisk(drive);
  return space ? space->mediaByte : 0xFF;
}

DiskFreeSpace dosFreeSpace(uint8_t drive) {
  showProgress();
  // A failed check gives a default DiskFreeSpace; dosExtendedError then tells whether another
  // program held the disk.
  return checkDisk(drive).value_or(DiskFreeSpace{});
}

uint16_t dosExtendedError() { return machine.checkError; }

std::string dosLastCheckedImage() { return machine.checkedImage; }

bool dosFindFirst(std::string_view pattern, uint8_t attributes, FindData& data) {
  showProgress();
  data = FindData{};
  DosPath path = splitPath(pattern);
  // The drive returns all matches at once and dosFindNext steps through them, so later changes on
  // the disk do not alter the list. With no drive the list stays empty and the error is
  // errorPathNotFound.
  if (path.drive) data.pending = path.drive->find(path.name, attributes);
  if (dosFindNext(data)) return true;
  bool read = path.drive && !path.drive->folderUnreadable();
  data.error = read ? errorNoMoreFiles : errorPathNotFound;
  return false;
}

bool dosFindNext(FindData& data) {
  showProgress();
  if (data.next >= data.pending.size()) return false;
  data.found = data.pending[data.next++];
  return true;
}

std::vector<FolderName> dosListNames(std::string_view pattern) {
  showProgress();
  DosPath path = splitPath(pattern);
  return path.drive ? path.drive->listNames(path.name) : std::vector<FolderName>{};
}

int dosCreate(std::string_view path) {
  showProgress();
  DosPath split = splitPath(path);
  return split.drive ? storeHandle(split.drive->create(split.name)) : -1;
}

int dosCreateNewNamed(std::string& path, std::string_view longName) {
  showProgress();
  DosPath split = splitPath(path);
  if (!split.drive) return -1;
  // The drive may change this copy of the name. If LETTER.TXT becomes LETTER~1.TXT, "A:LETTER.TXT"
  // turns into "A:LETTER~1.TXT"; on failure the caller's path is untouched.
  std::string name(split.name);
  int handle = storeHandle(split.drive->createNewNamed(name, longName));
  // The letter is a view into path, so the new text is complete before path is overwritten.
  if (handle >= 0) path = std::string(split.letter) + name;
  return handle;
}

bool dosMakeFolder(std::string& path, std::string_view longName) {
  showProgress();
  DosPath split = splitPath(path);
  if (!split.drive) return false;
  std::string name(split.name);
  if (!split.drive->makeFolder(name, longName)) return false;
  path = std::string(split.letter) + name;
  return true;
}

bool dosRemoveFolder(std::string_view path) {
  showProgress();
  DosPath split = splitPath(path);
  return split.drive && split.drive->removeFolder(split.name);
}

FolderCensus dosSubfolderCensus(uint8_t drive) {
  Drive* backend = driveAt(drive);
  return backend ? backend->subfolderCensus() : FolderCensus{};
}

uint16_t dosEntriesForName(uint8_t drive, std::string_view shortName, std::string_view longName) {
  Drive* backend = driveAt(drive);
  return backend ? backend->entriesForName(shortName, longName) : 1;
}

uint16_t dosFolderRoom(uint8_t drive, std::string_view folder) {
  Drive* backend = driveAt(drive);
  return backend ? backend->folderRoom(folder) : 0;
}

int dosCreateTemporary(std::string& path) {
  showProgress();
  DosPath split = splitPath(path);
  if (!split.drive) return -1;
  std::string name(split.name);
  int handle = storeHandle(split.drive->createTemporary(name));
  if (handle >= 0) path = std::string(split.letter) + name;
  return handle;
}

int dosOpen(std::string_view path) {
  showProgress();
  DosPath split = splitPath(path);
  return split.drive ? storeHandle(split.drive->open(split.name)) : -1;
}

int dosRead(int handle, void* buffer, uint16_t count) {
  showProgress();
  DriveFile* file = fileOf(handle);
  return file ? file->read(buffer, count) : -1;
}

int dosWrite(int handle, const void* buffer, uint16_t count) {
  showProgress();
  DriveFile* file = fileOf(handle);
  return file ? file->write(buffer, count) : -1;
}

bool dosClose(int handle) {
  showProgress();
  DriveFile* file = fileOf(handle);
  if (!file) return false;
  bool stored = file->close();
  // The slot is freed even when storing failed, so a second close cannot retry; it returns false
  // as for any handle that is not open.
  handles[handle].reset();
  return stored;
}

int32_t dosFileLength(int handle) {
  DriveFile* file = fileOf(handle);
  return file ? file->length() : -1;
}

bool dosGetFileTime(int handle, DosDateTime& stamp) {
  DriveFile* file = fileOf(handle);
  std::optional<DosDateTime> time = file ? file->writeTime() : std::nullopt;
  // The caller's stamp is written only when the file has a time.
  if (time) stamp = *time;
  return time.has_value();
}

bool dosSetFileTime(int handle, DosDateTime stamp) {
  DriveFile* file = fileOf(handle);
  return file && file->setWriteTime(stamp);
}

bool dosDelete(std::string_view path) {
  showProgress();
  DosPath split = splitPath(path);
  return split.drive && split.drive->remove(split.name);
}

bool dosRename(std::string_view from, std::string_view to) {
  showProgress();
  DosPath source = splitPath(from);
  DosPath target = splitPath(to);
  // Compares the drives, not the letters as typed: with C: current, "C:A.TXT" to "B.TXT" is one
  // drive.
  return source.drive && source.drive == target.drive &&
         source.drive->rename(source.name, target.name);
}

int dosGetAttributes(std::string_view path) {
  showProgress();
  DosPath split = splitPath(path);
  return split.drive ? split.drive->getAttributes(split.name) : -1;
}

bool dosSetAttributes(std::string_view path, uint16_t attributes) {
  showProgress();
  DosPath split = splitPath(path);
  return split.drive && split.drive->setAttributes(split.name, attributes);
}

bool dosWriteVolumeLabel(uint8_t drive, std::string_view label) {
  showProgress();
  Drive* backend = driveAt(drive);
  return backend && backend->writeVolumeLabel(label);
}

void* dosAllocate(size_t bytes) {
  // A refused request takes nothing from the pool: after 400K of 600K, asking for 300K gives null
  // and 200K stays available. Blocks start zeroed, and only resetDos refills the pool.
  if (bytes > machine.memoryLeft) return nullptr;
  machine.memoryLeft -= bytes;
  blocks.push_back(std::make_unique<uint8_t[]>(bytes));
  return blocks.back().get();
}

void dosWriteStdout(std::string_view text) {
  // Before the take-over the text goes to the real console and into the emulated screen, so
  // that the screen saved at start holds the banner; afterwards it is the teletype's alone.
  if (!videoState().touched) frontend().writeConsole(text);
  for (char c : text) {
    // A line feed on the teletype only moves down, so a carriage return goes first: "A\nB" is sent
    // as A, CR, LF, B. The console above gets the text unchanged.
    if (c == '\n') biosTeletype('\r');
    biosTeletype(static_cast<uint8_t>(c));
  }
}

void dosExit(int status) {
  // Open files must store their data before the drives write out and release their disks; the
  // terminal is restored last, since std::exit does not come back.
  closeAllHandles();
  dosResetDisk();
  frontend().restore();
  std::exit(status);
}
