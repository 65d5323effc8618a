/*
 * Syncs a folder through a short-lived read-only descriptor of its own.
 */
#include "platform/drives/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0 || errno == EINVAL;
  // Closing comes first in the test, so a failed sync leaks no descriptor.
  return ::close(fd) == 0 && synced;
}
