// Any configuration file: loadOptions either succeeds with every code in its range, or fails;
// it never reads past a field.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "settings/options.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"

namespace {

// Serves a string as an open file that can be read but not written. It owns its bytes and its own
// read position.
class MemoryFile final : public DriveFile {
 public:
  explicit MemoryFile(std::string bytes) : data(std::move(bytes)) {}
  int read(void* buffer, uint16_t count) override {
    // Clips the request to what is left: with 10 bytes held and position 8, a count of 5 moves 2
    // and the next read returns 0. Since position never passes the size, the subtraction cannot
    // wrap.
    size_t moved = std::min<size_t>(count, data.size() - position);
    std::memcpy(buffer, data.data() + position, moved);
    position += moved;
    return static_cast<int>(moved);
  }
  int write(const void*, uint16_t) override { return -1; }
  int32_t length() override { return static_cast<int32_t>(data.size()); }
  bool close() override { return true; }

 private:
  std::string data;
  size_t position = 0;
};

// Answers an open of whatever path with a new MemoryFile over its own copy of contents, so every
// handle starts at byte 0.
class OneFileDrive final : public Drive {
 public:
  std::string contents;
  std::optional<DiskFreeSpace> check() override { return std::nullopt; }
  std::vector<FindEntry> find(std::string_view, uint8_t) override { return {}; }
  std::unique_ptr<DriveFile> open(std::string_view) override {
    return std::make_unique<MemoryFile>(contents);
  }
  std::unique_ptr<DriveFile> create(std::string_view) override { return nullptr; }
  bool remove(std::string_view) override { return false; }
  int getAttributes(std::string_view) override { return -1; }
  bool setAttributes(std::string_view, uint16_t) override { return false; }
};

// True when a NUL lies in the field's first 13 bytes: 12 characters and a terminator pass, 13
// non-NUL bytes do not.
bool stringFits(const char* field) { return std::memchr(field, 0, 13) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  resetDos();
  auto drive = std::make_unique<OneFileDrive>();
  // Filled before the move below, which leaves this pointer null.
  drive->contents.assign(reinterpret_cast<const char*>(data), size);
  setDrive(2, std::move(drive));
  // The options are global and outlive a call, so each input starts from the defaults, not from
  // what the previous one loaded.
  options = Options{};
  int handle = dosOpen("\\DISKCRAM.CFG");
  if (handle < 0) std::abort();
  if (!loadOptions(handle)) dosClose(handle);
  // Checked after a failed load too: a refused file must also leave every code in range.
  bool inRange = options.destDrive <= 3 && options.deleteSource <= 1 && options.filterMode <= 1 &&
                 options.srcReadOnlyAction <= 2 && options.srcArchiveAction <= 2 &&
                 options.destReadOnlyAction <= 2 && options.destArchiveAction <= 2 &&
                 options.readOnlyMask <= 2 && options.archiveMask <= 2 && options.priority <= 2 &&
                 options.promptLabel <= 1 && options.colorBackground <= 15 &&
                 options.colorText <= 15 && options.colorItem <= 15 && options.colorFrame <= 15 &&
                 options.colorHighlight <= 15;
  if (!inRange || !stringFits(options.fileMask) || !stringFits(options.volumeLabel)) std::abort();
  return 0;
}
