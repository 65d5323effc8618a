// What a cut of the program leaves on a floppy, replayed in-process: the program's own writes to
// an image stop at a cut point (what went before is in the image, nothing after, as when it is
// killed there), and the next runs check the disk through the program's code. The check counts
// the lost chains and orphaned long-name parts as free, Escape leaves the image as it was, and
// the copy the user confirms frees them: fsck.fat -n is clean and the end lines say so.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frame/end_lines.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/drives/host_drive.h"
#include "platform/fat/volume_fixture.h"
#include "settings/options.h"
#include "settings/run_state.h"
#include "support/fat_tools.h"
#include "support/program.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace {

constexpr uint8_t f10 = 0x44;
constexpr uint8_t escape = 0x1B;
constexpr uint64_t fatStart = 512;        // of a 1.44 MB floppy
constexpr uint64_t rootStart = 19 * 512;
constexpr uint64_t dataStart = 33 * 512;
constexpr uint32_t blankClusters = 2847;

// The image as the program writes it, its writes noted by offset; after `kept` of them every
// write and sync fails and reaches nothing.
class CutMedium : public Medium {
 public:
  CutMedium(Medium& disk_, std::vector<uint64_t>& writes_, size_t kept_)
      : disk(disk_), writes(writes_), kept(kept_) {}
  uint64_t size() const override { return disk.size(); }
  bool writable() const override { return disk.writable(); }
  bool read(uint64_t offset, uint8_t* buffer, size_t count) override {
    return disk.read(offset, buffer, count);
  }
  bool readStable(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) override {
    return disk.readStable(offset, buffer, count, ahead);
  }
  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    writes.push_back(offset);
    return writes.size() <= kept && disk.write(offset, buffer, count);
  }
  bool sync() override { return writes.size() <= kept && disk.sync(); }

 private:
  Medium& disk;
  std::vector<uint64_t>& writes;
  size_t kept;
};

// Where a cut stops the program: how many of its writes (by offset, in order) reach the image.
using CutPoint = std::function<size_t(const std::vector<uint64_t>& writes)>;

size_t throughFirst(const std::vector<uint64_t>& writes, uint64_t from, uint64_t to) {
  for (size_t at = 0; at < writes.size(); ++at) {
    if (writes[at] >= from && writes[at] < to) return at + 1;
  }
  ADD_FAILURE() << "no write between " << from << " and " << to;
  return writes.size();
}

class RepairAfterCut : public ::testing::Test {
 public:
  void SetUp() override {
    REQUIRE_FAT_TOOLS();
    image = (images.path() / "a.img").string();
  }

  // The program as at start, the source folder as C: and the image as A: (through `filter`).
  void startProgram(MediumFilter filter = nullptr) {
    scripted = &resetProgram();
    setDrive(2, makeHostDrive(source.path(), root.path()));
    FloppyImage floppy;
    floppy.path = image;
    setDrive(0, std::make_unique<FatImageDrive>(floppy, std::move(filter)));
    options.filterMode = filterMasks;
    options.deleteSource = 0;
    options.promptLabel = 0;
  }

  // Runs `keys` with the image's writes cut where `cut` says, found from a run without a cut
  // on the same image.
  void runCut(const std::function<void(ScriptedFrontend&)>& keys, const CutPoint& cut) {
    const std::vector<uint8_t> start = readImage(image);
    std::vector<uint64_t> writes;
    auto cutAfter = [&writes](size_t kept) {
      return [&writes, kept](Medium& disk) {
        return std::make_unique<CutMedium>(disk, writes, kept);
      };
    };
    startProgram(cutAfter(std::numeric_limits<size_t>::max()));
    keys(*scripted);
    ASSERT_EQ(runProgram(), 0);
    size_t kept = cut(writes);
    ASSERT_LT(kept, writes.size()) << "the cut stops some write";
    writeImage(image, start);
    removeMovedFiles();
    writes.clear();
    startProgram(cutAfter(kept));
    keys(*scripted);
    ASSERT_EQ(runProgram(), 0);
  }

  // Files a Move brought in are taken out again, so that the cut run finds what the first one
  // found.
  void removeMovedFiles() {
    for (const std::string& name : moved) std::filesystem::remove(source.path() / name);
  }

  void putOnFloppy(const std::string& name, size_t size) {
    std::filesystem::path file = images.writeSized("put", size);
    ASSERT_EQ(runFatTool({"mcopy", "-i", image, file.string(), "::" + name}).status, 0);
    moved.push_back(name);
  }

  TempDir source;
  TempDir root;
  TempDir images;
  std::string image;
  std::vector<std::string> moved;  // files on the floppy that a Move brings into the folder
  ScriptedFrontend* scripted = nullptr;
};

}  // namespace

TEST_F(RepairAfterCut, TheNextCheckCountsItBackAndTheConfirmedCopyFreesIt) {
  struct Case {
    const char* what;
    std::function<void(RepairAfterCut&)> setUp;  // the source folder and the floppy
    bool move;                                   // the cut run moves the floppy's files off
    CutPoint cut;
    uint32_t orphanedParts;  // left by the cut
    uint32_t filesLeft;      // whole files on the floppy after the cut
  };
  auto threeLargeFiles = [](RepairAfterCut& test) {
    test.source.writeSized("A.DAT", 600000);
    test.source.writeSized("B.DAT", 400000);
    test.source.writeSized("C.DAT", 170000);
  };
  // Twenty files whose long names take two parts: three slots each, so that the files at slots
  // 15 to 17 and 30 to 32 straddle the root's sectors and reach the disk in two directory
  // writes; cut between them, their first parts (one, then two) are there without their short
  // entries.
  auto twentyLongNames = [](RepairAfterCut& test) {
    for (int n = 10; n < 30; ++n) {
      test.source.writeSized("a long file name " + std::to_string(n) + ".txt", 1000);
    }
  };
  auto threeFilesOnTheFloppy = [](RepairAfterCut& test) {
    test.putOnFloppy("FIRST.DAT", 5000);
    test.putOnFloppy("SECOND.DAT", 3000);
    test.putOnFloppy("THIRD.DAT", 40000);
  };
  const Case cases[] = {
      {"a copy cut after its FAT write, before its directory", threeLargeFiles, false,
       [](const std::vector<uint64_t>& writes) {
         return throughFirst(writes, fatStart, rootStart);
       },
       0, 0},
      {"a copy cut between its two directory writes", twentyLongNames, false,
       [](const std::vector<uint64_t>& writes) {
         return throughFirst(writes, rootStart, dataStart);
       },
       3, 18},
      {"a Move's emptying cut between its directory and FAT writes", threeFilesOnTheFloppy, true,
       [](const std::vector<uint64_t>& writes) {
         return throughFirst(writes, rootStart, dataStart);
       },
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(source.path())) {
      std::filesystem::remove(entry.path());
    }
    moved.clear();
    std::filesystem::remove(image);
    ASSERT_EQ(runFatTool({"mkfs.fat", "-C", image, "1440"}).status, 0);
    c.setUp(*this);
    runCut(
        [&c](ScriptedFrontend& keys) {
          keys.extended(f10).key('\r');
          if (c.move) {
            keys.key('m');
          } else {
            keys.key('n');
          }
          keys.key(escape).key(escape).key(escape);
        },
        c.cut);
    const std::vector<uint8_t> cutBytes = readImage(image);
    const uint64_t lostBytes = uint64_t{lostClusters(cutBytes)} * 512;
    ASSERT_GT(lostBytes, 0u);
    ToolRun before = runFatTool({"fsck.fat", "-n", image});
    EXPECT_NE(before.status, 0) << "the cut left something for fsck.fat: " << before.output;
    EXPECT_EQ(before.output.find("Orphaned") != std::string::npos, c.orphanedParts != 0)
        << before.output;

    // The check counts it all back, the files left on the floppy aside; Escape at the summary
    // leaves the image byte for byte as the cut left it.
    startProgram();
    uint32_t expectedFree = blankClusters - (c.filesLeft == 0 ? 0 : c.filesLeft * 2);
    scripted->extended(f10).key('\r');
    if (c.filesLeft != 0) scripted->key('l');
    scripted->then([&] {
      EXPECT_EQ(freeClusters, expectedFree) << screenDump();
      EXPECT_EQ(freeRootEntries, 223 - c.filesLeft * 3) << "all of the root but its end mark";
    });
    scripted->key(escape).key(escape);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(readImage(image) == cutBytes) << "Escape left the image as the cut left it";
    EXPECT_EQ(endLines().find("repaired"), std::string::npos);

    // The confirmed copy frees what the cut left.
    startProgram();
    scripted->extended(f10).key('\r');
    if (c.filesLeft != 0) scripted->key('l');
    scripted->key('n').key(escape);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(fsckClean(image));
    std::string repaired = "   repaired: " + std::to_string(lostBytes) + " bytes in lost chains";
    if (c.orphanedParts != 0) {
      repaired += ", " + std::to_string(c.orphanedParts) + " orphaned name parts";
    }
    std::string lines = endLines();
    size_t diskLine = lines.find("A: ");
    ASSERT_NE(diskLine, std::string::npos) << lines;
    EXPECT_EQ(lines.find(repaired + "\n", diskLine), lines.find('\n', diskLine) + 1) << lines;
  }
}

// Cross-linked chains are damage, not what a cut leaves: the disk is refused as before and not
// written, its lost chain and orphaned part included.
TEST_F(RepairAfterCut, ACrossLinkedDiskIsStillRefusedAndLeftAsItWas) {
  ASSERT_EQ(runFatTool({"mkfs.fat", "-C", image, "1440"}).status, 0);
  putOnFloppy("ONE.DAT", 3000);
  putOnFloppy("TWO.DAT", 3000);
  std::vector<uint8_t> bytes = readImage(image);
  RawVolume raw(bytes);
  size_t two = raw.entryOffset(bytes, "TWO     DAT");
  setEntryCluster(bytes, two, entryCluster(bytes, raw.entryOffset(bytes, "ONE     DAT")));
  raw.setNext(bytes, 100, raw.endOfChain());  // a lost chain
  uint8_t* part = bytes.data() + rootStart + 2 * 32;  // an orphaned long-name part
  part[0] = 0x41;
  part[11] = 0x0F;
  writeImage(image, bytes);
  source.writeSized("NEW.DAT", 1000);
  startProgram();
  scripted->extended(f10).key('\r').then([] {
    EXPECT_EQ(rowText(20, 5, 63),
              "Error: The destination disk is damaged; check it with fsck.fat.");
  });
  scripted->key(escape).key(escape);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(readImage(image) == bytes);
  EXPECT_EQ(endLines().find("repaired"), std::string::npos);
}
