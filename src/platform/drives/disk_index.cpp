/*
 * Keeps the host's catalogue file in step with the disks, one update per disk. The place is chosen
 * first, and without one an update returns at once. An update takes the lock, reads the catalogue,
 * has the disk's rows replaced and renames a finished temporary file over the old one. Each step
 * hands an errno value upwards, and the last function turns it into the report instead of
 * returning it to its caller.
 */
#include "platform/drives/disk_index.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "platform/drives/folder_sync.h"
#include "platform/drives/host_calls.h"
#include "platform/drives/host_temporaries.h"
#include "platform/drives/shown_path.h"

namespace {

std::optional<DiskIndexPlace> place;
DiskIndexReport report;

// Appends to the whole file name and keeps the folder: catalogue.csv with ".lock" becomes
// catalogue.csv.lock. Staying in one folder lets the temporary file be renamed over the catalogue.
std::filesystem::path beside(const std::filesystem::path& file, const std::string& suffix) {
  return file.parent_path() / (file.filename().string() + suffix);
}

// The system calls below give 0 or the errno of the step that failed.

int readWhole(const std::filesystem::path& file, std::string& text, bool& exists) {
  text.clear();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  // Only ENOENT means that there is no catalogue yet, which is no error. With another failure,
  // such as EACCES, the file counts as existing and the update stops, so a catalogue that could
  // not be read is not replaced by an empty one.
  exists = fd >= 0 || errno != ENOENT;
  if (fd < 0) return exists ? errno : 0;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Taken before close, which may change errno.
      int error = got < 0 ? errno : 0;
      ::close(fd);
      return error;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
}

// `text` as the whole of `file`, on the disk before this returns, with the permissions of the
// catalogue it replaces (`mode`, or those the umask gives a new file).
int writeSynced(const std::filesystem::path& file, const std::string& text,
                std::optional<mode_t> mode) {
  int fd =
      hostCalls().create(AT_FDCWD, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  // The umask cuts down the mode given at creation, so the old catalogue's permissions are set
  // explicitly.
  int error = mode && fchmod(fd, *mode) != 0 ? errno : 0;
  for (size_t done = 0; error == 0 && done < text.size();) {
    ssize_t put = hostCalls().write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno; ENOSPC stands in for it, so that the loop ends with an
    // error.
    if (put <= 0) error = put < 0 ? errno : ENOSPC;
    if (put > 0) done += static_cast<size_t>(put);
  }
  if (error == 0 && hostCalls().fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// The update between taking the lock and the rename.
int updateLocked(const std::filesystem::path& file, const DiskListing& disk,
                 const std::vector<WrittenSum>& sums, bool& begunAnew) {
  std::string text;
  bool exists = false;
  if (int error = readWhole(file, text, exists)) return error;
  // No value means a file that exists but does not parse. A missing file gives an empty list
  // instead, so a first catalogue is not reported as begun anew.
  std::optional<std::vector<DiskIndexRow>> rows =
      exists ? parseDiskIndex(text) : std::vector<DiskIndexRow>{};
  std::optional<mode_t> mode;
  struct stat status {};
  if (exists && stat(file.c_str(), &status) == 0) mode = status.st_mode & 07777;
  std::string next =
      formatDiskIndex(replaceDiskRows(rows ? *rows : std::vector<DiskIndexRow>{}, disk, sums));

  std::filesystem::path temporary = beside(file, "." + std::to_string(getpid()) + ".tmp");
  // Finished and synced before either rename, so a failure up to here leaves the old catalogue
  // untouched under its name.
  int error = writeSynced(temporary, next, mode);
  // One that does not parse is kept aside, and the new one takes its place.
  if (error == 0 && !rows && hostCalls().rename(file.c_str(), beside(file, ".bad").c_str()) != 0) {
    error = errno;
  }
  if (error == 0 && hostCalls().rename(temporary.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    hostCalls().unlink(AT_FDCWD, temporary.c_str(), 0);
    return error;
  }
  begunAnew = !rows;
  // The rename is an entry in the folder, so the folder is synced too; if that fails, the update
  // reports an error although the new file is in place.
  return syncFolder(file.parent_path()) ? 0 : errno;
}

int update(const std::filesystem::path& file, const DiskListing& disk,
           const std::vector<WrittenSum>& sums, bool& begunAnew) {
  std::error_code made;
  std::filesystem::create_directories(file.parent_path(), made);
  if (made) return made.value();
  // The lock has a file of its own because the catalogue is replaced by rename: a lock on the
  // catalogue itself would stay with the old file while another program locked the new one.
  int lock = hostCalls().create(AT_FDCWD, beside(file, ".lock").c_str(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock < 0) return errno;
  int error = 0;
  while (flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  if (error == 0) error = updateLocked(file, disk, sums, begunAnew);
  ::close(lock);  // and the lock with it
  return error;
}

// Depends on the enumerators being declared from the mildest to the worst.
int rank(DiskIndexOutcome outcome) { return static_cast<int>(outcome); }

}  // namespace

std::optional<DiskIndexPlace> diskIndexPlace(const FloppyMappingInputs& inputs) {
  std::filesystem::path file;
  if (std::optional<std::string> named = inputs.variable("DISKCRAM_CATALOGUE")) {
    // Set but empty switches the catalogue off; it does not fall back to the data folder.
    if (named->empty()) return std::nullopt;
    std::error_code error;
    file = std::filesystem::absolute(*named, error);
    if (error) return std::nullopt;
  } else if (std::optional<std::string> data = dataFolder(inputs)) {
    file = *data + "/catalogue.csv";
  } else {
    return std::nullopt;
  }
  return DiskIndexPlace{file, shownPath(file.string(), startFolder(), shownHome(inputs))};
}

void useDiskIndex(std::optional<DiskIndexPlace> chosen) {
  place = std::move(chosen);
  report = DiskIndexReport{};
}

bool diskIndexInUse() { return place.has_value(); }

void removeStaleIndexTemporaries(const std::filesystem::path& file) {
  const std::string prefix = file.filename().string() + ".";
  removeLeftovers(file.parent_path(), [&prefix](std::string_view name) {
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return false;
    // catalogue.csv.4711.tmp has 22 characters, less 14 of prefix and 4 of ending: "4711". For
    // catalogue.csv.tmp the length wraps round and the rest of the name, "tmp", is taken; it is no
    // number, so that file stays.
    std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    pid_t owner = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), owner);
    // The program's own id counts as stale as well: at the start it has written no temporary file,
    // so one bearing its id was left by an earlier process.
    return !digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
           owner > 0 && (owner == getpid() || !processRuns(owner));
  });
}

void setUpDiskIndex() {
  useDiskIndex(diskIndexPlace(systemMappingInputs()));
  if (place) removeStaleIndexTemporaries(place->file);
}

void updateDiskIndex(const DiskListing& disk, const std::vector<WrittenSum>& sums) {
  if (!place) return;
  bool begunAnew = false;
  int error = update(place->file, disk, sums, begunAnew);
  DiskIndexReport outcome;
  outcome.shown = place->shown;
  if (error != 0) {
    outcome.outcome = DiskIndexOutcome::notWritten;
    outcome.reason = std::strerror(error);
  } else if (begunAnew) {
    outcome.outcome = DiskIndexOutcome::begunAnew;
    outcome.badName = place->file.filename().string() + ".bad";
  } else {
    outcome.outcome = DiskIndexOutcome::written;
  }
  // A later update of equal rank replaces the report, a milder one does not: written, notWritten,
  // written ends as notWritten, with the reason of the failure.
  if (rank(outcome.outcome) >= rank(report.outcome)) report = outcome;
}

const DiskIndexReport& diskIndexReport() { return report; }
