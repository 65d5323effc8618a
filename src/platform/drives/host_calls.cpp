#include "platform/drives/host_calls.h"

#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace {

class SystemCalls final : public HostCalls {
 public:
  int create(const char* path, int flags, mode_t mode) override {
    return ::open(path, flags, mode);
  }
  ssize_t write(int fd, const void* buffer, size_t count) override {
    return ::write(fd, buffer, count);
  }
  int fsync(int fd) override { return ::fsync(fd); }
  // A file system that cannot sync folders at all (EINVAL) is no failure.
  int syncFolder(const std::filesystem::path& folder) override {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    int error = synced ? 0 : errno;
    if (::close(fd) != 0) return -1;
    errno = error;
    return synced ? 0 : -1;
  }
  int rename(const char* from, const char* to) override { return ::rename(from, to); }
  int renameNoReplace(const char* from, const char* to) override {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  }
  int link(const char* from, const char* to) override { return ::link(from, to); }
  int unlink(const char* path) override { return ::unlink(path); }
  int unlinkAt(int folder, const char* name) override { return ::unlinkat(folder, name, 0); }
};

SystemCalls systemCalls;
HostCalls* inUse = &systemCalls;

}  // namespace

HostCalls& hostCalls() { return *inUse; }

HostCalls& systemHostCalls() { return systemCalls; }

void useHostCalls(HostCalls* calls) { inUse = calls ? calls : &systemCalls; }
