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
#include <utility>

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

// An open folder of the drive and the path it was reached by (the drive's folder and the host
// names on the way), which keys the folder's DOS names.
class OpenFolder {
 public:
  OpenFolder(int openFd, fs::path reachedBy) : fd(openFd), where(std::move(reachedBy)) {}
  ~OpenFolder() {
    if (fd >= 0) ::close(fd);
  }
  OpenFolder(OpenFolder&& other) noexcept
      : fd(std::exchange(other.fd, -1)), where(std::move(other.where)) {}
  OpenFolder& operator=(OpenFolder&& other) noexcept {
    std::swap(fd, other.fd);
    std::swap(where, other.where);
    return *this;
  }

  int descriptor() const { return fd; }
  const fs::path& path() const { return where; }

 private:
  int fd;
  fs::path where;
};

// An open host file. Files opened by open() only read; created files only write, and keep their
// folder open to sync it at the close.
class HostFile final : public DriveFile {
 public:
  HostFile(int openFd, bool forWriting, int folderFd = -1)
      : fd(openFd), writable(forWriting), folder(folderFd) {}
  ~HostFile() override {
    if (fd >= 0) ::close(fd);
    if (folder >= 0) ::close(folder);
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
    if (writable && stored) stored = syncFolder(folder);
    return stored;
  }

 private:
  int fd;
  bool writable;
  int folder;  // the folder of a written file
  bool failed = false;  // a write failed or stored fewer bytes than asked
  std::optional<DosDateTime> modified;  // the modification time to give it at close
};

// A DOS name resolved in one of the drive's folders.
struct Resolved {
  OpenFolder folder;
  std::string host;     // the existing entry it names, or the name to create
  bool exists = false;  // some entry of the folder (of any kind) answers to the name
};

// The folder's entries, the temporary files of moves left out (no DOS name stands for them):
// those go to `temporaries`, where it is given. Nothing when the folder cannot be read.
std::optional<std::vector<std::string>> entriesOf(int folder,
                                                  std::vector<std::string>* temporaries) {
  int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* listing = fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (errno = 0; dirent* entry = readdir(listing); errno = 0) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!temporaryOwner(name)) {
      names.emplace_back(name);
    } else if (temporaries) {
      temporaries->emplace_back(name);
    }
  }
  bool read = errno == 0;
  closedir(listing);
  if (!read) return std::nullopt;
  return names;
}

// The process's working folder is the open folder itself (the same file, not only the same
// name).
bool isWorkingFolder(int folder) {
  struct stat working;
  struct stat status;
  return stat(".", &working) == 0 && fstat(folder, &status) == 0 &&
         working.st_dev == status.st_dev && working.st_ino == status.st_ino;
}

// A path to the entry `host` of an open folder for the calls that take a path: the name alone
// in the process's working folder (one step), else through the folder's descriptor, so that no
// link on the way is followed.
std::string pathOfEntry(const OpenFolder& folder, const std::string& host, bool working) {
  return working ? host : "/proc/self/fd/" + std::to_string(folder.descriptor()) + "/" + host;
}

// The status of the entry `host` of an open folder, a link followed or not.
std::optional<struct stat> entryStatus(const OpenFolder& folder, const std::string& host,
                                       bool followLink) {
  struct stat status;
  if (fstatat(folder.descriptor(), host.c_str(), &status, followLink ? 0 : AT_SYMLINK_NOFOLLOW) !=
      0) {
    return std::nullopt;
  }
  return status;
}

// The regular file `host` of an open folder (links followed), or nothing.
std::optional<struct stat> regularFile(const OpenFolder& folder, const std::string& host) {
  std::optional<struct stat> status = entryStatus(folder, host, true);
  if (!status || !S_ISREG(status->st_mode)) return std::nullopt;
  return status;
}

// Opens an existing regular file for reading without blocking on a FIFO or taking a terminal;
// `noLink` refuses a link.
int openRegular(const OpenFolder& folder, const std::string& host, bool noLink) {
  if (!regularFile(folder, host)) return -1;
  int fd = ::openat(folder.descriptor(), host.c_str(),
                    O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (noLink ? O_NOFOLLOW : 0));
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A name a folder made from a floppy's may take: one plain name (no path, no trailing dot)
// that a user's file may have.
bool isUserFolderName(std::string_view host) {
  std::optional<NameRequest> request = parseName(host, false);
  return request && !request->inRoot && request->folders.empty() && request->name == host &&
         isUserFileName(host);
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
    unreadable = true;
    std::optional<NameRequest> request = parseName(pattern, true);
    std::optional<OpenFolder> folder = request ? openFolder(*request) : std::nullopt;
    std::optional<std::vector<std::string>> entries =
        folder ? entriesListed(*folder) : std::nullopt;
    if (!entries) return found;
    unreadable = false;
    std::string wanted = upperAscii(request->name);
    // In the folder the program runs in (C:'s own, as a rule) each file's attributes are read
    // by its name alone: one step of the path for each, not all of them.
    bool working = isWorkingFolder(folder->descriptor());
    std::optional<TreeRule> rule;  // worked out at the first folder met
    for (const HostName& name : namesOf(folder->path(), std::move(*entries))) {
      if (!dosNameMatches(wanted, name.dos)) continue;
      // Dot files are hidden: a search without hidden files passes them over unread.
      bool dotName = isDotName(name.host);
      if (dotName && !(attributes & attrHidden)) continue;
      std::optional<struct stat> status = entryStatus(*folder, name.host, true);
      if (!status) continue;
      std::string longName = name.host == name.dos ? std::string() : name.host;
      if (S_ISDIR(status->st_mode)) {
        if (!(attributes & attrDirectory)) continue;
        if (!rule) rule = treeRule(*folder);
        std::optional<struct stat> entry = entryStatus(*folder, name.host, false);
        if (!rule || !entry || !rule->enters(name.host, *entry)) continue;
        found.push_back({attrDirectory, 0, name.dos, std::move(longName)});
        continue;
      }
      if (!S_ISREG(status->st_mode) || status->st_size > largestFile) continue;
      int fileAttributes =
          readHostAttributes(pathOfEntry(*folder, name.host, working).c_str(), *status, dotName);
      // Hidden and system files are found only when the search asks for them.
      if (fileAttributes & ~attributes & (attrHidden | attrSystem)) continue;
      found.push_back({static_cast<uint8_t>(fileAttributes),
                       static_cast<uint32_t>(status->st_size), name.dos, std::move(longName)});
    }
    std::sort(found.begin(), found.end(),
              [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
    return found;
  }

  bool folderUnreadable() const override { return unreadable; }

  // The DOS names of the folder's entries alone: no stat, no attribute read.
  std::vector<FolderName> listNames(std::string_view pattern) override {
    std::vector<FolderName> listed;
    std::optional<NameRequest> request = parseName(pattern, true);
    std::optional<OpenFolder> folder = request ? openFolder(*request) : std::nullopt;
    if (!folder) return listed;
    std::string wanted = upperAscii(request->name);
    for (const HostName& name : namesIn(*folder)) {
      if (!dosNameMatches(wanted, name.dos)) continue;
      listed.push_back({name.dos, name.host == name.dos ? std::string() : name.host});
    }
    return listed;
  }

  std::unique_ptr<DriveFile> open(std::string_view name) override {
    std::optional<Resolved> file = resolve(name);
    if (!file || !file->exists) return nullptr;
    int fd = openRegular(file->folder, file->host, false);
    if (fd < 0) return nullptr;
    auto opened = std::make_unique<HostFile>(fd, false);
    if (opened->length() < 0) return nullptr;  // 2 GiB or more
    return opened;
  }

  std::unique_ptr<DriveFile> create(std::string_view name) override {
    std::optional<Resolved> file = resolve(name, false, true);
    if (!file) return nullptr;
    bool truncate = file->exists;
    if (truncate) {
      // DOS create truncates an existing file, but never a read-only one, never anything that
      // is not a regular file, and never through a symbolic link.
      std::optional<struct stat> status = entryStatus(file->folder, file->host, false);
      if (!status || !S_ISREG(status->st_mode)) return nullptr;
      if ((status->st_mode & S_IWUSR) == 0) return nullptr;
    }
    return openForWriting(file->folder, file->host, truncate);
  }

  // Any file answering to the name, under an alias or in another case, refuses it.
  std::unique_ptr<DriveFile> createNewNamed(std::string& name, std::string_view) override {
    std::optional<Resolved> file = resolve(name, true, true);
    if (!file || file->exists) return nullptr;
    return openForWriting(file->folder, file->host, false);
  }

  std::unique_ptr<DriveFile> createTemporary(std::string& name) override {
    std::optional<NameRequest> request = parseName(name, false, true);
    if (!request || !request->name.empty()) return nullptr;
    std::optional<OpenFolder> folder = openFolder(*request);
    if (!folder) return nullptr;
    if (!folders[folder->path()].swept) entriesListed(*folder);
    for (unsigned number = 0; number < 1000; ++number) {
      std::string host = temporaryName(getpid(), number);
      std::unique_ptr<DriveFile> file = openForWriting(*folder, host, false);
      if (file) {
        name += host;
        return file;
      }
      if (errno != EEXIST) return nullptr;
    }
    return nullptr;
  }

  // The folder is made under the long name where there is one, else under the short name as
  // given; `name` receives the DOS name it shows under.
  bool makeFolder(std::string& name, std::string_view longName) override {
    std::optional<NameRequest> request = parseName(name, false);
    std::optional<OpenFolder> folder = request ? openFolder(*request) : std::nullopt;
    if (!folder) return false;
    std::string host(longName);
    if (host.empty()) host = isUtf8(request->name) ? request->name : dosNameInUtf8(request->name);
    if (!isUserFolderName(host) || lookUp(*folder, request->name, true).exists ||
        lookUp(*folder, host, true).exists) {
      return false;
    }
    if (hostCalls().makeFolder(folder->descriptor(), host.c_str(), 0777) != 0 ||
        !syncFolder(folder->descriptor())) {
      return false;
    }
    for (const HostName& entry : namesIn(*folder)) {
      if (entry.host == host) {
        name = name.substr(0, name.rfind('\\') + 1) + entry.dos;
        return true;
      }
    }
    return false;  // gone again at once
  }

  // Only a folder a search of the tree enters, and only when nothing is in it.
  bool removeFolder(std::string_view name) override {
    std::optional<Resolved> entry = resolve(name);
    if (!entry || !entry->exists) return false;
    std::optional<struct stat> status = entryStatus(entry->folder, entry->host, false);
    std::optional<TreeRule> rule = treeRule(entry->folder);
    if (!status || !rule || !rule->enters(entry->host, *status)) return false;
    int folder = entry->folder.descriptor();
    return hostCalls().unlink(folder, entry->host.c_str(), AT_REMOVEDIR) == 0 && syncFolder(folder);
  }

  bool remove(std::string_view name) override {
    std::optional<Resolved> file = resolve(name);
    if (!file || !file->exists) return false;
    std::optional<struct stat> status = regularFile(file->folder, file->host);
    if (!status || (status->st_mode & S_IWUSR) == 0) return false;  // read-only: access denied
    return hostCalls().unlink(file->folder.descriptor(), file->host.c_str(), 0) == 0;
  }

  // Both names in one folder. The new name is one a user's file may have (valid UTF-8 of at most
  // 255 bytes, no dot file), and no file answers to it, under an alias or in another case: a
  // rename never replaces a file.
  bool rename(std::string_view from, std::string_view to) override {
    std::optional<Resolved> source = resolve(from);
    std::optional<Resolved> target = resolve(to);
    if (!source || !source->exists || !target || target->exists ||
        target->folder.path() != source->folder.path() || !isUserFileName(target->host)) {
      return false;
    }
    std::optional<struct stat> status = entryStatus(source->folder, source->host, false);
    if (!status || !S_ISREG(status->st_mode)) return false;
    int folder = source->folder.descriptor();
    return renameWithoutReplacing(folder, source->host, target->host) && syncFolder(folder);
  }

  int getAttributes(std::string_view name) override {
    std::optional<Resolved> file = resolve(name);
    if (!file || !file->exists) return -1;
    std::optional<struct stat> status = regularFile(file->folder, file->host);
    if (!status) return -1;
    bool working = isWorkingFolder(file->folder.descriptor());
    return readHostAttributes(pathOfEntry(file->folder, file->host, working).c_str(), *status,
                              isDotName(file->host));
  }

  // Never through a symbolic link: the file it points to may lie outside the folder.
  bool setAttributes(std::string_view name, uint16_t attributes) override {
    std::optional<Resolved> file = resolve(name);
    if (!file || !file->exists) return false;
    int fd = openRegular(file->folder, file->host, true);
    if (fd < 0) return false;
    bool set = writeHostAttributes(fd, isDotName(file->host), attributes);
    return (::close(fd) == 0) && set;
  }

  FolderCensus subfolderCensus() override { return censusOfSubfolders(current, leftOut()); }

 private:
  // A new regular file (or an existing one truncated), open for writing, never through a link.
  static std::unique_ptr<DriveFile> openForWriting(const OpenFolder& folder,
                                                   const std::string& host, bool truncate) {
    int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    flags |= truncate ? O_TRUNC : O_CREAT | O_EXCL;
    int fd = hostCalls().create(folder.descriptor(), host.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat status;
    int kept = -1;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        (kept = fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0)) < 0) {
      ::close(fd);
      errno = EINVAL;
      return nullptr;
    }
    return std::make_unique<HostFile>(fd, true, kept);
  }

  // Where the file system cannot refuse to replace in a rename, a hard link can: the file then
  // has both names for a moment, and losing the old one loses nothing.
  static bool renameWithoutReplacing(int folder, const std::string& from, const std::string& to) {
    if (hostCalls().renameNoReplace(folder, from.c_str(), to.c_str()) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    if (hostCalls().link(folder, from.c_str(), to.c_str()) != 0) return false;
    hostCalls().unlink(folder, from.c_str(), 0);
    return true;
  }

  static uint16_t clamp(unsigned long value, unsigned long largest) {
    return static_cast<uint16_t>(std::min(value, largest));
  }

  // The folders of the floppies' images that exist now.
  std::vector<FolderIdentity> leftOut() const {
    std::vector<FolderIdentity> identities;
    for (const std::string& folder : imageFolders) {
      if (std::optional<FolderIdentity> identity = folderIdentity(folder)) {
        identities.push_back(*identity);
      }
    }
    return identities;
  }

  // The rule of the tree an open folder is in (that of the current folder or of the root): its
  // device is the tree's.
  std::optional<TreeRule> treeRule(const OpenFolder& folder) const {
    struct stat status;
    if (fstat(folder.descriptor(), &status) != 0) return std::nullopt;
    return TreeRule{status.st_dev, leftOut()};
  }

  // The folder a request's name is in: the current folder or the root (created with its parents
  // where `makeRoot` asks and the name is in it), then each folder on the way, entered only as a
  // search of the tree enters it and opened without following a link.
  std::optional<OpenFolder> openFolder(const NameRequest& request, bool makeRoot = false) const {
    const fs::path& start = request.inRoot ? root : current;
    int fd = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && makeRoot && request.inRoot && request.folders.empty()) {
      std::error_code error;
      fs::create_directories(root, error);
      if (!error) fd = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return std::nullopt;
    OpenFolder folder(fd, start);
    std::optional<TreeRule> rule;
    for (const std::string& part : request.folders) {
      if (!rule && !(rule = treeRule(folder))) return std::nullopt;
      Entry entry = lookUp(folder, part, true);
      std::optional<struct stat> status = entryStatus(folder, entry.host, false);
      if (!entry.exists || !status || !rule->enters(entry.host, *status)) return std::nullopt;
      int inner = ::openat(folder.descriptor(), entry.host.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) return std::nullopt;
      folder = OpenFolder(inner, folder.path() / entry.host);
      struct stat opened;
      if (fstat(inner, &opened) != 0 || opened.st_dev != status->st_dev ||
          opened.st_ino != status->st_ino) {
        return std::nullopt;  // another folder took its place meanwhile
      }
    }
    return folder;
  }

  // An entry a name stands for in an open folder.
  struct Entry {
    std::string host;     // the existing entry it names, or the name to create
    bool exists = false;  // some entry of the folder (of any kind) answers to the name
  };

  // The entry a name stands for: the host name itself; else the first in byte order of the
  // names answering to it in any case (every alphabet's), of them for an 8.3 name only those
  // never shown under an alias (so an 8.3 name opens the file shown under it); else, with
  // throughAlias, the entry whose DOS name it is. Only the last needs every DOS name of the
  // folder. A name with bytes that are not UTF-8 is a DOS name in code page 437: it stands for
  // the host name of those characters.
  Entry lookUp(const OpenFolder& folder, std::string_view name, bool throughAlias) const {
    Entry file{isUtf8(name) ? std::string(name) : dosNameInUtf8(name), true};
    if (entryStatus(folder, file.host, false)) return file;

    std::vector<std::string> entries = entriesListed(folder).value_or(std::vector<std::string>{});
    const AliasBook& book = folders[folder.path()].book;
    bool eightDotThree = shortNameOf(file.host).has_value();
    const std::string* byCase = nullptr;
    for (const std::string& entry : entries) {
      if (!sameNameIgnoringCase(entry, file.host) ||
          (eightDotThree && book.aliasOf.count(entry))) {
        continue;
      }
      if (!byCase || entry < *byCase) byCase = &entry;
    }
    if (byCase) {
      file.host = *byCase;
      return file;
    }
    if (throughAlias && (name.find('~') != std::string_view::npos || !isAscii(name))) {
      std::string upper = upperAscii(name);
      for (const HostName& entry : namesOf(folder.path(), std::move(entries))) {
        if (entry.dos == upper) {
          file.host = entry.host;
          return file;
        }
      }
    }
    file.exists = false;
    return file;
  }

  // The entry a DOS path names, in the folder it opens. DOS create (which truncates) takes its
  // name without aliases: the file an alias stands for may not be the one the caller had in
  // mind. Create-new and rename look through aliases, so that they refuse every name a file
  // has. `makeRoot` as for openFolder.
  std::optional<Resolved> resolve(std::string_view name, bool throughAlias = true,
                                  bool makeRoot = false) const {
    std::optional<NameRequest> request = parseName(name, false);
    std::optional<OpenFolder> folder = request ? openFolder(*request, makeRoot) : std::nullopt;
    if (!folder) return std::nullopt;
    Entry entry = lookUp(*folder, request->name, throughAlias);
    return Resolved{std::move(*folder), std::move(entry.host), entry.exists};
  }

  // A folder's DOS names as last worked out, with the aliases given in it so far.
  struct FolderNames {
    AliasBook book;
    std::vector<std::string> entries;  // the listing they were worked out from, in its order
    std::vector<HostName> names;
    bool swept = false;  // its stale temporary files are removed
  };

  // The DOS names of the folder's entries `entries`, aliases as given before in this run. Only
  // this changes a folder's book, and names worked out again from the same entries with the
  // book they left are the same names: a listing equal to the last, entry for entry, keeps them.
  const std::vector<HostName>& namesOf(const fs::path& folderPath,
                                       std::vector<std::string> entries) const {
    FolderNames& folder = folders[folderPath];
    if (entries != folder.entries) {
      folder.names = dosNamesOf(entries, folder.book);
      folder.entries = std::move(entries);
    }
    return folder.names;
  }

  const std::vector<HostName>& namesIn(const OpenFolder& folder) const {
    return namesOf(folder.path(), entriesListed(folder).value_or(std::vector<std::string>{}));
  }

  // The entries of one of the drive's folders (entriesOf). A folder's first listing in the run,
  // which comes before any temporary file of this run in it, also removes the temporary files
  // that moves of processes no longer running left there: at start, one listing does both.
  std::optional<std::vector<std::string>> entriesListed(const OpenFolder& folder) const {
    FolderNames& known = folders[folder.path()];
    if (known.swept) return entriesOf(folder.descriptor(), nullptr);
    std::vector<std::string> temporaries;
    std::optional<std::vector<std::string>> entries = entriesOf(folder.descriptor(), &temporaries);
    if (!entries) return entries;
    removeStaleTemporaries(folder.descriptor(), temporaries);
    known.swept = true;
    return entries;
  }

  fs::path current;
  fs::path root;
  std::vector<std::string> imageFolders;  // relative ones from the process's working folder
  mutable std::map<fs::path, FolderNames> folders;
  bool unreadable = false;  // the last find could not read its folder
};

}  // namespace

std::unique_ptr<Drive> makeHostDrive(std::filesystem::path currentDirectory,
                                     std::filesystem::path rootDirectory,
                                     std::vector<std::string> imageFolders) {
  return std::make_unique<HostDrive>(std::move(currentDirectory), std::move(rootDirectory),
                                     std::move(imageFolders));
}
