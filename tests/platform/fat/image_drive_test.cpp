// Floppy images as drive A: through the DOS services: files, attributes, labels, disk full,
// the disk check, locks and write protection; every result read back with mtools and judged
// by fsck.fat.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "copyrun/volume_label.h"
#include "settings/options.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/fat_image_drive.h"
#include "support/fat_tools.h"
#include "platform/fat/volume_fixture.h"
#include "support/temp_dir.h"

namespace {

// Images made by mtools or mkfs.fat are mapped as a DOS drive, changed through DOS calls and then
// read back by those tools, so that neither side is judged by its own code. Most tests go through
// the same steps: make an image, map it with mapA, run DOS calls, compare, and finish with
// fsck.fat. The drive table, the DOS state and the options are global, so SetUp and TearDown reset
// them. Tools work on the host file while the drive is still mapped, so a DOS change must have
// reached the file when its call returns.
class FloppyImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAT_TOOLS();
    resetDos();
    // The options are global, and the label tests change destDrive, so each test starts from the
    // defaults.
    options = Options{};
  }
  void TearDown() override {
    resetDos();
    // Emptying A: to D: keeps a drive from pointing at an image of a test that is over.
    for (uint8_t drive = 0; drive < 4; ++drive) setDrive(drive, nullptr);
  }

  // An image made by a tool, e.g. {"mformat", "-C", "-f", "1440"} or {"mkfs.fat", "-C"}.
  std::filesystem::path mformat(const std::string& name, std::vector<std::string> arguments) {
    std::filesystem::path image = temp.path() / name;
    std::vector<std::string> command = {"mformat", "-C", "-i", image.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The "::" names the drive within the image and has to follow the options.
    command.push_back("::");
    ToolRun run = runFatTool(command);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this function returns a
    // path.
    EXPECT_EQ(run.status, 0) << run.output;
    return image;
  }
  std::filesystem::path mkfs(const std::string& name, std::vector<std::string> arguments,
                             const std::string& kilobytes) {
    std::filesystem::path image = temp.path() / name;
    std::vector<std::string> command = {"mkfs.fat", "-C"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(image.string());
    // mkfs.fat takes the size last, after the file name, in blocks of 1024 bytes, and -C needs it
    // to create the file.
    command.push_back(kilobytes);
    ToolRun run = runFatTool(command);
    EXPECT_EQ(run.status, 0) << run.output;
    return image;
  }
  // The offset is the byte of the host file at which the volume begins, 0 for a plain image.
  void mapA(const std::filesystem::path& image, uint64_t offset = 0) {
    FloppyImage floppy;
    floppy.path = image.string();
    floppy.offset = offset;
    setDrive(0, std::make_unique<FatImageDrive>(floppy));
  }
  // A host file put on the image with mcopy.
  void mcopy(const std::filesystem::path& image, const std::string& name,
             const std::string& data) {
    std::filesystem::path source = temp.write("mcopy-source", data);
    ToolRun run = runFatTool({"mcopy", "-i", image.string(), source.string(), "::" + name});
    ASSERT_EQ(run.status, 0) << run.output;
  }

  TempDir temp;
};

// Bytes stored by dosWrite in blocks of 30720, or -1 when the file could not be created or
// closed.
int64_t dosWriteFile(const std::string& path, const std::string& data) {
  int handle = dosCreate(path);
  if (handle < 0) return -1;
  int64_t stored = 0;
  while (static_cast<size_t>(stored) < data.size()) {
    // 30720 fits the 16-bit count of dosWrite. A file of 100000 bytes goes out as three full
    // blocks and one of 7840.
    uint16_t block = static_cast<uint16_t>(std::min<size_t>(30720, data.size() - stored));
    int put = dosWrite(handle, data.data() + stored, block);
    // A failed write returns a negative value, which must not be added to the bytes stored.
    if (put < 0) break;
    stored += put;
    // Fewer bytes than asked for mean that the disk is full. The partial block is already counted,
    // so the caller learns exactly how much was stored.
    if (put < block) break;
  }
  return dosClose(handle) ? stored : -1;
}

std::optional<std::string> dosReadFile(const std::string& path) {
  int handle = dosOpen(path);
  if (handle < 0) return std::nullopt;
  std::string data;
  char block[30720];
  int got = 0;
  while ((got = dosRead(handle, block, sizeof block)) > 0) data.append(block, static_cast<size_t>(got));
  // The file is closed before the result is judged, so a read error does not leave the handle
  // open. An empty file gives an empty string, while nullopt means failure.
  bool closed = dosClose(handle);
  if (got < 0 || !closed) return std::nullopt;
  return data;
}

std::vector<std::string> dosNames(const std::string& pattern) {
  std::vector<std::string> names;
  FindData data;
  // Attribute 0 asks for ordinary files, so hidden files, system files and directories stay out.
  // dosFindNext goes on from the state that dosFindFirst left in data, so the same object must be
  // passed.
  for (bool found = dosFindFirst(pattern, 0, data); found; found = dosFindNext(data)) {
    names.push_back(data.found.name);
  }
  return names;
}

std::string mcopyOut(const std::filesystem::path& image, const std::string& name) {
  return runFatTool({"mcopy", "-n", "-i", image.string(), name, "-"}).output;
}

std::string mlabelShown(const std::filesystem::path& image) {
  return runFatTool({"mlabel", "-s", "-i", image.string(), "::"}).output;
}

}  // namespace

TEST_F(FloppyImageTest, FilesWrittenThroughDosReadBackWithMtools) {
  std::filesystem::path image = mkfs("a.img", {}, "1440");
  mapA(image);
  EXPECT_EQ(dosAllocationInfo(1), 0xF0);
  DiskFreeSpace space = dosFreeSpace(1);
  EXPECT_EQ(space.sectorsPerCluster, 1);
  EXPECT_EQ(space.bytesPerSector, 512);
  EXPECT_EQ(space.totalClusters, 2847);
  EXPECT_EQ(space.freeClusters, 2847);

  std::string data = patterned(100000, 1);
  EXPECT_EQ(dosWriteFile("A:README.TXT", "Read me.\r\n"), 10);
  EXPECT_EQ(dosWriteFile("A:DATA.BIN", data), 100000);
  // A name with a trailing dot has no extension and is listed as EMPTY. With no data it takes a
  // directory entry but no cluster.
  EXPECT_EQ(dosWriteFile("A:EMPTY.", ""), 0);
  EXPECT_EQ(dosWriteFile("a:lower.txt", "lower"), 5);
  EXPECT_EQ(dosWriteFile("A:\\GONE.TMP", "gone"), 4);
  EXPECT_TRUE(dosSetAttributes("A:DATA.BIN", attrReadOnly | attrArchive));
  EXPECT_TRUE(dosDelete("A:GONE.TMP"));
  EXPECT_FALSE(dosDelete("A:DATA.BIN")) << "read-only";

  EXPECT_EQ(mdirBare(image), "::/README.TXT\n::/DATA.BIN\n::/EMPTY\n::/LOWER.TXT\n");
  EXPECT_EQ(mtype(image, "::README.TXT"), "Read me.\r\n");
  EXPECT_EQ(mcopyOut(image, "::DATA.BIN"), data);
  EXPECT_EQ(mtype(image, "::LOWER.TXT"), "lower");
  EXPECT_EQ(mattribLetters(image, "::DATA.BIN"), "AR");
  EXPECT_EQ(mattribLetters(image, "::README.TXT"), "A");
  // 100000 bytes need 196 clusters of 512, and README.TXT and LOWER.TXT take one each. EMPTY takes
  // none, and the cluster of GONE.TMP must have come back.
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 2847 - 196 - 1 - 1);
  EXPECT_TRUE(fsckClean(image));

  EXPECT_EQ(dosNames("A:*.*"),
            (std::vector<std::string>{"README.TXT", "DATA.BIN", "EMPTY", "LOWER.TXT"}));
  EXPECT_EQ(dosNames("A:*.TXT"), (std::vector<std::string>{"README.TXT", "LOWER.TXT"}));
  EXPECT_EQ(dosReadFile("A:DATA.BIN"), data);
  EXPECT_EQ(dosReadFile("A:\\readme.txt"), "Read me.\r\n");
  EXPECT_EQ(dosGetAttributes("A:DATA.BIN"), attrReadOnly | attrArchive);
  int handle = dosOpen("A:DATA.BIN");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dosFileLength(handle), 100000);
  EXPECT_EQ(dosWrite(handle, "x", 1), -1) << "opened for reading";
  EXPECT_TRUE(dosClose(handle));
}

TEST_F(FloppyImageTest, FilesWrittenByMtoolsReadAndDeletedThroughDos) {
  std::filesystem::path image = mformat("a.img", {"-f", "1440"});
  mcopy(image, "HELLO.TXT", "hello");
  mcopy(image, "A long name.txt", "long");
  // The name does not fit 8.3, so mtools stores long-name entries beside the short name
  // ALONGN~1.TXT, by which DOS finds the file.
  mcopy(image, "lower.txt", "lower case");
  mcopy(image, "RO.TXT", "read only");
  mcopy(image, "HIDDEN.TXT", "hidden");
  mcopy(image, "SYSTEM.SYS", "system");
  ASSERT_EQ(runFatTool({"mattrib", "-i", image.string(), "+r", "::RO.TXT"}).status, 0);
  ASSERT_EQ(runFatTool({"mattrib", "-i", image.string(), "+h", "::HIDDEN.TXT"}).status, 0);
  ASSERT_EQ(runFatTool({"mattrib", "-i", image.string(), "+s", "::SYSTEM.SYS"}).status, 0);
  ASSERT_EQ(runFatTool({"mmd", "-i", image.string(), "::SUB"}).status, 0);
  ASSERT_EQ(runFatTool({"mlabel", "-i", image.string(), "::DISKONE"}).status, 0);
  mapA(image);

  EXPECT_EQ(dosNames("A:*.*"),
            (std::vector<std::string>{"HELLO.TXT", "ALONGN~1.TXT", "LOWER.TXT", "RO.TXT"}))
      << "hidden and system files, directories and the label are not found";
  EXPECT_EQ(dosReadFile("A:ALONGN~1.TXT"), "long");
  EXPECT_EQ(dosReadFile("A:LOWER.TXT"), "lower case");
  EXPECT_EQ(dosReadFile("A:HIDDEN.TXT"), "hidden") << "opened by name all the same";
  // mattrib adds the read-only bit to the archive bit that the file already had.
  EXPECT_EQ(dosGetAttributes("A:RO.TXT"), attrReadOnly | attrArchive);
  EXPECT_EQ(dosGetAttributes("A:SUB"), attrDirectory);
  EXPECT_EQ(dosOpen("A:SUB"), -1);
  EXPECT_EQ(dosCreate("A:RO.TXT"), -1) << "DOS refuses to create over a read-only file";
  EXPECT_FALSE(dosDelete("A:RO.TXT"));
  EXPECT_TRUE(dosSetAttributes("A:RO.TXT", attrArchive));
  EXPECT_TRUE(dosDelete("A:RO.TXT"));
  // Deleting by the short name must also remove the long-name entries in front of it, which the
  // mdir listing and fsck.fat check below.
  EXPECT_TRUE(dosDelete("A:ALONGN~1.TXT"));

  std::string listing = runFatTool({"mdir", "-a", "-i", image.string(), "::"}).output;
  EXPECT_EQ(listing.find("A long name"), std::string::npos) << listing;
  // mdir pads the name to eight columns and shows no dot, hence the spaces before TXT.
  EXPECT_EQ(listing.find("RO       TXT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("HIDDEN   TXT"), std::string::npos) << listing;
  EXPECT_NE(mlabelShown(image).find("DISKONE"), std::string::npos);
  EXPECT_TRUE(fsckClean(image)) << "no long-name part left without its file";
}

TEST_F(FloppyImageTest, VolumeLabelWrittenThroughAbsoluteSectors) {
  std::filesystem::path image = mkfs("a.img", {}, "1440");
  mapA(image);
  ASSERT_EQ(dosWriteFile("A:FIRST.TXT", "first"), 5);
  ASSERT_EQ(dosWriteFile("A:SECOND.TXT", "second"), 6);
  ASSERT_TRUE(dosDelete("A:FIRST.TXT"));  // a deleted entry before the end of the directory
  // writeVolumeLabel is given no drive and takes it from the options, where 0 is A:.
  options.destDrive = 0;
  writeVolumeLabel("BACKUP 1");
  EXPECT_NE(mlabelShown(image).find("Volume label is BACKUP 1"), std::string::npos)
      << mlabelShown(image);
  // The second label must replace the first, not stand beside it as another entry.
  writeVolumeLabel("SECOND DISK");
  EXPECT_NE(mlabelShown(image).find("Volume label is SECOND DISK"), std::string::npos)
      << mlabelShown(image);
  EXPECT_EQ(dosNames("A:*.*"), std::vector<std::string>{"SECOND.TXT"}) << "labels are not found";
  EXPECT_EQ(dosReadFile("A:SECOND.TXT"), "second");
  EXPECT_TRUE(fsckClean(image));
}

TEST_F(FloppyImageTest, DiskFullAndRootFullLeaveConsistentImages) {
  std::filesystem::path full = mformat("full.img", {"-f", "160"});  // 313 clusters, 64 entries
  mapA(full);
  ASSERT_EQ(dosWriteFile("A:SMALL.TXT", "small"), 5);
  std::string data = patterned(200000, 2);
  // SMALL.TXT holds one of the 313 clusters, so 312 * 512 = 159744 bytes fit: five full blocks of
  // 30720 and 6144 bytes of the sixth. That short write ends the loop in dosWriteFile, and the
  // close must still succeed.
  EXPECT_EQ(dosWriteFile("A:BIG.BIN", data), 312 * 512) << "a short write, then a clean close";
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 0);
  // What was stored must be the beginning of the data, without a gap or a stray cluster.
  EXPECT_EQ(mcopyOut(full, "::BIG.BIN"), data.substr(0, 312 * 512));
  EXPECT_TRUE(fsckClean(full));

  std::filesystem::path crowded = mformat("crowded.img", {"-f", "160"});
  mapA(crowded);
  // One-byte files use up the 64 root entries long before the clusters, so the refusal below is
  // due to the directory: 249 clusters are still free.
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(dosWriteFile("A:F" + std::to_string(i) + ".TXT", "x"), 1) << i;
  }
  EXPECT_EQ(dosCreate("A:ONEMORE.TXT"), -1) << "the root directory is full";
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 313 - 64);
  EXPECT_EQ(dosNames("A:*.*").size(), 64u);
  EXPECT_TRUE(fsckClean(crowded));
}

TEST_F(FloppyImageTest, FormatsBeyondTheStandardFloppies) {
  // 2.88 MB with one sector per cluster: FAT16 with about 5700 clusters.
  std::filesystem::path fat16 = mformat("fat16.img", {"-f", "2880", "-c", "1"});
  mapA(fat16);
  EXPECT_EQ(dosAllocationInfo(1), 0xF0);
  DiskFreeSpace space = dosFreeSpace(1);
  EXPECT_EQ(space.sectorsPerCluster, 1);
  // Of 5760 sectors, 1 boot, 46 FAT and 15 root sectors are not data. The 5698 clusters left are
  // above the FAT12 limit, which makes this FAT16.
  EXPECT_EQ(space.totalClusters, 5698);
  std::string big = patterned(2500000, 3);
  EXPECT_EQ(dosWriteFile("A:BIG.BIN", big), 2500000);
  EXPECT_EQ(dosWriteFile("A:SMALL.TXT", "small"), 5);
  // 2500000 bytes fill 4882 clusters and part of one more, so 4883, and SMALL.TXT takes one.
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 5698 - 4883 - 1);
  EXPECT_EQ(mcopyOut(fat16, "::BIG.BIN"), big);
  EXPECT_EQ(dosReadFile("A:BIG.BIN"), big);
  EXPECT_TRUE(fsckClean(fat16));

  // More than 6000 clusters: the total is reported, so that the disk check can refuse it.
  std::filesystem::path large = mkfs("large.img", {"-s", "1", "-M", "0xF0"}, "4096");
  mapA(large);
  EXPECT_EQ(dosFreeSpace(1).totalClusters, 8095);
  // The total that fsck.fat prints confirms the count independently of the drive's own arithmetic.
  EXPECT_NE(runFatTool({"fsck.fat", "-n", large.string()}).output.find("/8095 clusters"),
            std::string::npos);
  EXPECT_TRUE(fsckClean(large));

  // Sectors of 1024 bytes.
  std::filesystem::path wide = mkfs("wide.img", {"-S", "1024"}, "1440");
  mapA(wide);
  EXPECT_EQ(dosFreeSpace(1).bytesPerSector, 1024);
  // 3000 bytes fill two sectors of 1024 and run into a third, so a wrong sector size would show in
  // the data read back.
  ASSERT_EQ(dosWriteFile("A:WIDE.TXT", patterned(3000, 4)), 3000);
  EXPECT_EQ(mcopyOut(wide, "::WIDE.TXT"), patterned(3000, 4));
  EXPECT_TRUE(fsckClean(wide));
}

TEST_F(FloppyImageTest, AbsoluteSectorsAreBoundedAndUseTheRealSectorSize) {
  std::filesystem::path image = mkfs("a.img", {}, "1440");
  mapA(image);
  std::vector<uint8_t> sector(512);
  EXPECT_TRUE(dosAbsoluteRead(0, 0, sector.data(), sector.size()));
  EXPECT_EQ(sector[510], 0x55);
  // A 1440 KB image has sectors 0 to 2879, so this is the last one and 2880 must be refused for
  // reading and writing alike.
  EXPECT_TRUE(dosAbsoluteRead(0, 2879, sector.data(), sector.size()));
  EXPECT_FALSE(dosAbsoluteRead(0, 2880, sector.data(), sector.size()));
  EXPECT_FALSE(dosAbsoluteWrite(0, 2880, sector.data(), sector.size()));
  EXPECT_FALSE(dosAbsoluteRead(0, 0, sector.data(), 256)) << "a buffer smaller than a sector";
  EXPECT_FALSE(dosAbsoluteRead(1, 0, sector.data(), sector.size())) << "B: is not mapped";

  std::filesystem::path wide = mkfs("wide.img", {"-S", "1024"}, "1440");
  mapA(wide);
  std::vector<uint8_t> large(1024, 0);
  // The 512-byte buffer that served the first image is too small here, where a sector has 1024
  // bytes. A read that ignored this would run past the buffer.
  EXPECT_FALSE(dosAbsoluteRead(0, 0, sector.data(), sector.size()));
  EXPECT_FALSE(dosAbsoluteWrite(0, 1000, sector.data(), sector.size()));
  // With sectors of 1024 bytes the same 1440 KB end at sector 1439.
  EXPECT_TRUE(dosAbsoluteRead(0, 1439, large.data(), large.size()));
  EXPECT_FALSE(dosAbsoluteRead(0, 1440, large.data(), large.size()));
  EXPECT_TRUE(fsckClean(image));
  EXPECT_TRUE(fsckClean(wide));
}

TEST_F(FloppyImageTest, ReadOnlyImageIsAWriteProtectedFloppy) {
  std::filesystem::path image = mformat("a.img", {"-f", "720"});
  // The file has to be put on the image before the permissions change, since mcopy needs to write
  // to it.
  mcopy(image, "KEEP.TXT", "kept");
  std::filesystem::permissions(image, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  std::vector<uint8_t> before = readImage(image);
  mapA(image);
  EXPECT_EQ(dosAllocationInfo(1), 0xF9);
  EXPECT_EQ(dosFreeSpace(1).totalClusters, 713);
  EXPECT_EQ(dosNames("A:*.*"), std::vector<std::string>{"KEEP.TXT"});
  EXPECT_EQ(dosReadFile("A:KEEP.TXT"), "kept");
  // Creating a new file, creating over an old one, deleting and changing attributes are refused,
  // while reading goes on as usual.
  EXPECT_EQ(dosCreate("A:NEW.TXT"), -1);
  EXPECT_EQ(dosCreate("A:KEEP.TXT"), -1);
  EXPECT_FALSE(dosDelete("A:KEEP.TXT"));
  EXPECT_FALSE(dosSetAttributes("A:KEEP.TXT", attrReadOnly));
  std::vector<uint8_t> sector(512);
  EXPECT_TRUE(dosAbsoluteRead(0, 0, sector.data(), sector.size()));
  EXPECT_FALSE(dosAbsoluteWrite(0, 0, sector.data(), sector.size()));
  options.destDrive = 0;
  // This call gives no result to check here, so the byte comparison below shows that it changed
  // nothing.
  writeVolumeLabel("NOPE");
  EXPECT_EQ(readImage(image), before);
  EXPECT_TRUE(fsckClean(image));
}

TEST_F(FloppyImageTest, EachCheckOpensTheImageAgainAndAMissingOneIsABlankDisk) {
  FloppyImage floppy;
  // Neither data nor diskcram exists yet, so createFolder has to make the whole path.
  floppy.path = (temp.path() / "data" / "diskcram" / "a.img").string();
  floppy.blankWhenMissing = true;
  floppy.createFolder = true;
  setDrive(0, std::make_unique<FatImageDrive>(floppy));
  // An image named by a single path is made at the check itself here, whereas a series leaves a
  // blank disk until its first write.
  EXPECT_EQ(dosAllocationInfo(1), 0xF0) << "created at the first check, with its folder";
  EXPECT_EQ(std::filesystem::file_size(floppy.path), 1474560u);
  EXPECT_TRUE(fsckClean(floppy.path));
  ASSERT_EQ(dosWriteFile("A:ONE.TXT", "first disk"), 10);
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 2846);

  // "Insert the next disk": the full image is moved away, the next check finds a blank one.
  std::filesystem::rename(floppy.path, temp.path() / "full.img");
  // The check goes by the path, not by the file opened earlier. The path is now empty, so a fresh
  // blank disk with all 2847 clusters free appears there.
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 2847);
  EXPECT_EQ(dosNames("A:*.*"), std::vector<std::string>{});
  // The file moved away keeps its contents, so the new blank disk did not overwrite it.
  EXPECT_EQ(mtype(temp.path() / "full.img", "::ONE.TXT"), "first disk");

  // Swapped for another format: the check sees the new disk.
  std::filesystem::path other = mformat("other.img", {"-f", "720"});
  // The rename replaces the blank image under the same path, as a user would change disks.
  std::filesystem::rename(other, floppy.path);
  EXPECT_EQ(dosFreeSpace(1).totalClusters, 713);
  EXPECT_TRUE(fsckClean(floppy.path));

  // A named image in a folder that does not exist is not ready, and nothing is created.
  FloppyImage named;
  // createFolder is not set for this image, so blankWhenMissing alone must not make the folder.
  named.path = (temp.path() / "nowhere" / "b.img").string();
  named.blankWhenMissing = true;
  setDrive(1, std::make_unique<FatImageDrive>(named));
  EXPECT_EQ(dosAllocationInfo(2), 0xFF);
  EXPECT_EQ(dosFreeSpace(2).sectorsPerCluster, 0xFFFF);
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "nowhere"));
  // An image that is not FAT at all is not ready either.
  std::filesystem::path junk = temp.write("junk.img", std::string(1474560, 'j'));
  mapA(junk);
  EXPECT_EQ(dosAllocationInfo(1), 0xFF);
  EXPECT_EQ(dosFreeSpace(1).sectorsPerCluster, 0xFFFF);
}

TEST_F(FloppyImageTest, AnImageLockedByAnotherProgramIsNotReady) {
  std::filesystem::path image = mkfs("a.img", {}, "1440");
  mapA(image);
  int other = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  // This descriptor stands for the other program. Its lock conflicts with the drive's although
  // both are in one process, because flock locks belong to separate opens.
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  EXPECT_EQ(dosAllocationInfo(1), 0xFF);
  EXPECT_EQ(dosFreeSpace(1).sectorsPerCluster, 0xFFFF);
  EXPECT_EQ(dosCreate("A:NEW.TXT"), -1);
  ASSERT_EQ(flock(other, LOCK_UN), 0);
  // The drive is ready again without being mapped anew, since the check tries the image afresh.
  EXPECT_EQ(dosAllocationInfo(1), 0xF0);

  // While a file is open for writing the image is locked against others, not against the
  // drive's own calls.
  ASSERT_EQ(dosWriteFile("A:OLD.TXT", "old"), 3);
  int handle = dosCreate("A:NEW.TXT");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dosWrite(handle, "new", 3), 3);
  // Even a shared lock is refused, so the drive's own lock must be exclusive. LOCK_NB keeps the
  // test from waiting for itself.
  EXPECT_NE(flock(other, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(dosGetAttributes("A:OLD.TXT"), attrArchive);
  // These calls must work under the lock that the open file already holds. Locking through another
  // open would conflict with it, even within the same process.
  EXPECT_TRUE(dosSetAttributes("A:OLD.TXT", attrArchive | attrReadOnly));
  EXPECT_TRUE(dosClose(handle));
  // Closing the file must release the image, so that others can lock it at once.
  EXPECT_EQ(flock(other, LOCK_SH | LOCK_NB), 0);
  ::close(other);
  EXPECT_EQ(mtype(image, "::NEW.TXT"), "new");
  EXPECT_EQ(mattribLetters(image, "::OLD.TXT"), "AR");
  EXPECT_TRUE(fsckClean(image));
}

TEST_F(FloppyImageTest, AnImageAtAnOffsetInsideALargerFile) {
  std::filesystem::path volume = mformat("volume.img", {"-f", "360"});
  // The filler of 0xAB before the volume makes a write that forgets the offset visible.
  std::vector<uint8_t> bytes(65536, 0xAB);
  std::vector<uint8_t> inner = readImage(volume);
  bytes.insert(bytes.end(), inner.begin(), inner.end());
  std::filesystem::path image = temp.path() / "container.img";
  writeImage(image, bytes);
  mapA(image, 65536);
  EXPECT_EQ(dosAllocationInfo(1), 0xFD);
  ASSERT_EQ(dosWriteFile("A:INSIDE.TXT", "inside"), 6);
  // mtools takes "@@" and a byte offset after the file name, so it reads the volume in place.
  EXPECT_EQ(mtype(image.string() + "@@65536", "::INSIDE.TXT"), "inside");
  std::vector<uint8_t> after = readImage(image);
  EXPECT_TRUE(std::all_of(after.begin(), after.begin() + 65536, [](uint8_t b) { return b == 0xAB; }));
  // fsckClean is given just a path, so the volume is cut out of the container into a file of its
  // own.
  writeImage(volume, std::vector<uint8_t>(after.begin() + 65536, after.end()));
  EXPECT_TRUE(fsckClean(volume));
}

TEST_F(FloppyImageTest, NamesDosCannotHoldAreListedAndFoundAgainThroughDos) {
  std::filesystem::path image = mkfs("a.img", {}, "1440");
  mapA(image);
  // On the blank disk these files take the first three root entries in this order, at bytes 0, 32
  // and 64 of the sector read below.
  ASSERT_EQ(dosWriteFile("A:N0", "slash"), 5);
  ASSERT_EQ(dosWriteFile("A:N1", "dots"), 4);
  ASSERT_EQ(dosWriteFile("A:N2", "control"), 7);
  std::vector<uint8_t> root(512);
  ASSERT_TRUE(dosAbsoluteRead(0, 19, root.data(), root.size()));
  // Just the 11 name bytes of an entry are replaced. Attributes, first cluster and size stay, so
  // the new name still leads to the old data.
  std::memcpy(&root[0], "A/B     TXT", 11);
  std::memcpy(&root[32], "..         ", 11);
  // Eight bytes of name and three of extension: the spaces drop out, and the entry is listed as X,
  // 1Fh, Y, a dot, a backslash and a slash.
  std::memcpy(&root[64], "X\x1FY     \\/ ", 11);
  ASSERT_TRUE(dosAbsoluteWrite(0, 19, root.data(), root.size()));
  EXPECT_EQ(dosNames("A:*.*"), (std::vector<std::string>{"A/B.TXT", "..", "X\x1FY.\\/"}));
  EXPECT_EQ(dosReadFile("A:A/B.TXT"), "slash");
  EXPECT_EQ(dosReadFile("A:.."), "dots");
  // The slash and backslash here are part of the name. Taking them for path separators would make
  // the file impossible to open or delete.
  EXPECT_EQ(dosReadFile("A:X\x1FY.\\/"), "control");
  EXPECT_TRUE(dosDelete("A:A/B.TXT"));
  EXPECT_TRUE(dosDelete("A:.."));
  EXPECT_TRUE(dosDelete("A:X\x1FY.\\/"));
  EXPECT_EQ(dosNames("A:*.*"), std::vector<std::string>{});
  // With the three one-cluster files deleted, the whole disk is free again, so deletion by these
  // names also released their chains.
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 2847);
  EXPECT_TRUE(fsckClean(image));
}
