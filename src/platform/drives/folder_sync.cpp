#include "platform/drives/folder_sync.h"

#include "platform/drives/host_calls.h"

bool syncFolder(const std::filesystem::path& folder) {
  return hostCalls().syncFolder(folder) == 0;
}
