/*
 * A folder given by path is opened, synced through the descriptor overload and closed, even when
 * the sync fails.
 */
#include "platform/drives/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/drives/host_calls.h"

bool syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = syncFolder(fd);
  return ::close(fd) == 0 && synced;
}

bool syncFolder(int folder) { return hostCalls().syncFolder(folder) == 0; }
