// The FAT12/16 volume code on volumes in memory: mount checks, chains, writing, the order of
// writes, disk full, names, attributes, labels and long-name parts.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/dos.h"
#include "platform/fat/format.h"
#include "platform/fat/volume.h"
#include "platform/fat/volume_fixture.h"

namespace {

// A medium that takes a given number of writes and then fails every write, as a disk does when
// the power goes; it also keeps the order of writes and syncs.
class FaultyMedium : public MemoryMedium {
 public:
  explicit FaultyMedium(std::vector<uint8_t> bytes,
                        size_t allowed = std::numeric_limits<size_t>::max())
      : MemoryMedium(std::move(bytes)), writesAllowed(allowed) {}

  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    if (writes >= writesAllowed) return false;
    ++writes;
    log.push_back("write " + std::to_string(offset));
    return MemoryMedium::write(offset, buffer, count);
  }
  bool sync() override {
    log.push_back("sync");
    return true;
  }

  size_t writesAllowed;
  size_t writes = 0;
  std::vector<std::string> log;
};

std::unique_ptr<FatVolume> mounted(Medium& medium) {
  MountResult result = FatVolume::mount(medium);
  EXPECT_EQ(result.error, MountError::none) << mountErrorText(result.error);
  return std::move(result.volume);
}

void patch16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Sets a FAT12 entry in both copies of a blank 1.44 MB image.
void setFat12(std::vector<uint8_t>& bytes, uint32_t cluster, uint32_t value) {
  for (size_t fat : {size_t{512}, size_t{512 * 10}}) {
    size_t at = fat + cluster + cluster / 2;
    uint32_t pair = bytes[at] | bytes[at + 1] << 8;
    pair = cluster & 1 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
    bytes[at] = static_cast<uint8_t>(pair);
    bytes[at + 1] = static_cast<uint8_t>(pair >> 8);
  }
}

constexpr size_t root1440 = 19 * 512;  // the root directory of a 1.44 MB floppy

size_t slotOffset(uint32_t slot) { return root1440 + size_t{slot} * 32; }

}  // namespace

TEST(FatMount, RefusesEachBrokenParameterWithItsReason) {
  struct Case {
    const char* what;
    void (*patch)(std::vector<uint8_t>&);
    MountError expected;
  };
  const Case cases[] = {
      {"bytes per sector 0", [](auto& b) { patch16(b, 0x0B, 0); }, MountError::bytesPerSector},
      {"bytes per sector 100", [](auto& b) { patch16(b, 0x0B, 100); }, MountError::bytesPerSector},
      {"bytes per sector 64", [](auto& b) { patch16(b, 0x0B, 64); }, MountError::bytesPerSector},
      {"bytes per sector 8192", [](auto& b) { patch16(b, 0x0B, 8192); },
       MountError::bytesPerSector},
      {"sectors per cluster 0", [](auto& b) { b[0x0D] = 0; }, MountError::sectorsPerCluster},
      {"sectors per cluster 3", [](auto& b) { b[0x0D] = 3; }, MountError::sectorsPerCluster},
      {"no reserved sector", [](auto& b) { patch16(b, 0x0E, 0); }, MountError::reservedSectors},
      {"no FAT", [](auto& b) { b[0x10] = 0; }, MountError::fatCount},
      {"three FATs", [](auto& b) { b[0x10] = 3; }, MountError::fatCount},
      {"no root entries", [](auto& b) { patch16(b, 0x11, 0); }, MountError::rootEntries},
      {"root entries not filling sectors", [](auto& b) { patch16(b, 0x11, 17); },
       MountError::rootEntries},
      {"sectors per FAT 0", [](auto& b) { patch16(b, 0x16, 0); }, MountError::fat32},
      {"no sectors at all", [](auto& b) { patch16(b, 0x13, 0); }, MountError::totalSectors},
      {"sectors end in the root", [](auto& b) { patch16(b, 0x13, 30); },
       MountError::totalSectors},
      {"more sectors than the medium", [](auto& b) { patch16(b, 0x13, 2881); },
       MountError::beyondMedium},
      {"medium cut short", [](auto& b) { b.resize(b.size() - 512); }, MountError::beyondMedium},
      {"FAT of one sector", [](auto& b) { patch16(b, 0x16, 1); }, MountError::fatTooSmall},
      {"a medium of 40 bytes", [](auto& b) { b.resize(40); }, MountError::unreadable},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = blankImage(1440);
    c.patch(bytes);
    MemoryMedium medium(bytes);
    MountResult result = FatVolume::mount(medium);
    EXPECT_EQ(result.error, c.expected) << c.what << ": " << mountErrorText(result.error);
    EXPECT_FALSE(result.volume) << c.what;
  }

  CraftedLayout fat32Sized;
  fat32Sized.rootEntries = 16;
  fat32Sized.totalSectors = 70000;
  fat32Sized.sectorsPerFat = 256;
  MemoryMedium large(craftImage(fat32Sized));
  EXPECT_EQ(FatVolume::mount(large).error, MountError::tooManyClusters);
}

TEST(FatMount, ChoosesFat12OrFat16ByClusterCount) {
  for (uint32_t clusters : {4084u, 4085u}) {
    CraftedLayout layout;
    layout.rootEntries = 16;
    layout.sectorsPerFat = 16;
    layout.totalSectors = 1 + 2 * 16 + 1 + clusters;
    MemoryMedium medium(craftImage(layout));
    std::unique_ptr<FatVolume> volume = mounted(medium);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->layout().clusterCount, clusters);
    EXPECT_EQ(volume->layout().fatBits, clusters < 4085 ? 12 : 16);
    EXPECT_EQ(volume->freeClusters(), clusters);
    // Fill the whole disk, so entries up to the last cluster are written and read back.
    std::string data = patterned(size_t{clusters} * 512, clusters);
    ASSERT_EQ(writeWholeFile(*volume, "ALL.BIN", data), FatError::none);
    EXPECT_EQ(volume->freeClusters(), 0u);
    MemoryMedium again(medium.bytes());
    std::unique_ptr<FatVolume> remounted = mounted(again);
    EXPECT_EQ(readWholeFile(*remounted, "ALL.BIN"), data);
    EXPECT_EQ(volumeProblems(again.bytes()), std::vector<std::string>{});
  }
}

TEST(FatChains, LoopsAndChainsLeavingTheVolumeFailInsteadOfHanging) {
  struct Case {
    const char* what;
    uint32_t thirdClusterPointsTo;
  };
  // The file's clusters are 2 to 5 on a fresh disk; the third one's link is broken.
  const Case cases[] = {{"loop back to the first", 2}, {"loop onto itself", 4},
                        {"beyond the last cluster", 2849}, {"a reserved number", 0xFF0},
                        {"a bad cluster", 0xFF7}, {"a free entry", 0}, {"cluster 1", 1}};
  for (const Case& c : cases) {
    MemoryMedium medium(blankImage(1440));
    std::unique_ptr<FatVolume> volume = mounted(medium);
    ASSERT_EQ(writeWholeFile(*volume, "CHAIN.BIN", patterned(3 * 512 + 100, 1)), FatError::none);
    std::vector<uint8_t> bytes = medium.bytes();
    setFat12(bytes, 4, c.thirdClusterPointsTo);
    MemoryMedium broken(bytes);
    std::unique_ptr<FatVolume> damaged = mounted(broken);
    EXPECT_EQ(readWholeFile(*damaged, "CHAIN.BIN"), std::nullopt) << c.what;
    // Deleting it ends too, and frees what the chain soundly held.
    EXPECT_EQ(damaged->removeFile("CHAIN.BIN"), FatError::none) << c.what;
    EXPECT_GE(damaged->freeClusters(), 2847u - 1) << c.what;
  }

  MemoryMedium medium(blankImage(1440));
  std::unique_ptr<FatVolume> volume = mounted(medium);
  ASSERT_EQ(writeWholeFile(*volume, "SHORT.BIN", patterned(600, 2)), FatError::none);
  std::vector<uint8_t> bytes = medium.bytes();
  bytes[slotOffset(0) + 0x1D] = 0x40;  // size 16 KB: the chain of two clusters is too short
  MemoryMedium longer(bytes);
  EXPECT_EQ(readWholeFile(*mounted(longer), "SHORT.BIN"), std::nullopt);
}

TEST(FatFiles, WriteAndReadBackAtClusterAndBlockEdges) {
  // 720 KB: clusters of 1024 bytes, sectors of 512, so writes end mid-sector and mid-cluster.
  MemoryMedium medium(blankImage(720));
  std::unique_ptr<FatVolume> volume = mounted(medium);
  uint32_t free = volume->freeClusters();
  EXPECT_EQ(free, 713u);
  const size_t sizes[] = {0, 1, 511, 512, 513, 1023, 1024, 1025, 30720, 30721, 100000};
  uint32_t seed = 0;
  for (size_t size : sizes) {
    std::string name = "F" + std::to_string(size) + ".BIN";
    std::string data = patterned(size, ++seed);
    ASSERT_EQ(writeWholeFile(*volume, name, data), FatError::none) << size;
    free -= static_cast<uint32_t>((size + 1023) / 1024);
    EXPECT_EQ(volume->freeClusters(), free) << size;
  }
  // Small writes that each leave the last cluster part-filled.
  FatFile file;
  ASSERT_EQ(volume->createFile("pieces.txt", file), FatError::none);
  std::string pieces = patterned(5000, 99);
  for (size_t at = 0; at < pieces.size(); at += 333) {
    uint32_t part = static_cast<uint32_t>(std::min<size_t>(333, pieces.size() - at));
    ASSERT_EQ(volume->writeFile(file, reinterpret_cast<const uint8_t*>(&pieces[at]), part),
              static_cast<int32_t>(part));
  }
  ASSERT_EQ(volume->closeFile(file), FatError::none);

  MemoryMedium again(medium.bytes());
  std::unique_ptr<FatVolume> remounted = mounted(again);
  seed = 0;
  for (size_t size : sizes) {
    std::string name = "F" + std::to_string(size) + ".BIN";
    EXPECT_EQ(readWholeFile(*remounted, name), patterned(size, ++seed)) << size;
  }
  EXPECT_EQ(readWholeFile(*remounted, "PIECES.TXT"), pieces);
  EXPECT_EQ(readWholeFile(*remounted, "Pieces.Txt"), pieces) << "names match in any case";
  EXPECT_EQ(volumeProblems(again.bytes()), std::vector<std::string>{});
  EXPECT_EQ(lostClusters(again.bytes()), 0u);
}

TEST(FatFiles, CreateTruncatesAnExistingFile) {
  MemoryMedium medium(blankImage(1440));
  std::unique_ptr<FatVolume> volume = mounted(medium);
  ASSERT_EQ(writeWholeFile(*volume, "DATA.TXT", patterned(10 * 512, 3)), FatError::none);
  ASSERT_EQ(volume->setAttributes("DATA.TXT", 0), FatError::none);
  volume->clock = [] { return FatStamp{0x5A96, 0x6C21}; };  // 2025-04-22 13:33:02
  ASSERT_EQ(writeWholeFile(*volume, "data.txt", "x"), FatError::none);
  EXPECT_EQ(medium.bytes()[slotOffset(0) + 0x16], 0x21) << "the time of the write";
  EXPECT_EQ(medium.bytes()[slotOffset(0) + 0x17], 0x6C);
  EXPECT_EQ(medium.bytes()[slotOffset(0) + 0x18], 0x96) << "the date of the write";
  EXPECT_EQ(medium.bytes()[slotOffset(0) + 0x19], 0x5A);
  EXPECT_EQ(volume->freeClusters(), 2847u - 1);
  EXPECT_EQ(readWholeFile(*volume, "DATA.TXT"), "x");
  uint8_t attributes = 0;
  EXPECT_EQ(volume->getAttributes("DATA.TXT", attributes), FatError::none);
  EXPECT_EQ(attributes, attrArchive) << "a written file carries the archive bit";
  std::optional<std::vector<RootEntry>> entries = volume->rootEntries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u) << "the same entry was reused";
  EXPECT_EQ(volumeProblems(medium.bytes()), std::vector<std::string>{});
  EXPECT_EQ(lostClusters(medium.bytes()), 0u);
}

TEST(FatFiles, DiskFullIsAShortWriteAndLeavesAConsistentFat) {
  MemoryMedium medium(blankImage(160));  // 313 clusters of 512 bytes
  std::unique_ptr<FatVolume> volume = mounted(medium);
  ASSERT_EQ(writeWholeFile(*volume, "FIRST.BIN", patterned(1000, 4)), FatError::none);
  FatFile file;
  ASSERT_EQ(volume->createFile("BIG.BIN", file), FatError::none);
  std::string data = patterned(200000, 5);
  uint32_t stored = 0;
  int32_t put = 0;
  do {
    put = volume->writeFile(file, reinterpret_cast<const uint8_t*>(data.data() + stored), 30720);
    ASSERT_GE(put, 0);
    stored += static_cast<uint32_t>(put);
  } while (put == 30720);
  EXPECT_EQ(stored, (313u - 2) * 512) << "the last write stored what fitted";
  EXPECT_EQ(volume->writeFile(file, reinterpret_cast<const uint8_t*>(data.data()), 100), 0)
      << "a full disk takes nothing more";
  ASSERT_EQ(volume->closeFile(file), FatError::none);
  EXPECT_EQ(volume->freeClusters(), 0u);

  MemoryMedium again(medium.bytes());
  std::unique_ptr<FatVolume> remounted = mounted(again);
  EXPECT_EQ(readWholeFile(*remounted, "BIG.BIN"), data.substr(0, stored));
  EXPECT_EQ(volumeProblems(again.bytes()), std::vector<std::string>{});
  EXPECT_EQ(lostClusters(again.bytes()), 0u);
  ASSERT_EQ(remounted->removeFile("BIG.BIN"), FatError::none);
  EXPECT_EQ(remounted->freeClusters(), 313u - 2);
}

TEST(FatFiles, RootDirectoryFullRefusesTheCreateAndReusesDeletedEntries) {
  MemoryMedium medium(blankImage(160));  // 64 root entries
  std::unique_ptr<FatVolume> volume = mounted(medium);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(writeWholeFile(*volume, "F" + std::to_string(i), "abc"), FatError::none) << i;
  }
  FatFile file;
  EXPECT_EQ(volume->createFile("ONEMORE", file), FatError::rootFull);
  EXPECT_EQ(volume->freeClusters(), 313u - 64);
  EXPECT_EQ(volumeProblems(medium.bytes()), std::vector<std::string>{});
  ASSERT_EQ(volume->removeFile("F10"), FatError::none);
  ASSERT_EQ(writeWholeFile(*volume, "ONEMORE", "xyz"), FatError::none);
  std::optional<std::vector<RootEntry>> entries = volume->rootEntries();
  ASSERT_TRUE(entries);
  EXPECT_EQ((*entries)[10].name, "ONEMORE");
}

TEST(FatFiles, APowerCutAtAnyWriteCanOnlyLoseClusters) {
  // Creates, grows over several writes, truncates, deletes and changes attributes; then cuts
  // the power after each possible number of writes and judges what the disk holds.
  auto scenario = [](FatVolume& volume) {
    FatFile file;
    if (volume.createFile("A.TXT", file) == FatError::none) {
      std::string data = patterned(5 * 1024 + 10, 6);
      volume.writeFile(file, reinterpret_cast<const uint8_t*>(data.data()), 3000);
      volume.writeFile(file, reinterpret_cast<const uint8_t*>(data.data() + 3000),
                       static_cast<uint32_t>(data.size() - 3000));
      volume.closeFile(file);
    }
    writeWholeFile(volume, "B.TXT", patterned(3 * 1024, 7));
    writeWholeFile(volume, "A.TXT", patterned(2 * 1024 + 1, 8));
    volume.removeFile("B.TXT");
    volume.setAttributes("A.TXT", attrReadOnly | attrArchive);
    writeWholeFile(volume, "C.TXT", patterned(4 * 1024, 9));
  };
  std::vector<uint8_t> start = blankImage(720);
  FaultyMedium counting(start);
  scenario(*mounted(counting));
  const size_t total = counting.writes;
  ASSERT_GT(total, 10u);
  EXPECT_EQ(volumeProblems(counting.bytes()), std::vector<std::string>{});
  EXPECT_EQ(lostClusters(counting.bytes()), 0u);

  for (size_t allowed = 0; allowed <= total; ++allowed) {
    FaultyMedium cut(start, allowed);
    scenario(*mounted(cut));
    EXPECT_EQ(volumeProblems(cut.bytes()), std::vector<std::string>{})
        << "power cut after write " << allowed << " of " << total;
  }
}

TEST(FatFiles, CloseStoresTheEntryAndThenSyncs) {
  FaultyMedium medium(blankImage(1440));
  std::unique_ptr<FatVolume> volume = mounted(medium);
  FatFile file;
  ASSERT_EQ(volume->createFile("SAFE.TXT", file), FatError::none);
  std::string data = patterned(2000, 10);
  ASSERT_EQ(volume->writeFile(file, reinterpret_cast<const uint8_t*>(data.data()), 2000), 2000);
  EXPECT_EQ(std::count(medium.log.begin(), medium.log.end(), "sync"), 0);
  ASSERT_EQ(volume->closeFile(file), FatError::none);
  ASSERT_GE(medium.log.size(), 2u);
  EXPECT_EQ(medium.log.back(), "sync");
  EXPECT_EQ(medium.log[medium.log.size() - 2], "write " + std::to_string(root1440))
      << "the entry's sector is written right before the sync";
}

TEST(FatFiles, WriteErrorsAreReportedNeverSwallowed) {
  std::vector<uint8_t> start = blankImage(1440);
  {
    FaultyMedium medium(start, 1);  // the create's entry, then nothing
    std::unique_ptr<FatVolume> volume = mounted(medium);
    FatFile file;
    ASSERT_EQ(volume->createFile("LOST.TXT", file), FatError::none);
    EXPECT_EQ(volume->writeFile(file, reinterpret_cast<const uint8_t*>("abc"), 3), -1);
    EXPECT_EQ(volume->writeFile(file, reinterpret_cast<const uint8_t*>("abc"), 3), -1);
    EXPECT_NE(volume->closeFile(file), FatError::none);
  }
  {
    FaultyMedium medium(start, 2);  // entry and data; the FAT fails
    std::unique_ptr<FatVolume> volume = mounted(medium);
    FatFile file;
    ASSERT_EQ(volume->createFile("LOST.TXT", file), FatError::none);
    EXPECT_EQ(volume->writeFile(file, reinterpret_cast<const uint8_t*>("abc"), 3), -1);
    EXPECT_NE(volume->closeFile(file), FatError::none);
    EXPECT_NE(volume->createFile("NEXT.TXT", file), FatError::none)
        << "a volume whose FAT write failed takes no more writes";
  }
  {
    FaultyMedium medium(start, 0);
    std::unique_ptr<FatVolume> volume = mounted(medium);
    FatFile file;
    EXPECT_EQ(volume->createFile("NEW.TXT", file), FatError::ioError);
  }
}

TEST(FatFiles, WriteProtectedMediumReadsButNeverWrites) {
  MemoryMedium source(blankImage(1440));
  ASSERT_EQ(writeWholeFile(*mounted(source), "KEEP.TXT", "kept"), FatError::none);
  MemoryMedium medium(source.bytes(), false);
  std::unique_ptr<FatVolume> volume = mounted(medium);
  EXPECT_EQ(readWholeFile(*volume, "KEEP.TXT"), "kept");
  FatFile file;
  EXPECT_EQ(volume->createFile("NEW.TXT", file), FatError::writeProtected);
  EXPECT_EQ(volume->createFile("KEEP.TXT", file), FatError::writeProtected);
  EXPECT_EQ(volume->removeFile("KEEP.TXT"), FatError::writeProtected);
  EXPECT_EQ(volume->setAttributes("KEEP.TXT", attrReadOnly), FatError::writeProtected);
  std::vector<uint8_t> sector(512);
  EXPECT_TRUE(volume->readSector(0, sector.data()));
  EXPECT_FALSE(volume->writeSector(0, sector.data()));
  EXPECT_EQ(medium.bytes(), source.bytes());
}

TEST(FatFiles, AttributesGuardFilesAsDosDoes) {
  MemoryMedium medium(blankImage(1440));
  std::unique_ptr<FatVolume> volume = mounted(medium);
  ASSERT_EQ(writeWholeFile(*volume, "RO.TXT", "read only"), FatError::none);
  ASSERT_EQ(writeWholeFile(*volume, "HIDDEN.SYS", "hidden"), FatError::none);
  ASSERT_EQ(volume->setAttributes("RO.TXT", attrReadOnly | attrArchive), FatError::none);
  ASSERT_EQ(volume->setAttributes("HIDDEN.SYS", attrHidden | attrSystem), FatError::none);
  FatFile file;
  EXPECT_EQ(volume->createFile("RO.TXT", file), FatError::accessDenied);
  EXPECT_EQ(volume->removeFile("RO.TXT"), FatError::accessDenied);
  EXPECT_EQ(volume->createFile("HIDDEN.SYS", file), FatError::accessDenied);
  EXPECT_EQ(readWholeFile(*volume, "HIDDEN.SYS"), "hidden") << "hidden files open by name";
  EXPECT_EQ(volume->setAttributes("RO.TXT", attrDirectory), FatError::accessDenied);
  EXPECT_EQ(volume->setAttributes("RO.TXT", attrVolumeLabel), FatError::accessDenied);
  uint8_t attributes = 0;
  ASSERT_EQ(volume->getAttributes("RO.TXT", attributes), FatError::none);
  EXPECT_EQ(attributes, attrReadOnly | attrArchive);
  ASSERT_EQ(volume->setAttributes("RO.TXT", attrArchive), FatError::none);
  EXPECT_EQ(volume->removeFile("RO.TXT"), FatError::none);
  EXPECT_EQ(volume->getAttributes("RO.TXT", attributes), FatError::notFound);
  EXPECT_EQ(volume->createFile("TOO.LONG.NAME", file), FatError::invalidName);
  EXPECT_EQ(volume->createFile("NINECHARS.TXT", file), FatError::invalidName);
  EXPECT_EQ(volume->createFile("A*B.TXT", file), FatError::invalidName);
  EXPECT_EQ(volume->createFile("", file), FatError::invalidName);
}

TEST(FatNames, NamesDosCannotHoldAreListedAsDosListsThemAndFoundAgain) {
  struct Case {
    const char* fields;  // the 11 bytes of the entry
    std::string listed;
  };
  const Case cases[] = {
      {"A/B     TXT", "A/B.TXT"},         {"..\\X    EXE", "..\\X.EXE"},
      {"X.Y        ", "X.Y"},             {"C\x01" "D     BIN", "C\x01" "D.BIN"},
      {"\x05" "BC     DAT", "\xE5" "BC.DAT"}, {"lower   txt", "lower.txt"},
      {"TWO WORDSTX", "TWO WORD.STX"},
  };
  MemoryMedium medium(blankImage(1440));
  {
    std::unique_ptr<FatVolume> volume = mounted(medium);
    for (size_t i = 0; i < std::size(cases); ++i) {
      ASSERT_EQ(writeWholeFile(*volume, "N" + std::to_string(i), "data" + std::to_string(i)),
                FatError::none);
    }
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::memcpy(&medium.bytes()[slotOffset(static_cast<uint32_t>(i))], cases[i].fields, 11);
  }
  std::unique_ptr<FatVolume> volume = mounted(medium);
  std::optional<std::vector<RootEntry>> entries = volume->rootEntries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ((*entries)[i].name, cases[i].listed) << i;
    EXPECT_EQ(readWholeFile(*volume, cases[i].listed), "data" + std::to_string(i)) << i;
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(volume->removeFile(cases[i].listed), FatError::none) << i;
  }
  EXPECT_EQ(volume->freeClusters(), 2847u);
  EXPECT_EQ(volumeProblems(medium.bytes()), std::vector<std::string>{});
}

TEST(FatNames, VolumeLabelsAreEntriesButNeverFilesByName) {
  MemoryMedium medium(blankImage(1440));
  std::unique_ptr<FatVolume> volume = mounted(medium);
  std::vector<uint8_t> sector(512);
  ASSERT_TRUE(volume->readSector(19, sector.data()));
  std::memcpy(sector.data(), "BACKUP     ", 11);
  sector[11] = attrVolumeLabel;
  ASSERT_TRUE(volume->writeSector(19, sector.data()));

  std::optional<std::vector<RootEntry>> entries = volume->rootEntries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].attributes, attrVolumeLabel);
  FatFile file;
  EXPECT_EQ(volume->openFile("BACKUP", file), FatError::notFound);
  EXPECT_EQ(volume->removeFile("BACKUP"), FatError::notFound);
  ASSERT_EQ(writeWholeFile(*volume, "BACKUP", "a file named as the label"), FatError::none);
  EXPECT_EQ(volume->removeFile("BACKUP"), FatError::none);
  entries = volume->rootEntries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "BACKUP") << "the label stays";
}

TEST(FatNames, DeletingAFileDeletesItsLongNameParts) {
  MemoryMedium medium(blankImage(1440));
  std::unique_ptr<FatVolume> volume = mounted(medium);
  for (const char* name : {"KEEP.TXT", "P1", "P2", "LONGNA~1.TXT"}) {
    ASSERT_EQ(writeWholeFile(*volume, name, "x"), FatError::none);
  }
  // Slots 1 and 2 become the two long-name parts of slot 3.
  std::vector<uint8_t>& bytes = medium.bytes();
  uint8_t checksum = shortNameChecksum(&bytes[slotOffset(3)]);
  for (uint32_t slot : {1u, 2u}) {
    uint8_t* part = &bytes[slotOffset(slot)];
    std::memset(part, 0, 32);
    part[0] = slot == 1 ? 0x42 : 0x01;
    part[11] = 0x0F;
    part[13] = checksum;
  }
  std::unique_ptr<FatVolume> remounted = mounted(medium);
  std::optional<std::vector<RootEntry>> entries = remounted->rootEntries();
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 2u) << "long-name parts are not entries of their own";
  ASSERT_EQ(remounted->removeFile("LONGNA~1.TXT"), FatError::none);
  for (uint32_t slot : {1u, 2u, 3u}) EXPECT_EQ(bytes[slotOffset(slot)], 0xE5) << slot;
  EXPECT_EQ(bytes[slotOffset(0)], 'K');
}

TEST(FatNames, ANewEntryInTheEndSlotKeepsWhatFollowsUnused) {
  MemoryMedium medium(blankImage(1440));
  std::memcpy(&medium.bytes()[slotOffset(1)], "GARBAGE BIN", 11);  // behind the end mark
  std::unique_ptr<FatVolume> volume = mounted(medium);
  ASSERT_EQ(writeWholeFile(*volume, "NEW.TXT", "new"), FatError::none);
  std::optional<std::vector<RootEntry>> entries = volume->rootEntries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "NEW.TXT");
}

TEST(FatSectors, AbsoluteSectorsAreBoundedAndKeepTheFatInStep) {
  MemoryMedium medium(blankImage(1440));
  std::unique_ptr<FatVolume> volume = mounted(medium);
  std::vector<uint8_t> sector(512);
  EXPECT_TRUE(volume->readSector(2879, sector.data()));
  EXPECT_FALSE(volume->readSector(2880, sector.data()));
  EXPECT_FALSE(volume->writeSector(2880, sector.data()));
  // Marking clusters 2 and 3 in use through the first FAT's sector is seen at once.
  ASSERT_TRUE(volume->readSector(1, sector.data()));
  sector[3] = 0xFF;
  sector[4] = 0xFF;
  sector[5] = 0xFF;
  ASSERT_TRUE(volume->writeSector(1, sector.data()));
  EXPECT_EQ(volume->freeClusters(), 2847u - 2);
}
