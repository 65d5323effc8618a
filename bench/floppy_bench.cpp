// The program's copy of one disk on a real 3.5-inch 1.44 MB floppy drive, as the model of
// floppy_model.h tells it from the program's own image I/O: the driver copy_one_disk copies a
// folder onto a blank image under strace, and every read, write, writeback and sync it makes on
// the image goes through the model. Against the floor: every track the copy writes, written
// once, and the tracks of its data read back once, one sweep each. Prints per case
//   floppy <case>: <ratio>x floor
// and the modelled seconds of both.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "floppy_model.h"
#include "spawn_program.h"
#include "platform/fat/boot_sector.h"
#include "platform/fat/format.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  int files;
  size_t bytes;
};

// What the model made of one run.
struct Modelled {
  double seconds = 0;
  double floor = 0;
  size_t reads = 0, writes = 0, syncs = 0;
};

// Feeds the model the calls the strace log holds on the image, in order.
Modelled model(const std::string& log, const std::string& image, uint32_t firstDataSector) {
  static const std::regex opened(R"(openat\(.*O_DIRECT.*\) = (\d+)<([^>]*)>)");
  static const std::regex moved(
      R"(^(?:\d+ +)?(pread64|pwrite64)\((\d+)<([^>]*)>, .*, (\d+), (\d+)\) = (\d+))");
  static const std::regex range(
      R"(^(?:\d+ +)?sync_file_range\((\d+)<([^>]*)>, (\d+), (\d+), (\w+)\) = 0)");
  static const std::regex synced(R"(^(?:\d+ +)?f(?:data)?sync\((\d+)<([^>]*)>\) = 0)");
  FloppyModel drive;
  Modelled result;
  std::vector<bool> written(FloppyModel::sectors, false);
  std::map<int, bool> direct;  // descriptors of the image opened O_DIRECT
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_search(line, match, opened) && match[2] == image) {
      direct[std::stoi(match[1])] = true;
    } else if (std::regex_search(line, match, moved) && match[3] == image) {
      uint64_t count = std::stoull(match[6]);
      uint64_t offset = std::stoull(match[5]);
      if (match[1] == "pread64") {
        drive.read(offset, count, direct[std::stoi(match[2])]);
        ++result.reads;
      } else {
        drive.write(offset, count);
        uint64_t end = std::min<uint64_t>((offset + count + 511) / 512, written.size());
        for (uint64_t at = offset / 512; at < end; ++at) written[at] = true;
        ++result.writes;
      }
    } else if (std::regex_search(line, match, range) && match[2] == image) {
      if (match[5].str().find("WRITE") != std::string::npos) {
        drive.writeBack(std::stoull(match[3]), std::stoull(match[4]));
      }
    } else if (std::regex_search(line, match, synced) && match[2] == image) {
      drive.sync();
      ++result.syncs;
    }
  }
  drive.sync();  // what the page cache still holds at the end reaches the disk all the same
  result.seconds = drive.seconds();
  result.floor = floppyFloor(written, firstDataSector);
  return result;
}

}  // namespace

int main() {
  if (access("/usr/bin/strace", X_OK) != 0) {
    std::fprintf(stderr, "floppy_bench needs strace\n");
    return 1;
  }
  const Case cases[] = {{"30 files of 48000 bytes", 30, 48000}, {"224 files of 500 B", 224, 500}};
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "diskcram-floppy-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror(pattern.c_str());
    return 1;
  }
  fs::path work = fs::canonical(pattern);
  std::vector<uint8_t> blank = blankFloppyImage(*floppyFormat(1440), 0x12345678);
  LayoutCheck layout = checkBootSector(blank.data(), 512, blank.size());
  std::mt19937 random(1991);
  int status = 0;
  for (const Case& c : cases) {
    fs::path folder = work / "files";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int n = 0; n < c.files; ++n) {
      std::string bytes(c.bytes, '\0');
      for (char& byte : bytes) byte = static_cast<char>(random());
      char name[16];
      std::snprintf(name, sizeof name, "F%03d.DAT", n);
      std::ofstream(folder / name, std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::path image = work / "floppy.img";
    {
      std::ofstream out(image, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(blank.data()),
                static_cast<std::streamsize>(blank.size()));
    }
    fs::path log = work / "strace.log";
    int copied = spawnAndWait({"/usr/bin/strace", "-f", "-y", "-o", log.string(), "-e",
                               "trace=openat,pread64,pwrite64,fdatasync,fsync,sync_file_range",
                               "--", DISKCRAM_COPY_ONE_DISK, folder.string(), image.string()});
    if (copied != 0) {
      std::fprintf(stderr, "%s: the driver did not copy every file\n", c.name);
      status = 1;
      continue;
    }
    Modelled run = model(log.string(), image.string(), layout.layout.dataSector);
    std::printf("floppy %s: %.2fx floor\n", c.name, run.seconds / run.floor);
    std::printf(
        "  the program %.1f s (%zu reads, %zu writes, %zu syncs of the image), the floor %.1f s\n",
        run.seconds, run.reads, run.writes, run.syncs, run.floor);
  }
  fs::remove_all(work);
  return status;
}
