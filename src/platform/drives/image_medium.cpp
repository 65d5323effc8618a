/*
 * Moves a volume's bytes between the FAT code and an image file or block device, and logs the
 * paths written. Offsets count from the volume's start and become file offsets by adding base. A
 * write goes through the page cache, marks the caches as holding its bytes and empties the window
 * of bytes read directly, so that the next readStable fetches anew. writeOut builds on write and
 * starts the writeback at once; sync waits for what is left. The free functions open, lock and
 * measure the descriptor that a medium is built on.
 */
#include "platform/drives/image_medium.h"

#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

void WriteLog::note(const std::string& path) {
  // A place in paths is also the place in repairs, so both grow together, and a path noted again
  // keeps its first place.
  if (std::find(paths.begin(), paths.end(), path) != paths.end()) return;
  paths.push_back(path);
  repairs.emplace_back();
}

void WriteLog::noteRepair(const std::string& path, const VolumeRepair& repair) {
  if (!repair.any()) return;
  // Gives the path an entry if it has none, so the search below cannot come back with end().
  note(path);
  repairs[static_cast<size_t>(std::find(paths.begin(), paths.end(), path) - paths.begin())] +=
      repair;
}

VolumeRepair WriteLog::repairedAt(const std::string& path) const {
  auto at = std::find(paths.begin(), paths.end(), path);
  return at == paths.end() ? VolumeRepair{} : repairs[static_cast<size_t>(at - paths.begin())];
}

ImageMedium::ImageMedium(int fd_, uint64_t base_, uint64_t bytes_, bool writable_,
                         bool floppyDrive_, std::shared_ptr<WriteLog> log_, std::string path_)
    : fd(fd_), base(base_), bytes(bytes_), canWrite(writable_), floppyDrive(floppyDrive_),
      log(std::move(log_)), path(std::move(path_)) {}

ImageMedium::~ImageMedium() {
  // Only the O_DIRECT descriptor is the medium's own; fd is closed by the session that holds it.
  if (direct >= 0) ::close(direct);
}

bool ImageMedium::read(uint64_t offset, uint8_t* buffer, size_t count) {
  if (!inside(offset, count)) return false;
  // pread may deliver less than asked, so the loop goes on from where it stopped until count is 0.
  while (count) {
    ssize_t got = pread(fd, buffer, count, static_cast<off_t>(base + offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the image shrank under us
    buffer += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<size_t>(got);
  }
  return true;
}

bool ImageMedium::write(uint64_t offset, const uint8_t* buffer, size_t count) {
  if (!writable() || !inside(offset, count)) return false;
  while (count) {
    ssize_t put = pwrite(fd, buffer, count, static_cast<off_t>(base + offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    // Set after each part written rather than at the end: when a later part fails, the earlier
    // ones are in the caches all the same.
    unsynced = trackBufferHeld = cacheHeld = true;
    windowEnd = 0;
    buffer += put;
    offset += static_cast<uint64_t>(put);
    count -= static_cast<size_t>(put);
    // noted spares a search of the log on every further write.
    if (log && !noted) {
      log->note(path);
      noted = true;
    }
  }
  return true;
}

bool ImageMedium::sync() {
  if (fdatasync(fd) != 0) return false;
  unsynced = false;
  // fdatasync has waited for all writeback of the file, so no range is left to wait for.
  outgoing.clear();
  return true;
}

bool ImageMedium::writeOut(uint64_t offset, const uint8_t* buffer, size_t count) {
  if (!write(offset, buffer, count)) return false;
  auto range = [this](const Outgoing& part, unsigned flags) {
    int result;
    do {
      result = sync_file_range(fd, static_cast<off_t>(part.offset), static_cast<off_t>(part.bytes),
                               flags);
    } while (result != 0 && errno == EINTR);
    // A file that takes no writeback range (a pipe-like file, an old file system) is put out by
    // the next sync alone.
    return result == 0 || errno == EINVAL || errno == ESPIPE || errno == ENOSYS;
  };
  // sync_file_range counts from the start of the file, not of the volume, hence base.
  Outgoing part{base + offset, count};
  if (!range(part, SYNC_FILE_RANGE_WRITE)) return false;
  if (!pacedWrites) return true;
  outgoing.push_back(part);
  // Two ranges may stay under way: the third call makes the size 3, waits for the first and drops
  // it.
  while (outgoing.size() > 2) {
    if (!range(outgoing.front(), SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WAIT_AFTER)) {
      return false;
    }
    outgoing.erase(outgoing.begin());
  }
  return true;
}

bool ImageMedium::readStable(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) {
  if (!inside(offset, count)) return false;
  if (floppyDrive && trackBufferHeld) {
    ioctl(fd, FDFLUSH, 0);
    trackBufferHeld = false;
  }
  // Tried once: after a failure direct stays -1, and this and later calls take the page cache way
  // below.
  if (!directTried) {
    directTried = true;
    // The /proc link reaches the file that is open even if its path now names another, and opening
    // it gives separate flags, so O_DIRECT does not touch fd.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    direct = openRetrying(self, O_RDONLY | O_DIRECT | O_CLOEXEC);
  }
  if (direct < 0) {
    // The kernel drops only clean pages, so what was written has to be synced before this for the
    // read to come from the disk.
    if (cacheHeld && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) return false;
    cacheHeld = false;
    return read(offset, buffer, count);
  }
  uint64_t from = base + offset;
  uint64_t to = from + count;
  // After a write windowEnd is 0, so a read of one byte or more misses the window.
  if (from < windowStart || to > windowEnd) {
    // Rounded down to a block here and the length up below: 512 bytes at file offset 5000 with
    // nothing ahead give first 4096, end 5512 and a span of 4096.
    uint64_t first = from / directAlignment * directAlignment;
    uint64_t end = std::min(to + std::min<uint64_t>(ahead, maxReadAlong), base + bytes);
    size_t span = static_cast<size_t>((end - first + directAlignment - 1) / directAlignment *
                                      directAlignment);
    if (span > bounceBytes) {
      bounce.reset(static_cast<uint8_t*>(std::aligned_alloc(directAlignment, span)));
      bounceBytes = bounce ? span : 0;
      if (!bounce) return false;
    }
    // The window is void while bounce is overwritten; a read that fails halfway must not leave the
    // old range standing for mixed bytes.
    windowEnd = 0;
    size_t got = 0;
    while (first + got < end) {
      ssize_t moved =
          pread(direct, bounce.get() + got, span - got, static_cast<off_t>(first + got));
      if (moved < 0 && errno == EINTR) continue;
      if (moved < 0) return false;
      if (moved == 0) break;  // the end of the image file
      got += static_cast<size_t>(moved);
    }
    // The bytes read along may fall short at the end of the file, the ones asked for may not.
    if (first + got < to) return false;
    windowStart = first;
    windowEnd = first + got;
  }
  std::memcpy(buffer, bounce.get() + (from - windowStart), count);
  return true;
}

int openRetrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool lockedByAnother(const std::string& path) {
  int fd = openRetrying(path, O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened counts as not locked.
  if (fd < 0) return false;
  // Only an exclusive lock elsewhere refuses a shared one. Where the shared lock is granted, the
  // close below lets go of it.
  bool refused = !lockImage(fd, false) && errno == EWOULDBLOCK;
  ::close(fd);
  return refused;
}

bool lockImage(int fd, bool exclusive) {
  int result;
  do {
    // On a descriptor that holds a lock already, flock converts it: this is how a session's shared
    // lock becomes exclusive.
    result = flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool writeProtected(int fd, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  int readOnly = 0;
  // A device that does not answer the request counts as writable.
  return ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0;
}

std::optional<uint64_t> mediumBytes(int fd, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return static_cast<uint64_t>(status.st_size);
  uint64_t bytes = 0;
  if (ioctl(fd, BLKGETSIZE64, &bytes) == 0) return bytes;
  // For a device that does not tell its size. This moves the file position, which pread and pwrite
  // do not use.
  off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) return std::nullopt;
  return static_cast<uint64_t>(end);
}
