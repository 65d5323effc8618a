// The FAT12/16 volume code on volumes in memory: mount checks, the walk of every chain and the
// refusal to write damaged volumes, writing, the order of writes, disk full, names, attributes,
// labels and long-name parts.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <random>

#include "platform/dos.h"
#include "platform/fat/fat_table.h"
#include "platform/fat/format.h"
#include "platform/fat/volume.h"
#include "platform/fat/volume_fixture.h"
#include "support/fat_texts.h"

namespace {

// A medium that takes a given number of writes and then fails every write, as a disk does when
// the power goes; it also keeps the order of writes and syncs.
class FaultyMedium : public MemoryMedium {
 public:
  // Without a limit the medium behaves like a sound disk, and tests use it for its log or its
  // count of writes alone.
  explicit FaultyMedium(std::vector<uint8_t> bytes,
                        size_t allowed = std::numeric_limits<size_t>::max())
      : MemoryMedium(std::move(bytes)), writesAllowed(allowed) {}

  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    // The refusal comes before the count, the log and the copy, so a refused write leaves the
    // bytes as they were and `writes` holds just those that reached the disk. Because `writes`
    // stops growing at the limit, each later write fails too.
    if (writes >= writesAllowed) return false;
    ++writes;
    // Logged offsets are in bytes: "write 512" is a write starting at sector 1, the first FAT copy
    // of a 1.44 MB floppy.
    log.push_back("write " + std::to_string(offset));
    return MemoryMedium::write(offset, buffer, count);
  }
  bool sync() override {
    // A sync is noted and succeeds even when the writes are used up, so failures in these tests
    // come from writes alone.
    log.push_back("sync");
    return true;
  }

  size_t writesAllowed;
  size_t writes = 0;
  std::vector<std::string> log;
};

// Mounts and expects success, then hands the volume to the caller. The volume goes on using
// `medium`, which must outlive it. Damaged chains are no mount error: such a volume is returned
// all the same and tells of the damage through chains() and damaged().
std::unique_ptr<FatVolume> mounted(Medium& medium) {
  MountResult result = FatVolume::mount(medium);
  EXPECT_EQ(result.error, MountError::none) << mountErrorText(result.error);
  return std::move(result.volume);
}

// Low byte first, as FAT stores its words: 2881 (0x0B41) becomes 41 0B.
void patch16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Sets a FAT12 entry in one copy (0 or 1) of a blank 1.44 MB image.
void setFat12In(std::vector<uint8_t>& bytes, size_t copy, uint32_t cluster, uint32_t value) {
  // Sector 0 is the boot sector and each copy takes nine sectors, so the copies start at sectors 1
  // and 10. An entry takes one and a half bytes: cluster 10 starts at byte 15 of its copy, cluster
  // 11 at byte 16, in the middle of what those two share.
  size_t at = 512 * (1 + 9 * copy) + cluster + cluster / 2;
  uint32_t pair = bytes[at] | bytes[at + 1] << 8;
  // An odd cluster owns the upper 12 bits of the pair and an even one the lower 12; the four bits
  // left over belong to a neighbour and must be kept. Setting cluster 11 to 0xFFF over a pair of
  // 0x0000 gives 0xFFF0. `value` must fit 12 bits, or it would spill into the neighbour.
  pair = cluster & 1 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
  bytes[at] = static_cast<uint8_t>(pair);
  bytes[at + 1] = static_cast<uint8_t>(pair >> 8);
}

// Sets a FAT12 entry in both copies of a blank 1.44 MB image.
void setFat12(std::vector<uint8_t>& bytes, uint32_t cluster, uint32_t value) {
  // Both copies get the same value, so that a test of broken chains meets that damage and not a
  // difference between the copies.
  for (size_t copy : {0, 1}) setFat12In(bytes, copy, cluster, value);
}

// The two FAT copies of a 1.44 MB image, side by side.
bool fatCopiesEqual(const std::vector<uint8_t>& bytes) {
  // Sectors 1 to 9 against sectors 10 to 18.
  return std::equal(bytes.begin() + 512, bytes.begin() + 512 * 10, bytes.begin() + 512 * 10);
}

// One boot sector and two FAT copies of nine sectors come before it: 1 + 2 * 9 = 19.
constexpr size_t root1440 = 19 * 512;  // the root directory of a 1.44 MB floppy

// Slots count from 0 over the 224 entries of the root; slot 3 lies at 9728 + 96 = 9824.
size_t slotOffset(uint32_t slot) { return root1440 + size_t{slot} * 32; }
// The root's 224 entries of 32 bytes fill 14 sectors, so the data starts at sector 19 + 14 = 33.
// Numbering begins at cluster 2, which is why 2 is taken off: cluster 10 is sector 41. Holds for
// one sector per cluster only, and for clusters from 2 on.
size_t clusterOffset1440(uint32_t cluster) { return (33 + size_t{cluster} - 2) * 512; }

// Writes the 32 bytes of a directory entry at `at`.
void putEntry(std::vector<uint8_t>& bytes, size_t at, const char* fields, uint8_t attributes,
              uint16_t cluster, uint32_t size = 0) {
  // Clearing first leaves the dates and the other fields not set below at zero, whatever the slot
  // held before.
  std::memset(&bytes[at], 0, 32);
  // `fields` must give all 11 bytes, name and extension padded with spaces and without a dot, as
  // in "A       TXT".
  std::memcpy(&bytes[at], fields, 11);
  bytes[at + 11] = attributes;
  patch16(bytes, at + 26, cluster);
  // The size is 32 bits, low half first. 1500 (0x05DC) puts DC 05 at byte 28 and zeros at byte 30.
  patch16(bytes, at + 28, static_cast<uint16_t>(size));
  patch16(bytes, at + 30, static_cast<uint16_t>(size >> 16));
}

// A directory of one cluster holding "." and "..", entered in the directory at `entryAt`.
void putDirectory(std::vector<uint8_t>& bytes, size_t entryAt, const char* fields,
                  uint16_t cluster, uint16_t parent) {
  // The size stays at its default of 0, as FAT has it for directories: their length is known from
  // the chain alone.
  putEntry(bytes, entryAt, fields, attrDirectory, cluster);
  setFat12(bytes, cluster, 0xFFF);
  // Zeroing has to come before the two dot entries are put in. It also leaves a zero first byte in
  // the third slot, which marks the end of the directory until a test puts an entry there at
  // offset 64.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(clusterOffset1440(cluster)), 512, 0);
  putEntry(bytes, clusterOffset1440(cluster), ".          ", attrDirectory, cluster);
  // `parent` is the parent's first cluster, or 0 when the parent is the root, which has no cluster
  // number.
  putEntry(bytes, clusterOffset1440(cluster) + 32, "..         ", attrDirectory, parent);
}

// Only for failure messages: which damage the mount found, on which path and at which cluster.
std::string damageText(const FatVolume& volume) {
  const ChainCheck& check = volume.chains();
  return std::string(chainDamageText(check.damage)) + " at " + check.path + " cluster " +
         std::to_string(check.cluster);
}

}  // namespace

// Each case spoils one thing in an otherwise sound image, so the error must come from the check
// for that thing. The lambdas capture nothing, which lets them convert to the plain function
// pointer in Case.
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
  // Every case starts from a fresh image, and the patch goes in before the medium gets the bytes,
  // so no case sees the one before it.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = blankImage(1440);
    c.patch(bytes);
    MemoryMedium medium(bytes);
    MountResult result = FatVolume::mount(medium);
    EXPECT_EQ(result.error, c.expected) << c.what << ": " << mountErrorText(result.error);
    EXPECT_FALSE(result.volume) << c.what;
  }

  // One boot sector, two FATs of 256 sectors and one root sector leave 70000 - 514 = 69486
  // clusters of one sector. That is more than the 65524 a FAT16 volume can have, although the
  // other fields are sound.
  CraftedLayout fat32Sized;
  fat32Sized.rootEntries = 16;
  fat32Sized.totalSectors = 70000;
  fat32Sized.sectorsPerFat = 256;
  MemoryMedium large(craftImage(fat32Sized));
  EXPECT_EQ(FatVolume::mount(large).error, MountError::tooManyClusters);
}

TEST(FatMount, ChoosesFat12OrFat16ByClusterCount) {
  // 4084 is the most clusters a FAT12 volume has and 4085 the fewest of FAT16. The count alone
  // decides, so the two volumes differ by a single sector.
  for (uint32_t clusters : {4084u, 4085u}) {
    CraftedLayout layout;
    layout.rootEntries = 16;
    layout.sectorsPerFat = 16;
    // Boot sector, two FATs, one sector for the 16 root entries, then one sector per cluster. The
    // FAT of 16 sectors suits both widths: 4087 entries of two bytes need 8174 of its 8192 bytes.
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
    // Mounting a copy of the bytes makes sure the data is read from what reached the disk, not
    // from what the first volume still holds in memory.
    MemoryMedium again(medium.bytes());
    std::unique_ptr<FatVolume> remounted = mounted(again);
    EXPECT_EQ(readWholeFile(*remounted, "ALL.BIN"), data);
    EXPECT_EQ(volumeProblems(again.bytes()), std::vector<std::string>{});
  }
}

// The count of free clusters, taken straight over the bytes, is the count of entries that read
// as free, for FAT12 and FAT16, odd and even cluster counts.
TEST(FatTable, FreeCountAgreesWithEveryEntryRead) {
  // The fixed seed gives the same tables on every run, so a failure can be repeated.
  std::mt19937 random(11);
  for (uint8_t bits : {uint8_t{12}, uint8_t{16}}) {
    // The small counts try the ends of the table. With 340 clusters a FAT12 table has 342 entries,
    // which take 513 bytes, so the last entry straddles the border between two sectors. 4084 and
    // 4085 lie on either side of the step from FAT12 to FAT16.
    for (uint32_t clusters : {1u, 2u, 3u, 340u, 341u, 4084u, 4085u, 4086u, 9999u}) {
      // Skips pairs that cannot occur, as the width follows from the count: FAT12 runs with the
      // counts up to 4084, FAT16 with those from 4085 on.
      if ((bits == 16) != (clusters >= fat16MinClusters)) continue;
      VolumeLayout layout;
      layout.bytesPerSector = 512;
      layout.reservedSectors = 1;
      layout.fatCount = 1;
      layout.fatBits = bits;
      layout.clusterCount = clusters;
      // Adding a whole sector before dividing makes up for the half byte the first division may
      // drop: three FAT12 entries need 4.5 bytes, counted as 4, and still get one sector. For 4084
      // clusters, 6129 bytes give 12 sectors.
      layout.sectorsPerFat = static_cast<uint16_t>(((clusters + 2) * bits / 8 + 512) / 512);
      std::vector<uint8_t> bytes(512 * (1 + layout.sectorsPerFat));
      // About two bytes in three are zero. With evenly random bytes a free entry would be rare,
      // one in 4096 for FAT12, and a wrong count could go unnoticed. Nonzero neighbours also test
      // that the count keeps the halves of a shared byte apart.
      for (uint8_t& byte : bytes) byte = random() % 3 == 0 ? static_cast<uint8_t>(random()) : 0;
      MemoryMedium medium(bytes);
      std::optional<FatTable> table = FatTable::load(medium, layout);
      ASSERT_TRUE(table);
      uint32_t free = 0;
      // Clusters run from 2 to clusters + 1. Entries 0 and 1 stand for no cluster, and what
      // follows the last one in the table's final sector must not be counted either.
      for (uint32_t cluster = 2; cluster < clusters + 2; ++cluster) free += table->get(cluster) == 0u;
      EXPECT_EQ(table->freeCount(), free) << "FAT" << int{bits} << ", " << clusters << " clusters";
    }
  }
}

TEST(FatMount, ARootEndingInsideASectorTakesTheWholeSector) {
  // The data clusters start after the last root sector, even one that the entries only part
  // fill, where mkfs.fat, fsck.fat and the FAT format put them; the rest of that sector holds
  // no entries.
  struct Case {
    uint16_t bytesPerSector;
    uint16_t rootEntries;
    uint32_t rootSectors;
  };
  // The sector counts are rounded up. 17 entries take 544 bytes, so 2 sectors of 512; 224 entries
  // take 7168 bytes, so 4 sectors of 2048 or 2 of 4096. The first and third columns of 224 and 512
  // fit exactly, as a control.
  const Case cases[] = {{512, 224, 14}, {512, 17, 2},   {2048, 224, 4},
                        {4096, 224, 2}, {4096, 144, 2}, {4096, 16, 1}};
  for (const Case& c : cases) {
    std::string what = std::to_string(c.bytesPerSector) + " bytes, " +
                       std::to_string(c.rootEntries) + " entries";
    CraftedLayout crafted;
    crafted.bytesPerSector = c.bytesPerSector;
    crafted.rootEntries = c.rootEntries;
    // The capacity stays that of a 1.44 MB floppy whatever the sector size: 2880 sectors of 512
    // bytes or 360 of 4096.
    crafted.totalSectors = 1440 * 1024 / c.bytesPerSector;
    crafted.sectorsPerFat = c.bytesPerSector == 512 ? 9 : 1;
    MemoryMedium medium(craftImage(crafted));
    std::unique_ptr<FatVolume> volume = mounted(medium);
    ASSERT_TRUE(volume) << what;
    const VolumeLayout& layout = volume->layout();
    EXPECT_EQ(layout.rootSectors, c.rootSectors) << what;
    EXPECT_EQ(layout.dataSector, 1 + 2 * crafted.sectorsPerFat + c.rootSectors) << what;
    EXPECT_EQ(layout.clusterCount, crafted.totalSectors - layout.dataSector) << what;

    // One file per entry fills the root exactly, and each takes a single cluster, so a data area
    // placed wrongly would show in the last file checked below.
    for (uint32_t i = 0; i < c.rootEntries; ++i) {
      ASSERT_EQ(writeWholeFile(*volume, "F" + std::to_string(i), patterned(100, i)),
                FatError::none) << what << ", file " << i;
    }
    FatFile file;
    // With 17 entries the second root sector has room for 15 more slots, yet the create has to
    // fail: the entry count is the limit, not the sectors.
    EXPECT_EQ(volume->createFile("ONEMORE", file), FatError::rootFull) << what;
    const std::vector<uint8_t>& bytes = medium.bytes();
    RawVolume raw(bytes);
    // Looks at the bytes from the last entry to the first cluster. For 17 entries these are the
    // 480 bytes after byte 544; for 224 entries of 512-byte sectors the range is empty and the
    // check holds by itself.
    EXPECT_TRUE(std::all_of(bytes.begin() + raw.rootOffset + c.rootEntries * 32,
                            bytes.begin() + raw.dataOffset, [](uint8_t b) { return b == 0; }))
        << what << ": the rest of the last root sector stays empty";
    std::string lastName = "F" + std::to_string(c.rootEntries - 1);
    // Finds the entry in the raw bytes by its 11-byte form, so "F223" gets seven spaces. The data
    // is then compared at the place RawVolume works out, which would differ if the volume had put
    // its clusters elsewhere.
    size_t last = raw.entryOffset(bytes, (lastName + std::string(11 - lastName.size(), ' ')).c_str());
    size_t data = raw.clusterOffset(entryCluster(bytes, last));
    EXPECT_EQ(std::string(bytes.begin() + data, bytes.begin() + data + 100),
              patterned(100, c.rootEntries - 1)) << what;
    EXPECT_EQ(volumeProblems(bytes), std::vector<std::string>{}) << what;
    MemoryMedium again(bytes);
    EXPECT_EQ(readWholeFile(*mounted(again), "F0"), patterned(100, 0)) << what;
  }
}

TEST(FatChains, BrokenChainsFailToReadInsteadOfHangingAndAreNeverWritten) {
  struct Case {
    const char* what;
    uint32_t thirdClusterPointsTo;
    ChainDamage damage;
  };
  // The file's clusters are 2 to 5 on a fresh disk; the third one's link is broken.
  const Case cases[] = {
      {"loop back to the first", 2, ChainDamage::loop},
      {"loop onto itself", 4, ChainDamage::loop},
      {"beyond the last cluster", 2849, ChainDamage::brokenLink},
      {"a reserved number", 0xFF0, ChainDamage::brokenLink},
      {"a bad cluster", 0xFF7, ChainDamage::brokenLink},
      {"a free entry", 0, ChainDamage::brokenLink},
      {"cluster 1", 1, ChainDamage::brokenLink},
  };
  // The file is written to a sound disk first, then one link is changed in a copy of its bytes and
  // that copy is mounted anew, since the chains are judged at the mount.
  for (const Case& c : cases) {
    MemoryMedium medium(blankImage(1440));
    std::unique_ptr<FatVolume> volume = mounted(medium);
    // 1636 bytes need four clusters of 512: 2, 3, 4 and 5.
    ASSERT_EQ(writeWholeFile(*volume, "CHAIN.BIN", patterned(3 * 512 + 100, 1)), FatError::none);
    std::vector<uint8_t> bytes = medium.bytes();
    setFat12(bytes, 4, c.thirdClusterPointsTo);
    MemoryMedium broken(bytes);
    std::unique_ptr<FatVolume> damaged = mounted(broken);
    EXPECT_EQ(damaged->chains().damage, c.damage) << c.what << ": " << damageText(*damaged);
    EXPECT_EQ(damaged->chains().path, "\\CHAIN.BIN") << c.what;
    EXPECT_EQ(readWholeFile(*damaged, "CHAIN.BIN"), std::nullopt) << c.what;
    // Deleting would mean freeing clusters along a chain that cannot be followed, so it is
    // refused, and the comparison after it shows that not a byte changed.
    EXPECT_EQ(damaged->removeFile("CHAIN.BIN"), FatError::damaged) << c.what;
    EXPECT_EQ(broken.bytes(), bytes) << c.what;
  }

  MemoryMedium medium(blankImage(1440));
  std::unique_ptr<FatVolume> volume = mounted(medium);
  ASSERT_EQ(writeWholeFile(*volume, "SHORT.BIN", patterned(600, 2)), FatError::none);
  std::vector<uint8_t> bytes = medium.bytes();
  // Only the second byte of the size changes: 600 (0x0258) becomes 0x4058, which is 16472 bytes or
  // 33 clusters.
  bytes[slotOffset(0) + 0x1D] = 0x40;  // size 16 KB: the chain of two clusters is too short
  MemoryMedium longer(bytes);
  std::unique_ptr<FatVolume> shortChain = mounted(longer);
  EXPECT_EQ(shortChain->chains().damage, ChainDamage::shorterThanSize) << damageText(*shortChain);
  EXPECT_EQ(readWholeFile(*shortChain, "SHORT.BIN"), std::nullopt);
}

TEST(FatChains, EverySubdirectoryIsWalkedAndOnlyFilesAndDirectoriesHaveChains) {
  // Root: A.TXT (clusters 2-4), a long-name part, a deleted entry, a label and SUB (10);
  // SUB: ".", "..", C.TXT (12-13) and INNER (11); INNER: ".", "..", D.TXT (14).
  auto tree = [] {
    std::vector<uint8_t> bytes = blankImage(1440);
    putEntry(bytes, slotOffset(0), "A       TXT", attrArchive, 2, 1500);
    setFat12(bytes, 2, 3);
    setFat12(bytes, 3, 4);
    setFat12(bytes, 4, 0xFFF);
    // Bytes 1Ah to 1Fh of a long-name part hold a zero word and two name characters: no file.
    putEntry(bytes, slotOffset(1), "\x41" "l\0o\0n\0g\0\0", longNameAttributes, 0, 0x00650067);
    // Its start cluster 3 is in use by A.TXT. A walk that followed deleted entries would report a
    // cross link on the sound tree.
    putEntry(bytes, slotOffset(2), "\xE5" "LD     TXT", attrArchive, 3, 1000);  // reused clusters
    putEntry(bytes, slotOffset(3), "BACKUP     ", attrVolumeLabel, 0);
    // SUB lies in the root, hence parent 0, while INNER below names 10. The sound tree also shows
    // that the dot entries are not followed: they name clusters already taken by directories, and
    // that is no cross link.
    putDirectory(bytes, slotOffset(4), "SUB        ", 10, 0);
    size_t sub = clusterOffset1440(10);
    // The first two slots of a directory hold the dot entries, so its own entries begin at offset
    // 64 and go on at 96.
    putEntry(bytes, sub + 64, "C       TXT", attrArchive, 12, 700);
    setFat12(bytes, 12, 13);
    setFat12(bytes, 13, 0xFFF);
    putDirectory(bytes, sub + 96, "INNER      ", 11, 10);
    putEntry(bytes, clusterOffset1440(11) + 64, "D       TXT", attrArchive, 14, 5);
    setFat12(bytes, 14, 0xFFF);
    return bytes;
  };
  struct Case {
    const char* what;
    void (*patch)(std::vector<uint8_t>&);
    ChainDamage damage;
    const char* path;
    // What is named depends on the damage: the cluster met twice for a cross link or loop, the bad
    // target for a broken link, the start for one out of range, and the last cluster of the chain,
    // or 0 without one, where the chain is too short.
    uint32_t cluster;
  };
  const Case cases[] = {
      {"as built", [](auto&) {}, ChainDamage::none, "", 0},
      {"lost clusters and a chain longer than its file", [](auto& b) {
         // D.TXT has 5 bytes and needs only cluster 14, so 100 is surplus. Clusters 200 and 201
         // are reached by no entry. Both are waste that a cut can leave, not damage.
         setFat12(b, 14, 100);
         setFat12(b, 100, 0xFFF);
         setFat12(b, 200, 201);
         setFat12(b, 201, 0xFFF);
       }, ChainDamage::none, "", 0},
      {"D.TXT starts in C.TXT", [](auto& b) { patch16(b, clusterOffset1440(11) + 64 + 26, 13); },
       ChainDamage::crossLink, "\\SUB\\INNER\\D.TXT", 13},
      {"C.TXT runs into A.TXT", [](auto& b) { setFat12(b, 12, 3); }, ChainDamage::crossLink,
       "\\SUB\\C.TXT", 3},
      {"INNER holds SUB again", [](auto& b) {
         // BACK names cluster 10, which SUB already has. A walk that did not note the clusters it
         // has seen would go round SUB and INNER without end.
         putEntry(b, clusterOffset1440(11) + 96, "BACK       ", attrDirectory, 10);
       }, ChainDamage::crossLink, "\\SUB\\INNER\\BACK", 10},
      {"SUB runs into a free cluster", [](auto& b) { setFat12(b, 10, 50); },
       ChainDamage::brokenLink, "\\SUB", 50},
      {"INNER loops onto itself", [](auto& b) { setFat12(b, 11, 11); }, ChainDamage::loop,
       "\\SUB\\INNER", 11},
      {"INNER without a cluster", [](auto& b) { patch16(b, clusterOffset1440(10) + 96 + 26, 0); },
       ChainDamage::startOutOfRange, "\\SUB\\INNER", 0},
      {"D.TXT starts past the last cluster", [](auto& b) {
         // Offset 64 is D.TXT's slot and 26 its start cluster. The disk has 2847 clusters, 2 to
         // 2848, so 2849 is the first number out of range.
         patch16(b, clusterOffset1440(11) + 64 + 26, 2849);
       }, ChainDamage::startOutOfRange, "\\SUB\\INNER\\D.TXT", 2849},
      {"C.TXT sized past its chain", [](auto& b) { b[clusterOffset1440(10) + 64 + 29] = 0x08; },
       ChainDamage::shorterThanSize, "\\SUB\\C.TXT", 13},
      {"D.TXT with a size and no cluster", [](auto& b) {
         // The size of 5 bytes stays, and a file with bytes must have a cluster. Only an empty
         // file may have start cluster 0.
         patch16(b, clusterOffset1440(11) + 64 + 26, 0);
       }, ChainDamage::shorterThanSize, "\\SUB\\INNER\\D.TXT", 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = tree();
    c.patch(bytes);
    MemoryMedium medium(bytes);
    std::unique_ptr<FatVolume> volume = mounted(medium);
    const ChainCheck& check = volume->chains();
    EXPECT_EQ(check.damage, c.damage) << c.what << ": " << damageText(*volume);
    EXPECT_EQ(check.path, c.path) << c.what;
    // For C.TXT sized past its chain, byte 29 turns 700 (0x02BC) into 0x08BC, 2236 bytes or five
    // clusters. The chain has two, so its end at 13 is where it falls short.
    EXPECT_EQ(check.cluster, c.cluster) << c.what;
    EXPECT_EQ(volume->damaged(), c.damage != ChainDamage::none) << c.what;
  }
}

TEST(FatChains, DirectoriesNestedAsDeepAsTheDiskAllowsAreWalked) {
  // Every cluster a directory inside the one before: the walk keeps a list, never a stack.
  std::vector<uint8_t> bytes = blankImage(1440);
  putDirectory(bytes, slotOffset(0), "D          ", 2, 0);
  // Each new directory goes into the third slot of the one before, until cluster 2848, the last on
  // the disk, is used: 2847 directories in all.
  for (uint16_t cluster = 3; cluster < 2849; ++cluster) {
    putDirectory(bytes, clusterOffset1440(cluster - 1) + 64, "D          ", cluster,
                 static_cast<uint16_t>(cluster - 1));
  }
  MemoryMedium medium(bytes);
  EXPECT_EQ(mounted(medium)->chains().damage, ChainDamage::none);
  // The deepest one holds the first: a loop of directories, found and named.
  putEntry(bytes, clusterOffset1440(2848) + 64, "UP         ", attrDirectory, 2);
  // UP names cluster 2, the first D. That cluster is already taken, so the walk reports a cross
  // link there and does not descend again.
  MemoryMedium looped(bytes);
  std::unique_ptr<FatVolume> volume = mounted(looped);
  EXPECT_EQ(volume->chains().damage, ChainDamage::crossLink);
  std::string expected;
  // One "\D" for each of the 2847 levels; with "\UP" the path has 5697 characters, far beyond a
  // DOS path, and must still come out whole.
  for (int depth = 0; depth < 2847; ++depth) expected += "\\D";
  EXPECT_EQ(volume->chains().path, expected + "\\UP");
}

// A write of the two FAT copies cut short leaves one holding chains no entry reaches where the
// other has those clusters free: the mount frees them in memory, and the next write makes the
// copies equal before anything else. Any other difference is damage, and nothing is written.
TEST(FatChains, FatCopiesThatDifferAreMadeEqualOnlyWhereACutWriteLeftThem) {
  struct Case {
    const char* what;
    // Each triple is written into one FAT copy only, after A.TXT's chain of clusters 2 and 3 went
    // into both, so the copies differ at these entries and nowhere else.
    std::vector<std::array<uint32_t, 3>> entries;  // copy, cluster, value
    bool damaged;
  };
  const Case cases[] = {
      {"a chain no entry reaches in the first copy only", {{0, 10, 11}, {0, 11, 0xFFF}}, false},
      {"a chain no entry reaches in the second copy only", {{1, 10, 11}, {1, 11, 0xFFF}}, false},
      {"the copies disagree on where a file's chain goes", {{1, 2, 0xFFF}, {1, 3, 0}}, true},
      {"a cluster of a file's chain free in the second copy", {{1, 3, 0}}, true},
      {"two different chains no entry reaches", {{0, 10, 0xFFF}, {1, 10, 12}, {1, 12, 0xFFF}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = blankImage(1440);
    putEntry(bytes, slotOffset(0), "A       TXT", attrArchive, 2, 1000);
    setFat12(bytes, 2, 3);
    setFat12(bytes, 3, 0xFFF);
    std::copy_n(patterned(1000, 3).begin(), 1000,
                bytes.begin() + static_cast<std::ptrdiff_t>(clusterOffset1440(2)));
    for (const auto& [copy, cluster, value] : c.entries) setFat12In(bytes, copy, cluster, value);

    // No limit on writes here; this medium is used for its log, which shows the order of the
    // repair.
    FaultyMedium medium(bytes);
    std::unique_ptr<FatVolume> volume = mounted(medium);
    EXPECT_EQ(volume->damaged(), c.damaged) << damageText(*volume);
    // In every case the first copy still holds A.TXT's whole chain, 2 to 3, so its data can be
    // found even where the second copy disagrees.
    EXPECT_EQ(readWholeFile(*volume, "A.TXT"), patterned(1000, 3)) << "reads work either way";
    EXPECT_EQ(medium.bytes(), bytes) << "reading writes nothing";
    if (c.damaged) {
      EXPECT_EQ(volume->chains().damage, ChainDamage::copiesDiffer);
      EXPECT_EQ(writeWholeFile(*volume, "B.TXT", "b"), FatError::damaged);
      EXPECT_EQ(medium.bytes(), bytes);
      continue;
    }
    // Clusters 10 and 11 count as free although one copy still links them; just the two of A.TXT
    // are in use.
    EXPECT_EQ(volume->freeClusters(), 2847u - 2) << "the cut write's chain is free";
    ASSERT_EQ(writeWholeFile(*volume, "B.TXT", patterned(3000, 4)), FatError::none);
    // Stops the test before the log is indexed, should nothing have been written.
    ASSERT_GE(medium.log.size(), 2u);
    // The repair has to be on the disk, with its sync, before anything of B.TXT. Otherwise a
    // second cut could leave new chains in copies that already differed, and the next mount could
    // no longer tell waste from damage.
    EXPECT_EQ(medium.log[0], "write 512") << "the copies are made equal first";
    EXPECT_EQ(medium.log[1], "sync");
    EXPECT_TRUE(fatCopiesEqual(medium.bytes()));
    EXPECT_EQ(volumeProblems(medium.bytes()), std::vector<std::string>{});
    EXPECT_EQ(lostClusters(medium.bytes()), 0u);
    MemoryMedium again(medium.bytes());
    std::unique_ptr<FatVolume> remounted = mounted(again);
    EXPECT_FALSE(remounted->damaged());
    EXPECT_EQ(readWholeFile(*remounted, "A.TXT"), patterned(1000, 3));
    EXPECT_EQ(readWholeFile(*remounted, "B.TXT"), patterned(3000, 4));
  }
}

TEST(FatChains, NoWriteReachesAVolumeMountedDamaged) {
  MemoryMedium sound(blankImage(1440));
  {
    std::unique_ptr<FatVolume> volume = mounted(sound);
    ASSERT_EQ(writeWholeFile(*volume, "A.TXT", patterned(1500, 1)), FatError::none);  // 2-4
    ASSERT_EQ(writeWholeFile(*volume, "B.TXT", patterned(1000, 2)), FatError::none);  // 5-6
  }
  // A.TXT's last cluster linked to B.TXT's first.
  std::vector<uint8_t> damaged = sound.bytes();
  // A.TXT now runs 2, 3, 4, 5, 6. Its entry comes first in the root, so its walk takes cluster 5,
  // and the clash is found, and named, at B.TXT.
  setFat12(damaged, 4, 5);
  MemoryMedium medium(damaged);
  std::unique_ptr<FatVolume> volume = mounted(medium);
  EXPECT_EQ(volume->chains().damage, ChainDamage::crossLink) << damageText(*volume);
  EXPECT_EQ(volume->chains().path, "\\B.TXT");

  FatFile file;
  // A new name, an existing file, a delete and a change of attributes are each tried, since any of
  // them would write. Attributes touch no chain, yet they are refused as well.
  EXPECT_EQ(volume->createFile("NEW.TXT", file), FatError::damaged);
  EXPECT_EQ(volume->createFile("B.TXT", file), FatError::damaged);
  EXPECT_EQ(volume->removeFile("A.TXT"), FatError::damaged);
  EXPECT_EQ(volume->setAttributes("B.TXT", attrReadOnly), FatError::damaged);
  EXPECT_EQ(medium.bytes(), damaged);
  EXPECT_EQ(readWholeFile(*volume, "B.TXT"), patterned(1000, 2)) << "reads still work";
}

TEST(FatFiles, WriteAndReadBackAtClusterAndBlockEdges) {
  // 720 KB: clusters of 1024 bytes, sectors of 512, so writes end mid-sector and mid-cluster.
  MemoryMedium medium(blankImage(720));
  std::unique_ptr<FatVolume> volume = mounted(medium);
  uint32_t free = volume->freeClusters();
  EXPECT_EQ(free, 713u);
  const size_t sizes[] = {0, 1, 511, 512, 513, 1023, 1024, 1025, 30720, 30721, 100000};
  // Each file gets its own pattern, so data that landed in the wrong file's clusters would be
  // noticed. The seed is set back to 0 before the files are read again, and the sizes come in the
  // same order.
  uint32_t seed = 0;
  for (size_t size : sizes) {
    std::string name = "F" + std::to_string(size) + ".BIN";
    std::string data = patterned(size, ++seed);
    ASSERT_EQ(writeWholeFile(*volume, name, data), FatError::none) << size;
    // Rounded up to whole clusters: 1025 bytes take two, 30720 take 30, 30721 take 31, and an
    // empty file takes none.
    free -= static_cast<uint32_t>((size + 1023) / 1024);
    EXPECT_EQ(volume->freeClusters(), free) << size;
  }
  // Small writes that each leave the last cluster part-filled.
  FatFile file;
  ASSERT_EQ(volume->createFile("pieces.txt", file), FatError::none);
  std::string pieces = patterned(5000, 99);
  // Fifteen writes of 333 bytes and a last one of 5. No multiple of 333 up to there falls on a
  // sector border, so each write after the first has to go on inside a part-filled sector.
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
  // Takes the archive bit away, so that finding it at the end shows the second write set it.
  ASSERT_EQ(volume->setAttributes("DATA.TXT", 0), FatError::none);
  // The volume asks `clock` for its date and time. A fixed stamp makes the entry's bytes known:
  // the date first, then the time, each stored low byte first below.
  volume->clock = [] { return FatStamp{0x5A96, 0x6C21}; };  // 2025-04-22 13:33:02
  ASSERT_EQ(writeWholeFile(*volume, "data.txt", "x"), FatError::none);
  EXPECT_EQ(medium.bytes()[slotOffset(0) + 0x16], 0x21) << "the time of the write";
  EXPECT_EQ(medium.bytes()[slotOffset(0) + 0x17], 0x6C);
  EXPECT_EQ(medium.bytes()[slotOffset(0) + 0x18], 0x96) << "the date of the write";
  EXPECT_EQ(medium.bytes()[slotOffset(0) + 0x19], 0x5A);
  // The old ten clusters are given back and the one byte takes one.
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

// As mcopy and Windows write them (DOSBox shows 00-00-1980 for an entry without them): a new
// entry's creation date, time and 10 ms count, the write date and time of its close, and the
// access date of that close. A truncated file keeps the day it was created.
TEST(FatFiles, EntriesCarryTheirCreationWriteAndAccessDates) {
  MemoryMedium medium(blankImage(1440));
  std::unique_ptr<FatVolume> volume = mounted(medium);
  // In order: creation 10 ms count, creation time and date, access date, write time and date. The
  // bytes are fetched anew on each call, so the result is what the disk holds at that moment.
  auto fields = [&](uint32_t slot) {
    const uint8_t* entry = medium.bytes().data() + slotOffset(slot);
    return std::vector<int>{entry[0x0D], loadWord(entry + 0x0E), loadWord(entry + 0x10),
                            loadWord(entry + 0x12), loadWord(entry + 0x16), loadWord(entry + 0x18)};
  };
  // FAT times count in steps of two seconds, so 0x6C21 ends in second 2. The 157 hundredths add
  // 1.57 seconds, which gives 3.57.
  const FatStamp created{0x5A96, 0x6C21, 157};  // 2025-04-22 13:33:03.57
  const FatStamp closed{0x5A97, 0x0003, 0};     // 2025-04-23 00:00:06
  for (bool longName : {false, true}) {
    SCOPED_TRACE(longName ? "with long-name parts" : "short name alone");
    volume->clock = [] { return FatStamp{0x5A96, 0x6C21, 157}; };
    FatFile file;
    std::string name = longName ? "LONGNA~1.TXT" : "SHORT.TXT";
    if (longName) {
      ASSERT_EQ(volume->createNewFile(name, nameOnDisk(name, "long name.txt"), file),
                FatError::none);
    } else {
      ASSERT_EQ(volume->createFile(name, file), FatError::none);
    }
    ASSERT_EQ(volume->writeFile(file, reinterpret_cast<const uint8_t*>("data"), 4), 4);
    // The clock moves on between create and close, so a creation field stamped at the close, or a
    // write field left from the create, would show.
    volume->clock = [] { return FatStamp{0x5A97, 0x0003, 0}; };
    ASSERT_EQ(volume->closeFile(file), FatError::none);
    // file.slot is the slot of the short entry, not that of a long-name part before it.
    EXPECT_EQ(fields(file.slot), (std::vector<int>{created.tenMillis, created.time, created.date,
                                                   closed.date, closed.time, closed.date}));
  }
  volume->clock = [] { return FatStamp{0x5A98, 0x0100, 12}; };
  ASSERT_EQ(writeWholeFile(*volume, "SHORT.TXT", "again"), FatError::none);
  // SHORT.TXT was created first and so has slot 0. Its three creation fields are those of the
  // first create; access and write fields carry the new stamp.
  EXPECT_EQ(fields(0), (std::vector<int>{created.tenMillis, created.time, created.date, 0x5A98,
                                         0x0100, 0x5A98}));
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
    // A full write is 60 clusters. FIRST.BIN has two of the 313, so 311 are left: five full writes
    // take 300, and the sixth stores the 5632 bytes of the last eleven and ends the loop.
    put = volume->writeFile(file, reinterpret_cast<const uint8_t*>(data.data() + stored), 30720);
    // A negative result is an error, not a short write, and would turn into a huge count when
    // added to `stored`.
    ASSERT_GE(put, 0);
    stored += static_cast<uint32_t>(put);
  } while (put == 30720);
  EXPECT_EQ(stored, (313u - 2) * 512) << "the last write stored what fitted";
  // A full disk answers 0 and not -1, and the file can still be closed with what it has.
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
  // 64 files of one cluster each; the refused create took none.
  EXPECT_EQ(volume->freeClusters(), 313u - 64);
  EXPECT_EQ(volumeProblems(medium.bytes()), std::vector<std::string>{});
  ASSERT_EQ(volume->removeFile("F10"), FatError::none);
  ASSERT_EQ(writeWholeFile(*volume, "ONEMORE", "xyz"), FatError::none);
  std::optional<std::vector<RootEntry>> entries = volume->rootEntries();
  ASSERT_TRUE(entries);
  // Entries come in slot order and each file has a single slot, so index 10 is the slot F10 gave
  // up.
  EXPECT_EQ((*entries)[10].name, "ONEMORE");
}

TEST(FatFiles, APowerCutAtAnyWriteCanOnlyLoseClusters) {
  // Creates, grows over several writes, truncates, deletes and changes attributes; then cuts
  // the power after each possible number of writes and judges what the disk holds.
  auto scenario = [](FatVolume& volume) {
    // Results are mostly ignored on purpose: once the power is cut the calls fail, and the
    // scenario has to run on as a program would. Only the first create is checked, because `file`
    // can be used only after it succeeds.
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
  // A first run without a limit counts the writes and so gives the number of places to cut. It
  // also shows that the scenario itself leaves a sound disk.
  scenario(*mounted(counting));
  const size_t total = counting.writes;
  ASSERT_GT(total, 10u);
  EXPECT_EQ(volumeProblems(counting.bytes()), std::vector<std::string>{});
  EXPECT_EQ(lostClusters(counting.bytes()), 0u);

  size_t cutsLosingClusters = 0;
  // From 0, where nothing reaches the disk, up to and including the total, where nothing is cut.
  for (size_t allowed = 0; allowed <= total; ++allowed) {
    // Each run starts from the same blank disk, so that the first `allowed` writes are the same as
    // in the counted run.
    FaultyMedium cut(start, allowed);
    scenario(*mounted(cut));
    EXPECT_EQ(volumeProblems(cut.bytes()), std::vector<std::string>{})
        << "power cut after write " << allowed << " of " << total;
    // What the cut left (lost clusters, a chain longer than its file) is no damage: the disk
    // stays writable.
    if (lostClusters(cut.bytes()) > 0) ++cutsLosingClusters;
    // The bytes move to a medium without a limit, as if the power were back, and are mounted anew
    // with nothing kept in memory.
    MemoryMedium after(cut.bytes());
    std::unique_ptr<FatVolume> again = mounted(after);
    EXPECT_FALSE(again->damaged()) << "power cut after write " << allowed << ": "
                                   << damageText(*again);
    EXPECT_EQ(writeWholeFile(*again, "D.TXT", patterned(3000, 10)), FatError::none)
        << "power cut after write " << allowed;
    EXPECT_EQ(readWholeFile(*again, "D.TXT"), patterned(3000, 10)) << allowed;
  }
  // Shows that the cuts really hit the moments that lose clusters; if none did, the checks on
  // writable disks above would prove little.
  EXPECT_GT(cutsLosingClusters, 0u);
}

TEST(FatFiles, CloseStoresTheEntryAndThenSyncs) {
  FaultyMedium medium(blankImage(1440));
  std::unique_ptr<FatVolume> volume = mounted(medium);
  FatFile file;
  ASSERT_EQ(volume->createFile("SAFE.TXT", file), FatError::none);
  std::string data = patterned(2000, 10);
  ASSERT_EQ(volume->writeFile(file, reinterpret_cast<const uint8_t*>(data.data()), 2000), 2000);
  // Neither the create nor the write syncs; the file is made durable by its close.
  EXPECT_EQ(std::count(medium.log.begin(), medium.log.end(), "sync"), 0);
  ASSERT_EQ(volume->closeFile(file), FatError::none);
  ASSERT_GE(medium.log.size(), 2u);
  EXPECT_EQ(medium.log.back(), "sync");
  // Slot 0 is in the first root sector. With the entry last, its size and start cluster reach the
  // disk after the data and the FAT they rely on, so a cut before it loses clusters at worst.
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
    // The data write is the second one and fails. The next call must fail too, and so must the
    // close, so that a caller who checks only the close still learns of the loss.
    EXPECT_EQ(volume->writeFile(file, reinterpret_cast<const uint8_t*>("abc"), 3), -1);
    EXPECT_EQ(volume->writeFile(file, reinterpret_cast<const uint8_t*>("abc"), 3), -1);
    EXPECT_NE(volume->closeFile(file), FatError::none);
  }
  {
    FaultyMedium medium(start, 2);  // entry and data; the FAT, written at close, fails
    std::unique_ptr<FatVolume> volume = mounted(medium);
    FatFile file;
    ASSERT_EQ(volume->createFile("LOST.TXT", file), FatError::none);
    // This write succeeds in full, since the FAT stays in memory until the close; that makes the
    // close's result the first sign of trouble.
    EXPECT_EQ(volume->writeFile(file, reinterpret_cast<const uint8_t*>("abc"), 3), 3);
    EXPECT_EQ(volume->closeFile(file), FatError::ioError);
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
  // `false` makes the medium write-protected. It has to be a second medium, as KEEP.TXT could not
  // have been written to it.
  MemoryMedium medium(source.bytes(), false);
  std::unique_ptr<FatVolume> volume = mounted(medium);
  EXPECT_EQ(readWholeFile(*volume, "KEEP.TXT"), "kept");
  FatFile file;
  EXPECT_EQ(volume->createFile("NEW.TXT", file), FatError::writeProtected);
  // An existing file must be refused before it is truncated; the comparison at the end would show
  // a changed entry.
  EXPECT_EQ(volume->createFile("KEEP.TXT", file), FatError::writeProtected);
  EXPECT_EQ(volume->removeFile("KEEP.TXT"), FatError::writeProtected);
  EXPECT_EQ(volume->setAttributes("KEEP.TXT", attrReadOnly), FatError::writeProtected);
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
  // Creating over an existing file would empty it, so read-only, hidden and system files refuse
  // it. Opening them by name to read still works.
  EXPECT_EQ(volume->createFile("RO.TXT", file), FatError::accessDenied);
  EXPECT_EQ(volume->removeFile("RO.TXT"), FatError::accessDenied);
  EXPECT_EQ(volume->createFile("HIDDEN.SYS", file), FatError::accessDenied);
  EXPECT_EQ(readWholeFile(*volume, "HIDDEN.SYS"), "hidden") << "hidden files open by name";
  // The directory and label bits say what an entry is, so they cannot be set on a file.
  EXPECT_EQ(volume->setAttributes("RO.TXT", attrDirectory), FatError::accessDenied);
  EXPECT_EQ(volume->setAttributes("RO.TXT", attrVolumeLabel), FatError::accessDenied);
  uint8_t attributes = 0;
  ASSERT_EQ(volume->getAttributes("RO.TXT", attributes), FatError::none);
  EXPECT_EQ(attributes, attrReadOnly | attrArchive);
  // With the read-only bit gone the same delete goes through.
  ASSERT_EQ(volume->setAttributes("RO.TXT", attrArchive), FatError::none);
  EXPECT_EQ(volume->removeFile("RO.TXT"), FatError::none);
  EXPECT_EQ(volume->getAttributes("RO.TXT", attributes), FatError::notFound);
  // One name for each rule: a second dot, nine characters before the dot, a wildcard, and no name
  // at all.
  EXPECT_EQ(volume->createFile("TOO.LONG.NAME", file), FatError::invalidName);
  EXPECT_EQ(volume->createFile("NINECHARS.TXT", file), FatError::invalidName);
  EXPECT_EQ(volume->createFile("A*B.TXT", file), FatError::invalidName);
  EXPECT_EQ(volume->createFile("", file), FatError::invalidName);
}

TEST(FatNames, NamesDosCannotHoldAreListedAsDosListsThemAndFoundAgain) {
  struct Case {
    const char* fields;  // the 11 bytes of the entry
    // The first eight bytes are the name and the last three the extension, each without its
    // trailing spaces and with a dot between them if there is an extension. "TWO WORDSTX" thus
    // splits into "TWO WORD" and "STX". A first byte of 05h stands for E5h, which would otherwise
    // mark the entry deleted.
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
    // Only the name bytes change; start cluster and size stay, so slot i still leads to "data"
    // followed by i. The first volume is gone by now, and the next mount reads the new names.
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
  // Every file was really removed under its listed name, and its cluster came back.
  EXPECT_EQ(volume->freeClusters(), 2847u);
  EXPECT_EQ(volumeProblems(medium.bytes()), std::vector<std::string>{});
}

TEST(FatNames, VolumeLabelsAreEntriesButNeverFilesByName) {
  MemoryMedium medium(blankImage(1440));
  std::memcpy(&medium.bytes()[slotOffset(0)], "BACKUP     ", 11);
  medium.bytes()[slotOffset(0) + 11] = attrVolumeLabel;
  std::unique_ptr<FatVolume> volume = mounted(medium);

  std::optional<std::vector<RootEntry>> entries = volume->rootEntries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].attributes, attrVolumeLabel);
  FatFile file;
  EXPECT_EQ(volume->openFile("BACKUP", file), FatError::notFound);
  EXPECT_EQ(volume->removeFile("BACKUP"), FatError::notFound);
  // The file's entry now has the same 11 bytes as the label in slot 0. Only the attributes tell
  // them apart, so the delete after it has to pass over the label though it comes first.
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
  // On a blank disk the four files take slots 0 to 3 in this order.
  for (const char* name : {"KEEP.TXT", "P1", "P2", "LONGNA~1.TXT"}) {
    ASSERT_EQ(writeWholeFile(*volume, name, "x"), FatError::none);
  }
  // Slots 1 and 2 become the two long-name parts of slot 3.
  std::vector<uint8_t>& bytes = medium.bytes();
  // Taken from the short name in slot 3. Parts belong to a short entry only if they carry its
  // checksum; with any other value they would be orphans and not go with the file.
  uint8_t checksum = shortNameChecksum(&bytes[slotOffset(3)]);
  for (uint32_t slot : {1u, 2u}) {
    uint8_t* part = &bytes[slotOffset(slot)];
    std::memset(part, 0, 32);
    // Parts stand before their short entry with the highest number first: 0x42 is part 2 with the
    // bit 0x40 for the last part, 0x01 is part 1.
    part[0] = slot == 1 ? 0x42 : 0x01;
    part[11] = 0x0F;
    part[13] = checksum;
  }
  // Mounted again because the bytes were changed behind the first volume's back. `bytes` refers to
  // the medium's own bytes, so the deletes below show up in it.
  std::unique_ptr<FatVolume> remounted = mounted(medium);
  std::optional<std::vector<RootEntry>> entries = remounted->rootEntries();
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 2u) << "long-name parts are not entries of their own";
  ASSERT_EQ(remounted->removeFile("LONGNA~1.TXT"), FatError::none);
  // 0xE5 in the first byte marks a slot deleted; both parts and the short entry must have it,
  // while KEEP.TXT in slot 0 is left alone.
  for (uint32_t slot : {1u, 2u, 3u}) EXPECT_EQ(bytes[slotOffset(slot)], 0xE5) << slot;
  EXPECT_EQ(bytes[slotOffset(0)], 'K');
}

TEST(FatNames, ANewEntryInTheEndSlotKeepsWhatFollowsUnused) {
  MemoryMedium medium(blankImage(1440));
  // Slot 0 starts with a zero byte, which ends the directory, so slot 1 is never read. A file put
  // in slot 0 takes that mark away, and unless slot 1 becomes the new end, GARBAGE.BIN would turn
  // up as a file.
  std::memcpy(&medium.bytes()[slotOffset(1)], "GARBAGE BIN", 11);  // behind the end mark
  std::unique_ptr<FatVolume> volume = mounted(medium);
  ASSERT_EQ(writeWholeFile(*volume, "NEW.TXT", "new"), FatError::none);
  std::optional<std::vector<RootEntry>> entries = volume->rootEntries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "NEW.TXT");
}
