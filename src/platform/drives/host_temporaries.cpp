/*
 * Builds and parses the names of hidden temporary files and removes those left behind. The owner's
 * process id travels in the name, so temporaryName and temporaryOwner must change together. Both
 * sweeps gather the names first and then pass them with an open folder descriptor to removeFiles,
 * one choosing by the caller's predicate, the other by whether the owner still runs.
 */
#include "platform/drives/host_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "platform/drives/folder_sync.h"
#include "platform/drives/host_calls.h"

namespace {

constexpr std::string_view prefix = ".diskcram-";
constexpr std::string_view suffix = ".tmp";

// Removes the regular files `stale` of the open folder `directory`, syncing it when any went.
void removeFiles(int directory, const std::vector<std::string>& stale) {
  bool removed = false;
  for (const std::string& name : stale) {
    struct stat status;
    if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode)) {
      continue;
    }
    // The unlink stands left of || so that it runs for every file; the other way round, the first
    // success would skip the rest.
    removed = hostCalls().unlink(directory, name.c_str(), 0) == 0 || removed;
  }
  if (removed) syncFolder(directory);
}

}  // namespace

bool processRuns(pid_t process) {
  return kill(process, 0) == 0 || errno != ESRCH;  // EPERM: it runs under another user
}

std::string temporaryName(pid_t owner, unsigned number) {
  return std::string(prefix) + std::to_string(owner) + "-" + std::to_string(number) +
         std::string(suffix);
}

std::optional<pid_t> temporaryOwner(std::string_view hostName) {
  if (!hostName.starts_with(prefix) || !hostName.ends_with(suffix)) return std::nullopt;
  // For ".diskcram-812-3.tmp" the middle is "812-3" and the owner 812.
  std::string_view middle = hostName.substr(prefix.size());
  middle.remove_suffix(suffix.size());
  size_t dash = middle.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == middle.size()) return std::nullopt;
  pid_t owner = 0;
  auto [end, error] = std::from_chars(middle.data(), middle.data() + dash, owner);
  // Parsing stops at the first non-digit, so "12x-3" is refused because end falls short of the
  // dash. Zero is refused too, since kill takes it as the caller's process group.
  if (error != std::errc() || end != middle.data() + dash || owner <= 0) return std::nullopt;
  for (char c : middle.substr(dash + 1)) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return owner;
}

void removeLeftovers(const std::filesystem::path& folder,
                     const std::function<bool(std::string_view)>& isLeftover) {
  // Names are copied out because a later readdir may overwrite the entry.
  std::vector<std::string> stale;
  if (DIR* entries = opendir(folder.c_str())) {
    while (dirent* entry = readdir(entries)) {
      if (isLeftover(entry->d_name)) stale.emplace_back(entry->d_name);
    }
    closedir(entries);
  }
  if (stale.empty()) return;
  int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  removeFiles(directory, stale);
  ::close(directory);
}

void removeStaleTemporaries(int folder, const std::vector<std::string>& names) {
  std::vector<std::string> stale;
  for (const std::string& name : names) {
    std::optional<pid_t> owner = temporaryOwner(name);
    // This process's own id needs its own test, as processRuns is true for it.
    if (owner && (*owner == getpid() || !processRuns(*owner))) stale.push_back(name);
  }
  removeFiles(folder, stale);
}
