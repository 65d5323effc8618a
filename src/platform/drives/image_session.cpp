/*
 * Opens an image, locks it, mounts its volume and hands out the whole as one shared session.
 * openImage and takeOverImage differ in where the descriptor and its lock come from; both pass
 * through mountOpened, which checks and measures the file, builds the medium, puts the filter
 * before it if there is one, and mounts last. When a step there fails, the session is dropped,
 * which closes the descriptor and with it the lock. After openImage, lockForWriting has to succeed
 * before the medium takes a write.
 */
#include "platform/drives/image_session.h"

#include <fcntl.h>
#include <linux/major.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

ImageSession::~ImageSession() {
  // From the top down: the volume was mounted on the filter or the medium, the filter stands on
  // the medium, and the medium uses fd.
  volume.reset();
  filtered.reset();
  medium.reset();
  if (fd >= 0) ::close(fd);
}

bool ImageSession::stillAt(const std::string& imagePath) const {
  struct stat status {};
  // While the session holds the file open its inode number is not given to another, so a file
  // replaced under the same name is noticed.
  return stat(imagePath.c_str(), &status) == 0 && status.st_dev == device &&
         status.st_ino == inode && status.st_mode == mode;
}

bool ImageSession::lockForWriting() {
  if (!canWrite) return false;
  if (medium->exclusive) return true;
  if (!lockImage(fd, true)) return false;
  // From here on the medium's writable() holds.
  medium->exclusive = true;
  return true;
}

bool ImageSession::remount() {
  // The old volume goes before the new one is read; when mounting fails, volume stays empty.
  volume.reset();
  volume = FatVolume::mount(fatMedium()).volume;
  return volume != nullptr;
}

void ImageSession::syncWritten() {
  // Goes through fatMedium, so that a filter sees the sync as well.
  if (medium && medium->unsynced) fatMedium().sync();
}

namespace {

// What opening an image and taking one over share: the session of its open descriptor, locked
// (shared, unless it comes locked exclusively) and mounted.
std::shared_ptr<ImageSession> mountOpened(std::shared_ptr<ImageSession> session,
                                          const FloppyImage& image, bool openedForWriting,
                                          bool lockedExclusively, std::shared_ptr<WriteLog> log,
                                          const MediumFilter& filter) {
  struct stat status {};
  // Asks the descriptor, not the path, which may name another file since openImage looked at it.
  if (fstat(session->fd, &status) != 0 ||
      (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode))) {
    return nullptr;
  }
  session->device = status.st_dev;
  session->inode = status.st_ino;
  session->mode = status.st_mode;
  session->blockDevice = S_ISBLK(status.st_mode);
  session->canWrite = openedForWriting && !writeProtected(session->fd, status);
  // Locked before the size and the volume are read, so that no program keeping to these locks
  // changes them meanwhile.
  if (!lockedExclusively && !lockImage(session->fd, false)) return nullptr;
  std::optional<uint64_t> bytes = mediumBytes(session->fd, status);
  // At least one byte must follow the offset; this also keeps the subtraction below from wrapping.
  if (!bytes || *bytes <= image.offset) return nullptr;
  bool floppyDrive = session->blockDevice && major(status.st_rdev) == FLOPPY_MAJOR;
  session->medium = std::make_unique<ImageMedium>(session->fd, image.offset,
                                                  *bytes - image.offset, session->canWrite,
                                                  floppyDrive, std::move(log), image.path);
  session->medium->pacedWrites = session->blockDevice;
  session->medium->exclusive = lockedExclusively;
  // Must come before remount, which mounts through fatMedium and so through the filter.
  if (filter) session->filtered = filter(*session->medium);
  if (!session->remount()) return nullptr;
  return session;
}

}  // namespace

std::shared_ptr<ImageSession> openImage(const FloppyImage& image, bool forWriting,
                                        std::shared_ptr<WriteLog> log,
                                        const MediumFilter& filter) {
  struct stat status {};
  if (stat(image.path.c_str(), &status) != 0) return nullptr;
  // Only files and block devices: a FIFO or a terminal would block or mean nothing.
  if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode)) return nullptr;
  int flags = O_CLOEXEC;
  if (image.synchronous) flags |= O_SYNC;
  if (image.noDelay) flags |= O_NDELAY;
  // Without O_CREAT, Linux defines O_EXCL for block devices only: the open fails while the device
  // is in use, for instance mounted.
  if (image.exclusive && S_ISBLK(status.st_mode)) flags |= O_EXCL;

  auto session = std::make_shared<ImageSession>();
  session->path = image.path;
  bool opened = false;
  if (forWriting) {
    session->fd = openRetrying(image.path, flags | O_RDWR);
    opened = session->fd >= 0;
  }
  // A file without write permission, a read-only file system or a write-protected disk: read.
  if (!opened && (!forWriting || errno == EACCES || errno == EPERM || errno == EROFS)) {
    // After any other error, such as a missing file, fd stays -1 and the open is given up.
    session->fd = openRetrying(image.path, flags | O_RDONLY);
  }
  if (session->fd < 0) return nullptr;
  // opened is true only for a descriptor that takes writes, so an image opened for reading never
  // gets canWrite.
  return mountOpened(std::move(session), image, opened, false, std::move(log), filter);
}

std::shared_ptr<ImageSession> takeOverImage(const FloppyImage& image, int fd,
                                            std::shared_ptr<WriteLog> log,
                                            const MediumFilter& filter) {
  auto session = std::make_shared<ImageSession>();
  session->path = image.path;
  session->fd = fd;
  return mountOpened(std::move(session), image, true, true, std::move(log), filter);
}
