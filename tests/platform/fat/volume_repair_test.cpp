// What a cut leaves on a sound volume (chains no entry reaches, long-name parts no short entry
// claims): free in memory from the mount on, on the disk with the next write, and judged by
// fsck.fat afterwards.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/dos_types.h"
#include "platform/fat/directory.h"
#include "platform/fat/long_names.h"
#include "platform/fat/volume.h"
#include "platform/fat/volume_fixture.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace {

constexpr size_t fatStart = 512;  // of a 1.44 MB floppy
constexpr size_t rootStart = 19 * 512;
constexpr size_t dataStart = 33 * 512;

// A disk in memory that notes the offset of every write.
class NotingMedium : public MemoryMedium {
 public:
  using MemoryMedium::MemoryMedium;
  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    writes.push_back(offset);
    return MemoryMedium::write(offset, buffer, count);
  }
  std::vector<uint64_t> writes;
};

using Slot = std::array<uint8_t, 32>;

Slot shortEntry(const char* fields) {
  Slot entry{};
  std::copy(fields, fields + 11, entry.begin());
  entry[dirAttributes] = attrArchive;
  return entry;
}

// A long-name part of thirteen a's, numbered `ordinal`, with the checksum of the short name `of`.
Slot namePart(uint8_t ordinal, const char* of) {
  std::u16string units(13, u'a');
  Slot part = longNameParts(units, shortNameChecksum(shortEntry(of).data())).front();
  part[0] = ordinal;
  return part;
}

// The bytes with `slots` written into the root from `first` on.
std::vector<uint8_t> withRoot(std::vector<uint8_t> bytes, const std::vector<Slot>& slots,
                              size_t first = 0) {
  for (size_t slot = 0; slot < slots.size(); ++slot) {
    std::copy(slots[slot].begin(), slots[slot].end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(rootStart + (first + slot) * 32));
  }
  return bytes;
}

bool fsckCleanBytes(const std::vector<uint8_t>& bytes) {
  TempDir folder;
  std::filesystem::path image = folder.path() / "image.img";
  writeImage(image, bytes);
  return fsckClean(image);
}

}  // namespace

// Which parts belong to no file, and that fsck.fat agrees once a write marked them deleted:
// the file of the whole name keeps it.
TEST(FatRepair, LongNamePartsThatNoShortEntryClaimsAreOrphaned) {
  REQUIRE_FAT_TOOLS();
  constexpr uint8_t last = longNameLast;
  const char* a = "FILE    TXT";
  const char* other = "OTHER   TXT";
  Slot deleted = shortEntry("GONE    TXT");
  deleted[0] = entryDeleted;
  const std::string name(26, 'a');
  struct Case {
    const char* what;
    std::vector<Slot> root;
    std::vector<uint32_t> orphans;
    std::string longName;  // of FILE.TXT, where it is there
  };
  const Case cases[] = {
      {"a whole name", {namePart(last | 2, a), namePart(1, a), shortEntry(a)}, {}, name},
      {"a name begun whose short entry never came",
       {namePart(last | 2, a), namePart(1, a)},
       {0, 1},
       ""},
      {"parts before a deleted entry", {namePart(last | 1, a), deleted}, {0}, ""},
      {"a checksum that does not match the next short entry",
       {namePart(last | 1, other), shortEntry(a)},
       {0},
       ""},
      {"a new name begun within another",
       {namePart(last | 2, other), namePart(last | 2, a), namePart(1, a), shortEntry(a)},
       {0},
       name},
      {"parts out of order", {namePart(1, a), namePart(last | 2, a), shortEntry(a)}, {0, 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = withRoot(blankImage(1440), c.root);
    EXPECT_EQ(orphanedNameParts(bytes.data() + rootStart, 224), c.orphans);
    MemoryMedium medium(bytes);
    std::unique_ptr<FatVolume> volume = FatVolume::mount(medium).volume;
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->repairPending().orphanedParts, c.orphans.size());
    // The orphans' slots count free, as a deleted entry does.
    uint32_t used = static_cast<uint32_t>(c.root.size() - c.orphans.size());
    if (c.root.back()[0] == entryDeleted) --used;
    EXPECT_EQ(volume->rootSpace()->freeEntries, 224 - used);
    EXPECT_TRUE(medium.bytes() == bytes) << "nothing is written before a write is asked for";
    ASSERT_EQ(volume->writeVolumeLabel("REPAIRED"), FatError::none);
    EXPECT_EQ(volume->takeRepaired().orphanedParts, c.orphans.size());
    EXPECT_TRUE(fsckCleanBytes(medium.bytes()));
    std::vector<RootEntry> entries = volume->rootEntries().value();
    for (const RootEntry& entry : entries) {
      if (entry.name == "FILE.TXT") {
        EXPECT_EQ(entry.longName, c.longName);
      }
    }
  }
}

// A pass puts the repair on the disk with its commit and nowhere before: the freed clusters go
// with its new chains in the one FAT write, the orphaned parts with its directory, and the
// pass's new file takes them first. A read-only disk is only read.
TEST(FatRepair, APassFreesWhatACutLeftWithItsCommit) {
  REQUIRE_FAT_TOOLS();
  std::vector<uint8_t> bytes = blankImage(1440);
  {
    MemoryMedium medium(bytes);
    std::unique_ptr<FatVolume> volume = FatVolume::mount(medium).volume;
    ASSERT_EQ(writeWholeFile(*volume, "KEEP.TXT", patterned(3000, 1)), FatError::none);
    bytes = medium.bytes();  // KEEP.TXT in slot 0, clusters 2 to 7
  }
  RawVolume raw(bytes);
  for (uint32_t cluster = 20; cluster < 30; ++cluster) {  // a lost chain of ten clusters
    raw.setNext(bytes, cluster, cluster == 29 ? raw.endOfChain() : cluster + 1);
  }
  const char* gone = "PASSFI~1BIN";  // a name begun whose short entry never came
  bytes = withRoot(bytes, {namePart(longNameLast | 2, gone), namePart(1, gone)}, 1);
  ASSERT_EQ(lostClusters(bytes), 10u);

  MemoryMedium readOnly(bytes, false);
  std::unique_ptr<FatVolume> unwritable = FatVolume::mount(readOnly).volume;
  EXPECT_EQ(unwritable->repairPending().lostBytes, 10u * 512);
  EXPECT_EQ(unwritable->beginPass(), FatError::writeProtected);
  EXPECT_EQ(unwritable->writeVolumeLabel("NO"), FatError::writeProtected);
  EXPECT_TRUE(readOnly.bytes() == bytes);

  NotingMedium medium(bytes);
  std::unique_ptr<FatVolume> volume = FatVolume::mount(medium).volume;
  ASSERT_FALSE(volume->damaged());
  EXPECT_EQ(volume->repairPending().lostBytes, 10u * 512);
  EXPECT_EQ(volume->repairPending().orphanedParts, 2u);
  EXPECT_EQ(volume->freeClusters(), 2847u - 6);
  EXPECT_EQ(volume->rootSpace()->freeEntries, 223u);
  ASSERT_EQ(volume->beginPass(), FatError::none);
  std::string name = "PASSFI~1.BIN";
  FatFile file;
  const std::string data = patterned(12000, 2);  // 24 clusters: 8 to 31, the lost ones among them
  ASSERT_EQ(volume->createNewFile(name, nameOnDisk(name, "the pass's own file.bin"), file),
            FatError::none);
  ASSERT_EQ(volume->writeFile(file, reinterpret_cast<const uint8_t*>(data.data()), 12000), 12000);
  ASSERT_EQ(volume->closeFile(file), FatError::none);
  EXPECT_EQ(volume->freeClusters(), 2847u - 30);
  for (uint64_t offset : medium.writes) {
    EXPECT_GE(offset, dataStart) << "data only, before the commit";
  }
  medium.writes.clear();
  ASSERT_EQ(volume->commitPass(), FatError::none);
  size_t fatWrites = 0;
  for (uint64_t offset : medium.writes) fatWrites += offset >= fatStart && offset < rootStart;
  EXPECT_EQ(fatWrites, 1u) << "the new chain and the freed clusters in one write";
  VolumeRepair repaired = volume->takeRepaired();
  EXPECT_EQ(repaired.lostBytes, 10u * 512);
  EXPECT_EQ(repaired.orphanedParts, 2u);
  EXPECT_FALSE(volume->repairPending().any());

  EXPECT_TRUE(fsckCleanBytes(medium.bytes()));
  EXPECT_EQ(volumeProblems(medium.bytes()), std::vector<std::string>{});
  MemoryMedium after(medium.bytes());
  std::unique_ptr<FatVolume> again = FatVolume::mount(after).volume;
  EXPECT_FALSE(again->repairPending().any());
  EXPECT_EQ(again->freeClusters(), 2847u - 30);
  EXPECT_EQ(readWholeFile(*again, "PASSFI~1.BIN"), data);
  EXPECT_EQ(raw.entryOffset(after.bytes(), "PASSFI~1BIN"), rootStart + 3 * 32)
      << "the new file's parts in the orphans' slots";
}
