#pragma once
// The calls through which the host drive, the catalogue and the tidying of temporary files
// change the host's folders: creating and writing files, syncing them and their folders,
// renaming, linking and unlinking. The real system calls unless another set is put in their
// place, as the tests do to record the calls and cut a run short at any of them. Each gives
// what the system call gives (-1 and errno on failure).

#include <fcntl.h>
#include <sys/types.h>

#include <filesystem>

class HostCalls {
 public:
  virtual ~HostCalls() = default;
  // open() of a file to write: created, or an existing one truncated.
  virtual int create(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t write(int fd, const void* buffer, size_t count) = 0;
  virtual int fsync(int fd) = 0;
  // The folder opened and synced, so that what was created, renamed or deleted in it stays so.
  virtual int syncFolder(const std::filesystem::path& folder) = 0;
  virtual int rename(const char* from, const char* to) = 0;  // replaces the target
  virtual int renameNoReplace(const char* from, const char* to) = 0;
  virtual int link(const char* from, const char* to) = 0;
  virtual int unlink(const char* path) = 0;
  virtual int unlinkAt(int folder, const char* name) = 0;
};

// The calls in use: the real ones, or those last given to useHostCalls.
HostCalls& hostCalls();
HostCalls& systemHostCalls();  // the real ones
// Puts `calls` in place of the real ones (nothing: the real ones again).
void useHostCalls(HostCalls* calls);
