// The benchmarks' driver: copies one disk through the program's own code, as a copy run does
// once its plan is confirmed. The files of FOLDER (C:) go onto the floppy image IMAGE (A:), all
// of them planned: the disk check, the judgement of the names, the copy in one pass with its
// verify pass and the attribute settings, the disk reset. Sources are kept (deleteSource No):
// the benchmarks compare the copy alone. With TIMES, writes "<verify ms> <total ms>" there: the
// verify pass runs from its first read of the disk to its last.
//
//   copy_one_disk FOLDER IMAGE [TIMES]
//
// Exit status 0 when every file was copied and verified, 1 otherwise, 2 on bad arguments.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "catalogue/file_table.h"
#include "copyrun/copy_files.h"
#include "copyrun/destination_check.h"
#include "copyrun/destination_names.h"
#include "packing/fill_tables.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/drives/host_drive.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "settings/options.h"
#include "settings/run_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// The image as the FAT code sees it, noting when file data is first and last read from the
// disk itself.
class VerifyClock : public Medium {
 public:
  VerifyClock(Medium& image_, std::optional<Clock::time_point>& first_,
              Clock::time_point& last_)
      : image(image_), first(first_), last(last_) {}
  uint64_t size() const override { return image.size(); }
  bool writable() const override { return image.writable(); }
  bool read(uint64_t offset, uint8_t* buffer, size_t count) override {
    return image.read(offset, buffer, count);
  }
  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    return image.write(offset, buffer, count);
  }
  bool writeOut(uint64_t offset, const uint8_t* buffer, size_t count) override {
    return image.writeOut(offset, buffer, count);
  }
  bool sync() override { return image.sync(); }
  bool readStable(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) override {
    if (!first) first = Clock::now();
    bool read = image.readStable(offset, buffer, count, ahead);
    last = Clock::now();
    return read;
  }

 private:
  Medium& image;
  std::optional<Clock::time_point>& first;
  Clock::time_point& last;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: copy_one_disk FOLDER IMAGE [TIMES]\n");
    return 2;
  }
  Clock::time_point started = Clock::now();
  std::optional<Clock::time_point> firstRead;
  Clock::time_point lastRead;
  std::filesystem::path folder = argv[1];
  setDrive(2, makeHostDrive(folder, folder / ".copy_one_disk"));
  FloppyImage floppy;
  floppy.path = argv[2];
  setDrive(0, std::make_unique<FatImageDrive>(floppy, [&](Medium& image) {
    return std::make_unique<VerifyClock>(image, firstRead, lastRead);
  }));
  screenBuffer = screenMemory();  // the progress rows go to the emulated screen, shown by no one
  options = Options{};
  options.destDrive = 0;
  options.deleteSource = 0;
  scanSourceFiles();
  if (checkDestination() == runOver) return 1;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    fileTable[file].flags = flagTagged | flagPlaced;
  }
  placedCount = fileCount;
  judgeNamesOnDestination();
  copyPlannedFiles();
  dosResetDisk();
  Clock::time_point ended = Clock::now();
  if (argc == 4) {
    std::FILE* times = std::fopen(argv[3], "w");
    if (!times) return 2;
    auto ms = [](Clock::duration span) {
      return std::chrono::duration<double, std::milli>(span).count();
    };
    std::fprintf(times, "%.3f %.3f\n", firstRead ? ms(lastRead - *firstRead) : 0.0,
                 ms(ended - started));
    std::fclose(times);
  }
  return copyFailures == 0 && sourcesGone == 0 ? 0 : 1;
}
