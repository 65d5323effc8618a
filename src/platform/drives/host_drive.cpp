#include "platform/drives/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <map>
#include <system_error>

#include "platform/drives/folder_sync.h"
#include "platform/drives/host_attributes.h"
#include "platform/drives/host_calls.h"
#include "platform/drives/host_folders.h"
#include "platform/drives/host_names.h"
#include "platform/drives/host_temporaries.h"
#include "platform/cp437.h"
#include "platform/unicode.h"

namespace {

namespace fs = std::filesystem;

// Files of 2 GiB or more are never found: no floppy holds them, and the system keeps sizes as
// signed 32-bit numbers.
constexpr off_t largestFile = std::numeric_limits<int32_t>::max();

bool isDotName(std::string_view host) { return !host.empty() && host.front() == '.'; }

// A name a file moved in from a floppy may take: valid UTF-8 within the host's 255 bytes, and
// no dot file (hidden, and never one of the program's own temporaries).
bool isUserFileName(std::string_view host) {
  return !host.empty() && host.size() <= 255 && !isDotName(host) && utf16Of(host).has_value();
}

// An open host file. Files opened by open() only read; created files only write.
class HostFile final : public DriveFile {
 public:
  HostFile(int openFd, bool forWriting, fs::path folder)
      : fd(openFd), writable(forWriting), directory(std::move(folder)) {}
  ~HostFile() override {
    if (fd >= 0) ::close(fd);
  }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  int read(void* buffer, uint16_t count) override {
    if (fd < 0 || writable) return -1;
    size_t done = 0;
    while (done < count) {
      ssize_t moved = ::read(fd, static_cast<char*>(buffer) + done, count - done);
      if (moved < 0 && errno == EINTR) continue;
      if (moved < 0) return -1;
      if (moved == 0) break;
      done += static_cast<size_t>(moved);
    }
    return static_cast<int>(done);
  }

  int write(const void* buffer, uint16_t count) override {
    if (fd < 0 || !writable) return -1;  // a file opened for reading: access denied
    size_t done = 0;
    while (done < count) {
      ssize_t moved = hostCalls().write(fd, static_cast<const char*>(buffer) + done, count - done);
      if (moved < 0 && errno == EINTR) continue;
      if (moved < 0 && (errno == ENOSPC || errno == EDQUOT)) break;  // disk full: a short write
      if (moved < 0) {
        failed = true;
        return -1;
      }
      done += static_cast<size_t>(moved);
    }
    if (done < count) failed = true;
    return static_cast<int>(done);
  }

  int32_t length() override {
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || status.st_size > largestFile) return -1;
    return static_cast<int32_t>(status.st_size);
  }

  std::optional<DosDateTime> writeTime() override {
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) return std::nullopt;
    return dosDateTimeOf(status.st_mtime);
  }

  // Kept for the close: a write after it would move the modification time on again.
  bool setWriteTime(DosDateTime stamp) override {
    if (fd < 0 || !writable) return false;
    modified = stamp;
    return true;
  }

  // A written file is synced to stable storage, with its folder entry, before close reports
  // success: the caller may delete the only other copy of its data next.
  bool close() override {
    if (fd < 0) return false;
    bool stored = !failed;
    if (modified) {
      const timespec times[2] = {{0, UTIME_OMIT}, {timeOfDosDateTime(*modified), 0}};
      if (futimens(fd, times) != 0) stored = false;
    }
    if (writable && hostCalls().fsync(fd) != 0) stored = false;
    if (::close(fd) != 0) stored = false;
    fd = -1;
    if (writable && stored) stored = syncFolder(directory);
    return stored;
  }

 private:
  int fd;
  bool writable;
  bool failed = false;  // a write failed or stored fewer bytes than asked
  std::optional<DosDateTime> modified;  // the modification time to give it at close
  fs::path directory;
};

// A DOS name resolved in one of the drive's folders.
struct Resolved {
  bool inRoot = false;
  fs::path directory;
  std::string host;     // the existing entry it names, or the name to create
  bool exists = false;  // some entry of the folder (of any kind) answers to the name

  fs::path path() const { return directory / host; }
};

// The folder's entries, the temporary files of moves left out (no DOS name stands for them):
// those go to `temporaries`, where it is given.
std::vector<std::string> entriesOf(const fs::path& directory,
                                   std::vector<std::string>* temporaries = nullptr) {
  std::vector<std::string> names;
  DIR* folder = opendir(directory.c_str());
  if (!folder) return names;
  while (dirent* entry = readdir(folder)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!temporaryOwner(name)) {
      names.emplace_back(name);
    } else if (temporaries) {
      temporaries->emplace_back(name);
    }
  }
  closedir(folder);
  return names;
}

// The process's working folder is `directory` itself (the same file, not only the same name).
bool isWorkingFolder(const fs::path& directory) {
  struct stat working;
  struct stat folder;
  return stat(".", &working) == 0 && stat(directory.c_str(), &folder) == 0 &&
         working.st_dev == folder.st_dev && working.st_ino == folder.st_ino;
}

// The regular file at path, links followed, or nothing.
std::optional<struct stat> regularFile(const fs::path& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return status;
}

// Opens an existing regular file for reading without blocking on a FIFO or taking a terminal.
int openRegular(const fs::path& path) {
  if (!regularFile(path)) return -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class HostDrive final : public Drive {
 public:
  HostDrive(fs::path currentDirectory, fs::path rootDirectory, std::vector<std::string> images)
      : current(std::move(currentDirectory)),
        root(std::move(rootDirectory)),
        imageFolders(std::move(images)) {}

  std::optional<DiskFreeSpace> check() override {
    struct statvfs space;
    if (statvfs(current.c_str(), &space) != 0) return std::nullopt;
    unsigned long clusterBytes = space.f_frsize ? space.f_frsize : space.f_bsize;
    DiskFreeSpace geometry;
    geometry.mediaByte = 0xF8;
    if (clusterBytes >= 512 && clusterBytes % 512 == 0) {
      geometry.bytesPerSector = 512;
      geometry.sectorsPerCluster = clamp(clusterBytes / 512, 0xFFFE);  // FFFFh means invalid
    } else {
      geometry.bytesPerSector = clamp(clusterBytes ? clusterBytes : 512, 0xFFFF);
      geometry.sectorsPerCluster = 1;
    }
    geometry.freeClusters = clamp(space.f_bavail, 0xFFFF);
    geometry.totalClusters = clamp(space.f_blocks, 0xFFFF);
    return geometry;
  }

  std::vector<FindEntry> find(std::string_view pattern, uint8_t attributes) override {
    std::vector<FindEntry> found;
    std::optional<NameRequest> request = parseName(pattern, true);
    if (!request) return found;
    fs::path directory = folderOf(*request);
    std::string wanted = upperAscii(request->name);
    // In the folder the program runs in (C:'s own, as a rule) each file is looked up by its name
    // alone: one step of the path for each stat and attribute read, not all of them.
    bool here = isWorkingFolder(directory);
    for (const HostName& name : namesIn(directory)) {
      if (!dosNameMatches(wanted, name.dos)) continue;
      // Dot files are hidden: a search without hidden files passes them over unread.
      if (isDotName(name.host) && !(attributes & attrHidden)) continue;
      fs::path path = here ? fs::path(name.host) : directory / name.host;
      std::optional<struct stat> status = regularFile(path);
      if (!status || status->st_size > largestFile) continue;
      int fileAttributes = readHostAttributes(path.c_str(), *status, isDotName(name.host));
      // Hidden and system files are found only when the search asks for them.
      if (fileAttributes & ~attributes & (attrHidden | attrSystem)) continue;
      found.push_back({static_cast<uint8_t>(fileAttributes),
                       static_cast<uint32_t>(status->st_size), name.dos,
                       name.host == name.dos ? std::string() : name.host});
    }
    std::sort(found.begin(), found.end(),
              [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
    return found;
  }

  // The DOS names of the folder's entries alone: no stat, no attribute read.
  std::vector<FolderName> listNames(std::string_view pattern) override {
    std::vector<FolderName> listed;
    std::optional<NameRequest> request = parseName(pattern, true);
    if (!request) return listed;
    std::string wanted = upperAscii(request->name);
    for (const HostName& name : namesIn(folderOf(*request))) {
      if (!dosNameMatches(wanted, name.dos)) continue;
      listed.push_back({name.dos, name.host == name.dos ? std::string() : name.host});
    }
    return listed;
  }

  std::unique_ptr<DriveFile> open(std::string_view name) override {
    std::optional<Resolved> file = resolve(name);
    if (!file || !file->exists) return nullptr;
    int fd = openRegular(file->path());
    if (fd < 0) return nullptr;
    auto opened = std::make_unique<HostFile>(fd, false, file->directory);
    if (opened->length() < 0) return nullptr;  // 2 GiB or more
    return opened;
  }

  std::unique_ptr<DriveFile> create(std::string_view name) override {
    std::optional<Resolved> file = resolve(name, false);
    if (!file) return nullptr;
    if (file->inRoot) {
      std::error_code error;
      fs::create_directories(root, error);
      if (error) return nullptr;
    }
    bool truncate = file->exists;
    if (truncate) {
      // DOS create truncates an existing file, but never a read-only one, never anything that
      // is not a regular file, and never through a symbolic link.
      struct stat status;
      if (lstat(file->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
      if ((status.st_mode & S_IWUSR) == 0) return nullptr;
    }
    return openForWriting(file->directory, file->path(), truncate);
  }

  // Any file answering to the name, under an alias or in another case, refuses it.
  std::unique_ptr<DriveFile> createNewNamed(std::string& name, std::string_view) override {
    std::optional<Resolved> file = resolve(name);
    if (!file || file->exists) return nullptr;
    if (file->inRoot) {
      std::error_code error;
      fs::create_directories(root, error);
      if (error) return nullptr;
    }
    return openForWriting(file->directory, file->path(), false);
  }

  std::unique_ptr<DriveFile> createTemporary(std::string& name) override {
    if (!swept) entriesListed(current);
    for (unsigned number = 0; number < 1000; ++number) {
      std::string host = temporaryName(getpid(), number);
      std::unique_ptr<DriveFile> file = openForWriting(current, current / host, false);
      if (file) {
        name = host;
        return file;
      }
      if (errno != EEXIST) return nullptr;
    }
    return nullptr;
  }

  bool remove(std::string_view name) override {
    std::optional<Resolved> file = resolve(name);
    if (!file || !file->exists) return false;
    std::optional<struct stat> status = regularFile(file->path());
    if (!status || (status->st_mode & S_IWUSR) == 0) return false;  // read-only: access denied
    return hostCalls().unlink(file->path().c_str()) == 0;
  }

  // Both names in one folder. The new name is one a user's file may have (valid UTF-8 of at most
  // 255 bytes, no dot file), and no file answers to it, under an alias or in another case: a
  // rename never replaces a file.
  bool rename(std::string_view from, std::string_view to) override {
    std::optional<Resolved> source = resolve(from);
    std::optional<Resolved> target = resolve(to);
    if (!source || !source->exists || !target || target->exists ||
        target->directory != source->directory || !isUserFileName(target->host)) {
      return false;
    }
    struct stat status;
    if (lstat(source->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return renameWithoutReplacing(source->path(), target->path()) && syncFolder(source->directory);
  }

  int getAttributes(std::string_view name) override {
    std::optional<Resolved> file = resolve(name);
    if (!file || !file->exists) return -1;
    return readHostAttributes(file->path().c_str(), isDotName(file->host));
  }

  // Never through a symbolic link: the file it points to may lie outside the folder.
  bool setAttributes(std::string_view name, uint16_t attributes) override {
    std::optional<Resolved> file = resolve(name);
    if (!file || !file->exists) return false;
    struct stat status;
    if (lstat(file->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    int fd = openRegular(file->path());
    if (fd < 0) return false;
    bool set = writeHostAttributes(fd, isDotName(file->host), attributes);
    return (::close(fd) == 0) && set;
  }

  FolderCensus subfolderCensus() override {
    std::vector<FolderIdentity> leftOut;
    for (const std::string& folder : imageFolders) {
      if (std::optional<FolderIdentity> identity = folderIdentity(folder)) {
        leftOut.push_back(*identity);
      }
    }
    return censusOfSubfolders(current, leftOut);
  }

 private:
  // A new regular file (or an existing one truncated), open for writing, never through a link.
  static std::unique_ptr<DriveFile> openForWriting(const fs::path& directory, const fs::path& path,
                                                   bool truncate) {
    int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    flags |= truncate ? O_TRUNC : O_CREAT | O_EXCL;
    int fd = hostCalls().create(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      ::close(fd);
      errno = EINVAL;
      return nullptr;
    }
    return std::make_unique<HostFile>(fd, true, directory);
  }

  // Where the file system cannot refuse to replace in a rename, a hard link can: the file then
  // has both names for a moment, and losing the old one loses nothing.
  static bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (hostCalls().renameNoReplace(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    if (hostCalls().link(from.c_str(), to.c_str()) != 0) return false;
    hostCalls().unlink(from.c_str());
    return true;
  }

  static uint16_t clamp(unsigned long value, unsigned long largest) {
    return static_cast<uint16_t>(std::min(value, largest));
  }

  const fs::path& folderOf(const NameRequest& request) const {
    return request.inRoot ? root : current;
  }

  // The entry a name stands for: the host name itself; else the first in byte order of the
  // names answering to it in any case (every alphabet's), of them for an 8.3 name only those
  // never shown under an alias (so an 8.3 name opens the file shown under it); else, with
  // throughAlias, the entry whose DOS name it is. Only the last needs every DOS name of the
  // folder. A name with bytes that are not UTF-8 is a DOS name in code page 437: it stands for
  // the host name of those characters. DOS create (which truncates) takes its name without
  // aliases: the file an alias stands for may not be the one the caller had in mind. Create-new
  // and rename look through aliases, so that they refuse every name a file has.
  std::optional<Resolved> resolve(std::string_view name, bool throughAlias = true) const {
    std::optional<NameRequest> request = parseName(name, false);
    if (!request) return std::nullopt;
    std::string host = isUtf8(request->name) ? request->name : dosNameInUtf8(request->name);
    Resolved file{request->inRoot, folderOf(*request), host, true};
    struct stat status;
    if (lstat(file.path().c_str(), &status) == 0) return file;

    std::vector<std::string> entries = entriesListed(file.directory);
    const AliasBook& book = folders[file.directory].book;
    bool eightDotThree = shortNameOf(host).has_value();
    const std::string* byCase = nullptr;
    for (const std::string& entry : entries) {
      if (!sameNameIgnoringCase(entry, host) || (eightDotThree && book.aliasOf.count(entry))) {
        continue;
      }
      if (!byCase || entry < *byCase) byCase = &entry;
    }
    if (byCase) {
      file.host = *byCase;
      return file;
    }
    if (throughAlias && (request->name.find('~') != std::string::npos || !isAscii(request->name))) {
      std::string upper = upperAscii(request->name);
      for (const HostName& entry : namesOf(file.directory, std::move(entries))) {
        if (entry.dos == upper) {
          file.host = entry.host;
          return file;
        }
      }
    }
    file.exists = false;
    return file;
  }

  // A folder's DOS names as last worked out, with the aliases given in it so far.
  struct FolderNames {
    AliasBook book;
    std::vector<std::string> entries;  // the listing they were worked out from, in its order
    std::vector<HostName> names;
  };

  // The DOS names of the folder's entries `entries`, aliases as given before in this run. Only
  // this changes a folder's book, and names worked out again from the same entries with the
  // book they left are the same names: a listing equal to the last, entry for entry, keeps them.
  const std::vector<HostName>& namesOf(const fs::path& directory,
                                       std::vector<std::string> entries) const {
    FolderNames& folder = folders[directory];
    if (entries != folder.entries) {
      folder.names = dosNamesOf(entries, folder.book);
      folder.entries = std::move(entries);
    }
    return folder.names;
  }

  const std::vector<HostName>& namesIn(const fs::path& directory) const {
    return namesOf(directory, entriesListed(directory));
  }

  // The entries of one of the drive's folders (entriesOf). The first listing of the current
  // folder, which comes before any temporary file of this run, also removes the temporary files
  // that moves of processes no longer running left there: at start, one listing does both.
  std::vector<std::string> entriesListed(const fs::path& directory) const {
    if (swept || directory != current) return entriesOf(directory);
    std::vector<std::string> temporaries;
    std::vector<std::string> entries = entriesOf(directory, &temporaries);
    removeStaleTemporaries(directory, temporaries);
    swept = true;
    return entries;
  }

  fs::path current;
  fs::path root;
  std::vector<std::string> imageFolders;  // relative ones from the process's working folder
  mutable std::map<fs::path, FolderNames> folders;
  mutable bool swept = false;  // the current folder's stale temporary files are removed
};

}  // namespace

std::unique_ptr<Drive> makeHostDrive(std::filesystem::path currentDirectory,
                                     std::filesystem::path rootDirectory,
                                     std::vector<std::string> imageFolders) {
  return std::make_unique<HostDrive>(std::move(currentDirectory), std::move(rootDirectory),
                                     std::move(imageFolders));
}
