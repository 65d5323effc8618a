// Whole copy runs, in-process on the scripted front end, onto an image whose disk does not hold
// what was written to it: the copy is read back from the disk, past any cache, so a copy whose
// sectors come back different keeps its source and is removed from the floppy. The floppy is
// judged afterwards with mtools and fsck.fat.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/drives/host_drive.h"
#include "platform/fat/medium.h"
#include "platform/fat/volume.h"
#include "support/fat_tools.h"
#include "support/program.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace {

constexpr uint8_t f10 = 0x44;
constexpr size_t sectorBytes = 512;

// A disk with bad sectors behind a cache. Reads through the cache (read) give back what was
// written; once a sync has put a sector on the disk, the disk itself (readStable) gives back
// a sector that `bad` picks by what was written there with its first byte changed.
class BadSectorMedium : public Medium {
 public:
  using Picker = std::function<bool(const uint8_t* sector)>;
  BadSectorMedium(Medium& disk_, Picker bad_) : disk(disk_), bad(std::move(bad_)) {}

  uint64_t size() const override { return disk.size(); }
  bool writable() const override { return disk.writable(); }
  bool read(uint64_t offset, uint8_t* buffer, size_t count) override {
    return disk.read(offset, buffer, count);
  }
  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    for (size_t at = 0; at + sectorBytes <= count; at += sectorBytes) {
      uint64_t sector = (offset + at) / sectorBytes;
      badOnDisk.erase(sector);
      if (bad(buffer + at)) {
        badWritten.insert(sector);
      } else {
        badWritten.erase(sector);
      }
    }
    return disk.write(offset, buffer, count);
  }
  bool sync() override {
    badOnDisk.insert(badWritten.begin(), badWritten.end());
    badWritten.clear();
    return disk.sync();
  }
  bool readStable(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) override {
    if (!disk.readStable(offset, buffer, count, ahead)) return false;
    for (uint64_t sector : badOnDisk) {
      uint64_t start = sector * sectorBytes;
      if (start >= offset && start < offset + count) buffer[start - offset] ^= 0x40;
    }
    return true;
  }

 private:
  Medium& disk;
  Picker bad;
  std::set<uint64_t> badWritten;  // written with bytes `bad` picks, not yet synced
  std::set<uint64_t> badOnDisk;   // synced: the disk holds them wrong
};

bool allBytes(const uint8_t* sector, uint8_t value) {
  return std::all_of(sector, sector + sectorBytes, [value](uint8_t byte) { return byte == value; });
}

std::vector<std::string> floppyFiles(const std::string& image) {
  std::string listing = mdirBare(image);
  std::vector<std::string> names;
  for (size_t start = 0; start < listing.size();) {
    size_t end = listing.find('\n', start);
    std::string line = listing.substr(start, end - start);
    if (line.rfind("::/", 0) == 0) names.push_back(line.substr(3));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(ReadBack, ACopyThatReadsBackDifferentlyFromTheDiskKeepsItsSource) {
  REQUIRE_FAT_TOOLS();
  struct Case {
    const char* what;
    BadSectorMedium::Picker bad;
    std::vector<std::string> kept;  // sources left in the folder, the rest copied
    const char* failures;           // the run's message of files not copied, or ""
  };
  const Case cases[] = {
      {"the disk holds what was written", [](const uint8_t*) { return false; }, {}, ""},
      {"the sectors of BAD.DAT come back wrong from the disk",
       [](const uint8_t* sector) { return allBytes(sector, 'b'); }, {"BAD.DAT"},
       "Error: 1 planned file could not be copied; its source is kept.        "},
      {"every sector of file data comes back wrong from the disk",
       [](const uint8_t* sector) {
         return allBytes(sector, 'a') || allBytes(sector, 'b') || allBytes(sector, 'c');
       },
       {"A.DAT", "BAD.DAT", "C.DAT"},
       "Error: 3 planned files could not be copied; their sources are kept.   "},
  };
  const std::vector<std::pair<std::string, std::string>> files = {
      {"A.DAT", std::string(3000, 'a')},
      {"BAD.DAT", std::string(40000, 'b')},
      {"C.DAT", std::string(70000, 'c')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir source, root, images;
    for (const auto& [name, bytes] : files) source.write(name, bytes);
    std::string image = (images.path() / "a.img").string();
    ToolRun made = runFatTool({"mkfs.fat", "-C", image, "1440"});
    ASSERT_EQ(made.status, 0) << made.output;

    ScriptedFrontend& scripted = resetProgram();
    setDrive(2, makeHostDrive(source.path(), root.path()));
    FloppyImage floppy;
    floppy.path = image;
    BadSectorMedium::Picker bad = c.bad;
    setDrive(0, std::make_unique<FatImageDrive>(floppy, [bad](Medium& disk) {
      return std::make_unique<BadSectorMedium>(disk, bad);
    }));
    // Every file tagged, F10, ENTER at the insert-disk prompt, no preview.
    scripted.key('i').extended(f10).key('\r').key('n');
    if (*c.failures) {
      scripted.then([&c] { EXPECT_EQ(rowText(20, 5, 70), c.failures) << screenDump(); });
      scripted.key(0x1B);
    }
    scripted.key(0x1B);
    EXPECT_EQ(runProgram(), 0);

    std::vector<std::string> copied;
    for (const auto& [name, bytes] : files) {
      bool kept = std::find(c.kept.begin(), c.kept.end(), name) != c.kept.end();
      EXPECT_EQ(std::filesystem::exists(source.path() / name), kept) << name;
      if (kept) {
        EXPECT_EQ(source.read(name), bytes) << name << ": the source as it was";
      } else {
        copied.push_back(name);
        EXPECT_EQ(mtype(image, "::" + name), bytes) << name;
      }
    }
    EXPECT_EQ(floppyFiles(image), copied) << "a copy that read back wrong is removed";
    EXPECT_TRUE(fsckClean(image));
    // Its clusters are free again, not marked bad: the comparison is with the source, so the
    // disk's spot is not known to be at fault.
    MemoryMedium after(readImage(image));
    MountResult mounted = FatVolume::mount(after);
    ASSERT_TRUE(mounted.volume);
    size_t used = 0;
    for (const std::string& name : copied) {
      for (const auto& [file, bytes] : files) used += file == name ? (bytes.size() + 511) / 512 : 0;
    }
    EXPECT_EQ(mounted.volume->freeClusters(), 2847 - used);
  }
}

// A medium that notes rows 19 and 20 of the screen each time file data is read from the disk
// itself: what the verify pass shows while it reads each copy back.
class ScreenNotingMedium : public Medium {
 public:
  ScreenNotingMedium(Medium& disk_, std::vector<std::pair<std::string, std::string>>& seen_)
      : disk(disk_), seen(seen_) {}
  uint64_t size() const override { return disk.size(); }
  bool writable() const override { return disk.writable(); }
  bool read(uint64_t offset, uint8_t* buffer, size_t count) override {
    return disk.read(offset, buffer, count);
  }
  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    return disk.write(offset, buffer, count);
  }
  bool sync() override { return disk.sync(); }
  bool readStable(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) override {
    std::pair<std::string, std::string> rows{rowText(19, 5, 70), rowText(20, 5, 70)};
    if (seen.empty() || seen.back() != rows) seen.push_back(rows);
    return disk.readStable(offset, buffer, count, ahead);
  }

 private:
  Medium& disk;
  std::vector<std::pair<std::string, std::string>>& seen;
};

// After the disk's files are copied, one verify pass reads them back file by file: row 19 says
// "Verifying..." where the copy said "Copying...", "File:" and the counters in their columns,
// and row 20 names each file as the copy did.
TEST(ReadBack, TheVerifyPassShowsEachFileAsItReadsItBack) {
  REQUIRE_FAT_TOOLS();
  TempDir source, root, images;
  source.write("A.DAT", std::string(3000, 'a'));
  source.write("BB.DAT", std::string(40000, 'b'));
  source.write("CCC", std::string(700, 'c'));
  std::string image = (images.path() / "a.img").string();
  ToolRun made = runFatTool({"mkfs.fat", "-C", image, "1440"});
  ASSERT_EQ(made.status, 0) << made.output;
  ScriptedFrontend& scripted = resetProgram();
  setDrive(2, makeHostDrive(source.path(), root.path()));
  std::vector<std::pair<std::string, std::string>> seen;
  FloppyImage floppy;
  floppy.path = image;
  setDrive(0, std::make_unique<FatImageDrive>(floppy, [&seen](Medium& disk) {
    return std::make_unique<ScreenNotingMedium>(disk, seen);
  }));
  scripted.key('i').extended(f10).key('\r').key('n').key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  // Large first: the order of the table.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Verifying...                                        File: 1    of 3   ",
       "File: C:BB.DAT       to A:BB.DAT                    Size: 40000       "},
      {"Verifying...                                        File: 2    of 3   ",
       "File: C:A.DAT        to A:A.DAT                     Size: 3000        "},
      {"Verifying...                                        File: 3    of 3   ",
       "File: C:CCC.         to A:CCC.                      Size: 700         "},
  };
  std::vector<std::pair<std::string, std::string>> verifying;
  for (const auto& rows : seen) {
    if (rows.first.rfind("Verifying...", 0) == 0) verifying.push_back(rows);
  }
  EXPECT_EQ(verifying, expected);
  EXPECT_EQ(mtype(image, "::BB.DAT"), std::string(40000, 'b'));
}
