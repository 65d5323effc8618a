#include "platform/drives/image_claims.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <system_error>

#include "platform/drives/host_temporaries.h"
#include "platform/drives/image_path.h"

namespace {

constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::string_view claimSuffix = ".claim";

// What the name of a hidden file beside an image says.
struct BesideImage {
  std::string image;  // the image's file name
  pid_t owner = 0;
  bool claim = false;
};

std::optional<pid_t> processNumber(std::string_view digits) {
  pid_t owner = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), owner);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      owner <= 0) {
    return std::nullopt;
  }
  return owner;
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// ".<image>.<pid>-<n>.tmp" or ".<image>.<pid>.claim"; nothing for any other name.
std::optional<BesideImage> besideImage(std::string_view name) {
  if (!name.starts_with('.')) return std::nullopt;
  name.remove_prefix(1);
  BesideImage file;
  file.claim = name.ends_with(claimSuffix);
  if (!file.claim && !name.ends_with(temporarySuffix)) return std::nullopt;
  name.remove_suffix(file.claim ? claimSuffix.size() : temporarySuffix.size());
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view owner = name.substr(dot + 1);
  if (!file.claim) {
    size_t dash = owner.find('-');
    if (dash == std::string_view::npos || !allDigits(owner.substr(dash + 1))) return std::nullopt;
    owner = owner.substr(0, dash);
  }
  std::optional<pid_t> process = processNumber(owner);
  if (!process) return std::nullopt;
  file.owner = *process;
  file.image = std::string(name.substr(0, dot));
  return file;
}

// Another running process's: a claim of this process counts as one unless it is this drive's
// own, a temporary of it never (a blank image is made whole within one call).
bool heldByAnother(const BesideImage& file, bool ownClaim) {
  if (file.owner == getpid()) return file.claim && !ownClaim;
  return processRuns(file.owner);
}

// The claims beside images of `folder` that `isImage` accepts, of running processes other
// than `ownClaim`; with `tidy`, the files there of processes that no longer run are removed.
std::set<std::string> claimsIn(const std::filesystem::path& folder,
                               const std::function<bool(std::string_view)>& isImage,
                               const std::string& ownClaim, bool tidy) {
  std::set<std::string> claimed;
  removeLeftovers(folder, [&](std::string_view name) {
    std::optional<BesideImage> file = besideImage(name);
    if (!file || !isImage(file->image)) return false;
    bool own = !ownClaim.empty() && (folder / name).string() == ownClaim;
    if (heldByAnother(*file, own)) {
      if (file->claim) claimed.insert(file->image);
      return false;
    }
    return tidy && !own;
  });
  return claimed;
}

// An exclusive flock on a folder while it lives, so that the claims of one image are looked at
// and made by one process at a time. Where the file system has no such locks, nothing is held.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd < 0) return;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd >= 0) ::close(fd);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd;
};

}  // namespace

std::string blankTemporaryPath(const std::string& imagePath, pid_t owner, unsigned number) {
  std::string name = std::filesystem::path(imagePath).filename().string();
  return (imageFolder(imagePath) / ("." + name + "." + std::to_string(owner) + "-" +
                                    std::to_string(number) + std::string(temporarySuffix)))
      .string();
}

std::string claimPath(const std::string& imagePath, pid_t owner) {
  std::string name = std::filesystem::path(imagePath).filename().string();
  return (imageFolder(imagePath) /
          ("." + name + "." + std::to_string(owner) + std::string(claimSuffix)))
      .string();
}

std::set<std::string> tidyImageFolder(const std::filesystem::path& folder,
                                      const std::function<bool(std::string_view)>& isImage,
                                      const std::string& ownClaim) {
  return claimsIn(folder, isImage, ownClaim, true);
}

ClaimResult claimBlankImage(const std::string& imagePath, bool createFolder, std::string& claim) {
  std::filesystem::path folder = imageFolder(imagePath);
  std::error_code error;
  if (createFolder) std::filesystem::create_directories(folder, error);
  std::string name = std::filesystem::path(imagePath).filename().string();
  FolderLock lock(folder);
  auto thisImage = [&](std::string_view image) { return image == name; };
  if (!claimsIn(folder, thisImage, "", false).empty()) return ClaimResult::another;
  if (!imageMissing(imagePath)) return ClaimResult::present;
  std::string path = claimPath(imagePath, getpid());
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ClaimResult::failed;
  std::string owner = std::to_string(getpid()) + "\n";
  bool written = ::write(fd, owner.data(), owner.size()) == static_cast<ssize_t>(owner.size());
  if (::close(fd) != 0 || !written) {
    unlink(path.c_str());
    return ClaimResult::failed;
  }
  claim = path;
  return ClaimResult::made;
}

void releaseClaim(const std::string& claim) {
  if (!claim.empty()) unlink(claim.c_str());
}
