/*
 * Builds a formatted floppy image in memory, writes it to a temporary file and gives that file its
 * final name once the data is synced. The caller receives the very descriptor the temporary file
 * was opened with, so the lock taken on it before the first write still holds under the final
 * name. A format that is not known, or a folder that is not there, ends the work before anything
 * is opened.
 */
#include "platform/drives/blank_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/drives/folder_sync.h"
#include "platform/drives/image_claims.h"
#include "platform/drives/image_medium.h"
#include "platform/drives/image_path.h"
#include "platform/fat/format.h"

namespace {

// A write may take only part of the data, so the loop goes on from where it stopped; a write of 0
// bytes counts as failure, or the loop could spin forever.
bool writeAll(int fd, const uint8_t* data, size_t count) {
  while (count) {
    ssize_t put = ::write(fd, data, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

bool blankImageFolderReady(const std::string& path, bool createFolder) {
  std::error_code error;
  return createFolder || std::filesystem::is_directory(imageFolder(path), error);
}

int createBlankImage(const std::string& path, bool createFolder, uint32_t kilobytes) {
  std::optional<FloppyFormat> format = floppyFormat(kilobytes);
  if (!format) return -1;
  namespace fs = std::filesystem;
  fs::path folder = imageFolder(path);
  std::error_code error;
  if (createFolder) fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder, error)) return -1;

  // Written in full under a temporary name, then put in place without replacing anything, so
  // that no half-written image can ever stand at the path. Created 0666 less the umask, as any
  // other file of the user.
  static unsigned made = 0;
  std::string temporary;
  int fd = -1;
  // O_EXCL refuses a name that exists, and the counter then gives the next attempt another one; an
  // error other than EEXIST would not be cured by a new name and ends at once.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = blankTemporaryPath(path, getpid(), made++);
    do {
      fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  // The process id fills the upper half, so two programs formatting in the same second get
  // different serial numbers unless the low 16 bits of their ids agree.
  uint32_t serial =
      static_cast<uint32_t>(std::time(nullptr)) ^ (static_cast<uint32_t>(getpid()) << 16);
  std::vector<uint8_t> blank = blankFloppyImage(*format, serial);
  bool written = lockImage(fd, true) && writeAll(fd, blank.data(), blank.size()) && fsync(fd) == 0;
  bool renamed = written && renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(),
                                       RENAME_NOREPLACE) == 0;
  bool placed = renamed;
  // errno is still that of renameat2 here. link also fails when the path exists, so this way
  // replaces nothing either.
  if (written && !renamed && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
    placed = link(temporary.c_str(), path.c_str()) == 0;  // where renaming cannot refuse
  }
  // After link the file has two names and the temporary one goes; after a rename that name is
  // already gone.
  if (!renamed) unlink(temporary.c_str());
  if (!placed || !syncFolder(folder)) {
    ::close(fd);
    return -1;
  }
  return fd;
}
