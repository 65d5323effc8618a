#pragma once
// The calls through which the host drive, the catalogue and the tidying of temporary files
// change the host's folders: creating and writing files, syncing them and their folders,
// making and removing folders, renaming, linking and unlinking. Names are taken relative to an
// open folder (AT_FDCWD: the process's working folder), as the *at system calls take them. The
// real system calls unless another set is put in their place, as the tests do to record the
// calls and cut a run short at any of them. Each gives what the system call gives (-1 and errno
// on failure).

#include <fcntl.h>
#include <sys/types.h>

class HostCalls {
 public:
  virtual ~HostCalls() = default;
  // openat() of a file to write: created, or an existing one truncated.
  virtual int create(int folder, const char* name, int flags, mode_t mode) = 0;
  virtual ssize_t write(int fd, const void* buffer, size_t count) = 0;
  virtual int fsync(int fd) = 0;
  // An open folder synced, so that what was created, renamed or deleted in it stays so.
  virtual int syncFolder(int folder) = 0;
  virtual int rename(const char* from, const char* to) = 0;  // replaces the target
  // Both names in one folder.
  virtual int renameNoReplace(int folder, const char* from, const char* to) = 0;
  virtual int link(int folder, const char* from, const char* to) = 0;
  // unlinkat(): a file, or with AT_REMOVEDIR an empty folder.
  virtual int unlink(int folder, const char* name, int flags) = 0;
  virtual int makeFolder(int folder, const char* name, mode_t mode) = 0;
};

// The calls in use: the real ones, or those last given to useHostCalls.
HostCalls& hostCalls();
HostCalls& systemHostCalls();  // the real ones
// Puts `calls` in place of the real ones (nothing: the real ones again).
void useHostCalls(HostCalls* calls);
