#include "platform/drives/host_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace {

struct Walk {
  TreeRule rule;
  FolderCensus census;
};

// The sub-folders of `path` that the walk enters, the files directly in it counted into the
// census when `countFiles`. Only one folder is open at a time, however wide the tree.
std::vector<std::filesystem::path> readFolder(Walk& walk, const std::filesystem::path& path,
                                              bool countFiles) {
  std::vector<std::filesystem::path> entered;
  // The start folder may be named through a link; a folder beneath was found as no link.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (countFiles ? O_NOFOLLOW : 0));
  if (fd < 0) return entered;
  DIR* folder = fdopendir(fd);
  if (!folder) {
    ::close(fd);
    return entered;
  }
  while (dirent* entry = readdir(folder)) {
    std::string_view name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;  // ".", "..", and hidden names
    // In the start folder only folders count: what the listing already tells is no folder (a
    // file, a link) needs no stat there.
    if (!countFiles && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    struct stat status;
    if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(status.st_mode)) {
      // A link counts only as the regular file it names; a link to a folder is not entered.
      if (!countFiles || fstatat(dirfd(folder), entry->d_name, &status, 0) != 0 ||
          !S_ISREG(status.st_mode)) {
        continue;
      }
    }
    if (S_ISREG(status.st_mode)) {
      walk.census.files += countFiles && status.st_size > 0 &&
                           status.st_size <= std::numeric_limits<int32_t>::max();
      continue;
    }
    if (!walk.rule.enters(name, status)) continue;
    entered.push_back(path / entry->d_name);
  }
  closedir(folder);
  return entered;
}

}  // namespace

bool TreeRule::enters(std::string_view name, const struct stat& status) const {
  return !name.empty() && name.front() != '.' && S_ISDIR(status.st_mode) &&
         status.st_dev == device &&
         std::find(leftOut.begin(), leftOut.end(), FolderIdentity{status.st_dev, status.st_ino}) ==
             leftOut.end();
}

FolderCensus censusOfSubfolders(const std::filesystem::path& folder,
                                const std::vector<FolderIdentity>& leftOut) {
  struct stat status;
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
  Walk walk{{status.st_dev, leftOut}, {}};
  std::vector<std::filesystem::path> pending = readFolder(walk, folder, false);
  walk.census.folders = static_cast<uint32_t>(pending.size());
  while (!pending.empty()) {
    std::filesystem::path next = std::move(pending.back());
    pending.pop_back();
    std::vector<std::filesystem::path> more = readFolder(walk, next, true);
    pending.insert(pending.end(), more.begin(), more.end());
  }
  return walk.census;
}

std::optional<FolderIdentity> folderIdentity(const std::filesystem::path& folder) {
  struct stat status;
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return FolderIdentity{status.st_dev, status.st_ino};
}
