/*
 * Passes each call straight to the kernel through one stateless object, and keeps a pointer to the
 * set in use, which hostCalls() reads afresh, so a swap counts from the next fetch.
 */
#include "platform/drives/host_calls.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

class SystemCalls final : public HostCalls {
 public:
  int create(int folder, const char* name, int flags, mode_t mode) override {
    return ::openat(folder, name, flags, mode);
  }
  ssize_t write(int fd, const void* buffer, size_t count) override {
    return ::write(fd, buffer, count);
  }
  int fsync(int fd) override { return ::fsync(fd); }
  // A file system that cannot sync folders at all (EINVAL) is no failure.
  int syncFolder(int folder) override {
    if (::fsync(folder) == 0 || errno == EINVAL) return 0;
    return -1;
  }
  int rename(const char* from, const char* to) override { return ::rename(from, to); }
  int renameNoReplace(int folder, const char* from, const char* to) override {
    // An existing target fails with EEXIST; EINVAL, from a file system without the flag, sends the
    // host drive to link() and unlink() instead.
    return renameat2(folder, from, folder, to, RENAME_NOREPLACE);
  }
  int link(int folder, const char* from, const char* to) override {
    return ::linkat(folder, from, folder, to, 0);
  }
  int unlink(int folder, const char* name, int flags) override {
    return ::unlinkat(folder, name, flags);
  }
  int makeFolder(int folder, const char* name, mode_t mode) override {
    // The umask still cuts the mode: 0777 under umask 022 makes 0755.
    return ::mkdirat(folder, name, mode);
  }
};

SystemCalls systemCalls;
// Not owned: a set put here must outlive its use.
HostCalls* inUse = &systemCalls;

}  // namespace

HostCalls& hostCalls() { return *inUse; }

HostCalls& systemHostCalls() { return systemCalls; }

void useHostCalls(HostCalls* calls) { inUse = calls ? calls : &systemCalls; }
