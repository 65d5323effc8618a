// A copy onto a floppy and a Move off one, in-process, cut at every call that changes the host's
// folders (a file created, written or synced, a folder made or synced, a rename, link or unlink,
// of the moved files, the sources, the temporary files and the catalogue), of flat folders and
// of trees (/s). The cut is a power cut: the call and every later one fail, and what stays of
// each folder is what its syncs made lasting, the names its last sync saw, each file with the
// bytes its last sync saw and each folder with what its own last sync saw (nothing, for a folder
// made and never synced); the floppy image as it was at that moment. That state is judged as
// after a kill of the real program, and a fresh start over it removes the temporary files the
// cut left and changes nothing else.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "copyrun/promises.h"
#include "platform/drives/disk_index.h"
#include "platform/drives/disk_index_rows.h"
#include "platform/drives/drive.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/drives/host_calls.h"
#include "platform/drives/host_drive.h"
#include "settings/options.h"
#include "support/fat_tools.h"
#include "support/program.h"
#include "support/scripted.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t f10 = 0x44;
constexpr size_t never = std::numeric_limits<size_t>::max();

// Path: bytes; a folder's path ends in '/' (so that an empty one is kept as well).
using FolderState = std::map<std::string, std::string>;

// What a cut leaves: the watched folders and the image's bytes.
struct LeftState {
  std::map<fs::path, FolderState> folders;
  std::vector<uint8_t> image;
};

bool isFolder(const fs::directory_entry& entry) {
  return entry.symlink_status().type() == fs::file_type::directory;
}

// The folder's files and folders, all the way down, as they are.
FolderState standing(const fs::path& folder) {
  FolderState state = folderFiles(folder);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (isFolder(entry)) state[entry.path().lexically_relative(folder).generic_string() + "/"];
  }
  return state;
}

// The real calls, numbered; from number `cutAt` on, each fails as if the process were gone.
// Beside them, what a power cut would leave of the `watched` folders and the folders beneath
// them at each moment: any change of a name not yet synced may have been kept or lost, so both
// the folders as they are (as a kill leaves them) and as their syncs left them are taken at the
// cut.
class CuttingHostCalls final : public HostCalls {
 public:
  CuttingHostCalls(std::vector<fs::path> watchedFolders, fs::path imageFile, size_t cut)
      : watched(std::move(watchedFolders)), image(std::move(imageFile)), cutAt(cut) {
    for (const fs::path& folder : watched) {
      roots.push_back(idOf(folder));
      folderIds.insert(roots.back());
      takeAsSynced(folder);
    }
  }

  size_t made() const { return count; }
  bool wasCut() const { return count > cutAt; }
  // At the cut: the folders as they are, and as only what was synced in them.
  LeftState killed;
  LeftState powerCut;

  int create(int folder, const char* name, int flags, mode_t mode) override {
    if (!goOn()) return -1;
    struct stat status;
    bool existed = fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
    int fd = ::openat(folder, name, flags, mode);
    if (fd >= 0 && !existed && fstat(fd, &status) == 0) ids[status.st_ino] = ++lastId;
    return fd;
  }
  ssize_t write(int fd, const void* buffer, size_t bytes) override {
    return goOn() ? ::write(fd, buffer, bytes) : -1;
  }
  int fsync(int fd) override {
    if (!goOn() || ::fsync(fd) != 0) return -1;
    struct stat status;
    if (fstat(fd, &status) == 0) {
      synced[idOf(status.st_ino)] = readFile("/proc/self/fd/" + std::to_string(fd));
    }
    return 0;
  }
  int syncFolder(int folder) override {
    if (!goOn() || realCalls().syncFolder(folder) != 0) return -1;
    struct stat status;
    if (fstat(folder, &status) == 0) {
      lasting[idOf(status.st_ino)] = namesIn(fs::read_symlink("/proc/self/fd/" +
                                                             std::to_string(folder)));
    }
    return 0;
  }
  int rename(const char* from, const char* to) override {
    return goOn() ? realCalls().rename(from, to) : -1;
  }
  int renameNoReplace(int folder, const char* from, const char* to) override {
    return goOn() ? realCalls().renameNoReplace(folder, from, to) : -1;
  }
  int link(int folder, const char* from, const char* to) override {
    return goOn() ? realCalls().link(folder, from, to) : -1;
  }
  int unlink(int folder, const char* name, int flags) override {
    return goOn() ? realCalls().unlink(folder, name, flags) : -1;
  }
  int makeFolder(int folder, const char* name, mode_t mode) override {
    if (!goOn() || realCalls().makeFolder(folder, name, mode) != 0) return -1;
    struct stat status;
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      folderIds.insert(ids[status.st_ino] = ++lastId);
    }
    return 0;
  }

 private:
  static HostCalls& realCalls() { return systemHostCalls(); }

  // Counts the call; false from the cut on. At the cut the states a kill and a power cut leave
  // are taken.
  bool goOn() {
    if (count++ == cutAt) {
      for (size_t root = 0; root < watched.size(); ++root) {
        killed.folders[watched[root]] = standing(watched[root]);
        lastingState(roots[root], "", powerCut.folders[watched[root]]);
      }
      if (fs::exists(image)) killed.image = powerCut.image = readImage(image);
    }
    if (count <= cutAt) return true;
    errno = EIO;
    return false;
  }

  // Files are told apart by their inode while they exist; a new file that gets the inode of a
  // deleted one (still named where the deletion is not yet synced) is a file of its own.
  int idOf(ino_t inode) {
    auto known = ids.find(inode);
    if (known != ids.end()) return known->second;
    return ids[inode] = ++lastId;
  }
  int idOf(const fs::path& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? idOf(status.st_ino) : ++lastId;
  }
  std::map<std::string, int> namesIn(const fs::path& folder) {
    std::map<std::string, int> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      int id = names[entry.path().filename().string()] = idOf(entry.path());
      if (isFolder(entry)) folderIds.insert(id);
    }
    return names;
  }
  // What stands at the start has lasted: the folder's names, its files' bytes, its folders'.
  void takeAsSynced(const fs::path& folder) {
    struct stat status;
    if (lstat(folder.c_str(), &status) != 0) return;
    lasting[idOf(status.st_ino)] = namesIn(folder);
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (isFolder(entry)) {
        takeAsSynced(entry.path());
      } else if (entry.is_regular_file()) {
        synced[idOf(entry.path())] = readFile(entry.path());
      }
    }
  }
  // What a power cut leaves of the folder `id`, its paths after `prefix`.
  void lastingState(int id, const std::string& prefix, FolderState& left) {
    auto names = lasting.find(id);
    if (names == lasting.end()) return;  // made and never synced: nothing in it lasts
    for (const auto& [name, entry] : names->second) {
      if (folderIds.count(entry)) {
        left[prefix + name + "/"];
        lastingState(entry, prefix + name + "/", left);
      } else {
        auto bytes = synced.find(entry);
        left[prefix + name] = bytes == synced.end() ? std::string() : bytes->second;
      }
    }
  }

  std::vector<fs::path> watched;
  std::vector<int> roots;  // the ids of the watched folders
  fs::path image;
  size_t cutAt;
  size_t count = 0;
  std::map<ino_t, int> ids;
  std::set<int> folderIds;
  int lastId = 0;
  std::map<int, std::string> synced;                  // what each file's last sync saw
  std::map<int, std::map<std::string, int>> lasting;  // what each folder's last sync saw
};

// Puts the calls in place for as long as it lives.
struct CallsInPlace {
  explicit CallsInPlace(HostCalls& calls) { useHostCalls(&calls); }
  ~CallsInPlace() { useHostCalls(nullptr); }
  CallsInPlace(const CallsInPlace&) = delete;
  CallsInPlace& operator=(const CallsInPlace&) = delete;
};

// The run to cut: what is on the floppy and in the folder before it, and its keys.
struct CutCase {
  const char* name;
  std::vector<Original> onFloppy;
  std::vector<Original> inFolder;
  std::string keys;  // the keys from the start; F10 is written as \x01
  bool subfolders = false;  // started with /s, as every start over its folders is
};

// A run's folders: the source folder (C:), the configuration root, the catalogue's folder and
// the image.
struct CutFolders {
  TempDir source;
  TempDir root;
  TempDir data;
  TempDir images;
  fs::path image() const { return images.path() / "floppy.img"; }
  fs::path catalogue() const { return data.path() / "catalogue.csv"; }
};

// The program as at a start over the folders: drives, catalogue, its stale temporary files gone.
ScriptedFrontend& startProgram(const CutFolders& folders, bool subfolders) {
  ScriptedFrontend& scripted = resetProgram();
  options.includeSubfolders = subfolders;
  setDrive(2, makeHostDrive(folders.source.path(), folders.root.path()));
  FloppyImage floppy;
  floppy.path = folders.image().string();
  setDrive(0, std::make_unique<FatImageDrive>(floppy));
  useDiskIndex(DiskIndexPlace{folders.catalogue(), "catalogue.csv"});
  removeStaleIndexTemporaries(folders.catalogue());
  return scripted;
}

void typeKeys(ScriptedFrontend& scripted, const std::string& keys) {
  for (char key : keys) {
    if (key == '\x01') {
      scripted.extended(f10);
    } else {
      scripted.key(static_cast<uint8_t>(key));
    }
  }
}

// Runs the program over the folders; a run that asks for more keys than it was given is left
// there, as a cut run is.
void runAbandoning(ScriptedFrontend& scripted, const std::string& keys) {
  typeKeys(scripted, keys);
  try {
    runProgram();
  } catch (const ScriptExhausted&) {
  }
}

void replaceFolder(const fs::path& folder, const FolderState& state) {
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  std::vector<Original> written;
  for (const auto& [path, bytes] : state) {
    if (path.ends_with('/')) {
      fs::create_directories(folder / path);
    } else {
      written.push_back({path, bytes});
    }
  }
  writeFiles(folder, written);
}

// The catalogue's folder after a cut: the catalogue as before the update or after it, whole.
std::vector<std::string> catalogueFaults(const fs::path& file) {
  std::vector<std::string> faults;
  if (!fs::exists(file)) return faults;
  if (!parseDiskIndex(readFile(file))) faults.push_back("the catalogue does not parse");
  return faults;
}

void putBack(const CutFolders& folders, const LeftState& state) {
  for (const auto& [folder, files] : state.folders) replaceFolder(folder, files);
  writeImage(folders.image(), state.image);
}

// The promises the state in the folders breaks, after a line that says `where`; empty when it
// keeps them. Uncut, the run must also have put every file where it goes; cut, a next start
// over the state must remove what the cut left and nothing else.
std::vector<std::string> judge(const CutCase& run, const CutFolders& folders,
                               const std::string& where, bool uncut) {
  std::vector<Original> all = run.onFloppy;
  all.insert(all.end(), run.inFolder.begin(), run.inFolder.end());
  Seen seen = look(folders.image(), folders.source.path());
  std::vector<std::string> broken = brokenPromises(seen, all);
  for (const std::string& fault : catalogueFaults(folders.catalogue())) broken.push_back(fault);
  std::vector<std::string> left = strangers(seen.folder, all);
  if (uncut) {
    // The files end where the run puts them: on the floppy after a copy (the sources deleted),
    // in the folder after a move; and the disk has its rows in the catalogue.
    for (const std::string& name : left) broken.push_back("the run left " + name);
    for (const std::string& line : misplacedFiles(seen, run.onFloppy, run.inFolder)) {
      broken.push_back(line);
    }
    if (!fs::exists(folders.catalogue())) broken.push_back("no catalogue was written");
  } else {
    // The next start, its disk check and Escape at its first question.
    runAbandoning(startProgram(folders, run.subfolders), "\x01\r\x1B\x1B\x1B");
    FolderState after = folderFiles(folders.source.path());
    for (const std::string& name : strangers(after, all)) {
      broken.push_back("the next start left " + name + " of the cut run in the folder");
    }
    for (const std::string& line : filesTouched(seen.folder, after, all)) broken.push_back(line);
    for (const std::string& name : folderListing(folders.data.path())) {
      if (name.ends_with(".tmp")) broken.push_back("the next start left " + name);
    }
  }
  if (!broken.empty()) {
    std::string leftText;
    for (const std::string& name : left) leftText += " " + name;
    broken.insert(broken.begin(), where + "; left in the folder:" +
                                      (leftText.empty() ? " nothing else" : leftText));
  }
  return broken;
}

// Runs the case cut at host call `call` (never: not cut) and judges what the cut leaves, as a
// kill and as a power cut; `calls` tells how many host calls the run made.
std::vector<std::string> cutAt(const CutCase& run, const std::vector<uint8_t>& image, size_t call,
                               size_t* calls = nullptr) {
  CutFolders folders;
  writeImage(folders.image(), image);
  writeFiles(folders.source.path(), run.inFolder);
  CuttingHostCalls cutting({folders.source.path(), folders.data.path()}, folders.image(), call);
  {
    ScriptedFrontend& scripted = startProgram(folders, run.subfolders);
    CallsInPlace inPlace(cutting);
    runAbandoning(scripted, run.keys);
  }
  if (calls) *calls = cutting.made();
  if (call == never) return judge(run, folders, "not cut", true);
  std::string where = "cut at host call " + std::to_string(call + 1);
  if (!cutting.wasCut()) {
    return {where + ": the run made only " + std::to_string(cutting.made()) + " host calls"};
  }
  putBack(folders, cutting.killed);
  std::vector<std::string> broken =
      judge(run, folders, "killed at host call " + std::to_string(call + 1), false);
  putBack(folders, cutting.powerCut);
  for (const std::string& line :
       judge(run, folders, "power cut at host call " + std::to_string(call + 1), false)) {
    broken.push_back(line);
  }
  return broken;
}

// The whole run uncut, then a cut at each of its host calls; every broken promise fails.
void cutEverywhere(const CutCase& run, bool mformat) {
  REQUIRE_FAT_TOOLS();
  std::vector<uint8_t> image = imageHolding(run.onFloppy, mformat);
  size_t calls = 0;
  std::vector<std::string> uncut = cutAt(run, image, never, &calls);
  ASSERT_EQ(uncut, std::vector<std::string>{}) << run.name << ", not cut";
  ASSERT_GT(calls, 0u) << run.name << " made no host call";
  size_t failing = 0;
  for (size_t call = 0; call < calls; ++call) {
    std::vector<std::string> broken = cutAt(run, image, call);
    if (broken.empty()) continue;
    ++failing;
    std::string text;
    for (size_t line = 0; line < broken.size() && line < 8; ++line) text += broken[line] + "\n";
    ADD_FAILURE() << run.name << ": " << text;
  }
  std::cout << run.name << ": cut at each of " << calls << " host calls; " << failing
            << " broke a promise\n";
}

// A copy of 12 files, two with long names, onto a blank floppy, each source deleted once its
// copy is verified and the disk's catalogue rows written.
TEST(HostCut, ACopyOntoAFloppyKeepsEveryFileWhereverItIsCut) {
  cutEverywhere({"copy of 12 files", {}, makeOriginals("CP", "DAT", 12, 5000, 6),
                 "i\x01\rn\x1B"},
                false);
}

// A move of 8 files, a third with long names, into a folder with files of its own: the data to
// temporary files, each renamed into place, then the floppy emptied and the catalogue written.
TEST(HostCut, AMoveOffAFloppyKeepsEveryFileWhereverItIsCut) {
  cutEverywhere({"move of 8 files", makeOriginals("MV", "BIN", 8, 1000, 3),
                 {{"KEEP.TXT", distinctBytes(7, 700)}, {"ZZ.DAT", distinctBytes(9, 3)}},
                 "\x01\rm\x1B\x1B"},
                true);
}

// Ten files in three folders: three in the top folder, three in docs/, four in
// docs/gnome things/; one of the top folder's and one of gnome things' with a long name.
std::vector<Original> smallTree(const std::string& stem, uint32_t firstSeed) {
  std::vector<Original> files = makeOriginals(stem, "DAT", 10, firstSeed, 4);
  for (size_t n = 3; n < files.size(); ++n) {
    files[n].name = (n < 6 ? "docs/" : "docs/gnome things/") + files[n].name;
  }
  return files;
}

// A copy with /s of the tree onto a blank floppy: its folders made on the disk, each source
// deleted once its copy is verified and the disk's catalogue rows written; the folders stay.
TEST(HostCut, ACopyOfATreeKeepsEveryFileWhereverItIsCut) {
  cutEverywhere({"copy of a tree of 10 files", {}, smallTree("TC", 30), "i\x01\rn\x1B", true},
                false);
}

// A Move with /s of the tree into a folder with a file of its own and docs/ with one of its own:
// docs/ is found, docs/gnome things/ made, each file renamed into its folder, the floppy's files
// and folders removed in one pass.
TEST(HostCut, AMoveOfATreeKeepsEveryFileWhereverItIsCut) {
  cutEverywhere({"move of a tree of 10 files", smallTree("MT", 50),
                 {{"KEEP.TXT", distinctBytes(70, 700)}, {"docs/ZZ.DAT", distinctBytes(71, 3)}},
                 "\x01\rm\x1B\x1B", true},
                true);
}

}  // namespace
