// Floppy images as drive A: through the DOS services: files, attributes, labels, disk full,
// the disk check, locks and write protection, damaged volumes never written, sectors of 2048
// and 4096 bytes, power cuts at any write, file data read past the page cache; every result
// read back with mtools and judged by fsck.fat.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "copyrun/volume_label.h"
#include "settings/options.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/fat_image_drive.h"
#include "support/fat_texts.h"
#include "support/fat_tools.h"
#include "platform/fat/medium.h"
#include "platform/fat/volume.h"
#include "platform/fat/volume_fixture.h"
#include "support/temp_dir.h"

namespace {

class FloppyImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAT_TOOLS();
    resetDos();
    options = Options{};
  }
  void TearDown() override {
    resetDos();
    for (uint8_t drive = 0; drive < 4; ++drive) setDrive(drive, nullptr);
  }

  // An image made by a tool, e.g. {"mformat", "-C", "-f", "1440"} or {"mkfs.fat", "-C"}.
  std::filesystem::path mformat(const std::string& name, std::vector<std::string> arguments) {
    std::filesystem::path image = temp.path() / name;
    std::vector<std::string> command = {"mformat", "-C", "-i", image.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back("::");
    ToolRun run = runFatTool(command);
    EXPECT_EQ(run.status, 0) << run.output;
    return image;
  }
  std::filesystem::path mkfs(const std::string& name, std::vector<std::string> arguments,
                             const std::string& kilobytes) {
    std::filesystem::path image = temp.path() / name;
    std::vector<std::string> command = {"mkfs.fat", "-C"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(image.string());
    command.push_back(kilobytes);
    ToolRun run = runFatTool(command);
    EXPECT_EQ(run.status, 0) << run.output;
    return image;
  }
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
    uint16_t block = static_cast<uint16_t>(std::min<size_t>(30720, data.size() - stored));
    int put = dosWrite(handle, data.data() + stored, block);
    if (put < 0) break;
    stored += put;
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
  bool closed = dosClose(handle);
  if (got < 0 || !closed) return std::nullopt;
  return data;
}

std::vector<std::string> dosNames(const std::string& pattern) {
  std::vector<std::string> names;
  FindData data;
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

// The data clusters fsck.fat counts ("N files, used/total clusters").
uint32_t fsckClusters(const std::filesystem::path& image) {
  std::string output = runFatTool({"fsck.fat", "-n", image.string()}).output;
  size_t end = output.rfind(" clusters");
  size_t slash = output.rfind('/', end);
  if (end == std::string::npos || slash == std::string::npos) return 0;
  return static_cast<uint32_t>(std::stoul(output.substr(slash + 1, end - slash - 1)));
}

// The files fsck.fat walks, one "/PATH" per line.
std::string fsckListing(const std::filesystem::path& image) {
  std::string output = runFatTool({"fsck.fat", "-n", "-l", image.string()}).output;
  std::string listing;
  const std::string mark = "Checking file ";
  for (size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at)) {
    at += mark.size();
    size_t end = output.find('\n', at);
    listing += output.substr(at, end - at) + "\n";
  }
  return listing;
}

// A copy of the image whose root entry count fills the root's last sector: the same volume,
// laid out alike by every reader. mtools (4.0.32) leaves a root sector the entries only part
// fill out of the root and starts the data clusters inside it, where mkfs.fat, fsck.fat and
// the FAT format start them after it.
std::filesystem::path wholeSectorRoot(const std::filesystem::path& image) {
  std::vector<uint8_t> bytes = readImage(image);
  RawVolume raw(bytes);
  uint32_t perSector = raw.bytesPerSector / 32;
  uint32_t entries = (raw.rootEntries + perSector - 1) / perSector * perSector;
  bytes[0x11] = static_cast<uint8_t>(entries);
  bytes[0x12] = static_cast<uint8_t>(entries >> 8);
  std::filesystem::path view = image;
  view += ".whole-root";
  writeImage(view, bytes);
  return view;
}

// Where the files of the floppy the damage cases start from lie.
struct FloppyFiles {
  explicit FloppyFiles(const std::vector<uint8_t>& bytes)
      : raw(bytes),
        a(raw.entryOffset(bytes, "A       TXT")),
        b(raw.entryOffset(bytes, "B       TXT")),
        sub(raw.entryOffset(bytes, "SUB        ")),
        c(raw.entryOffset(bytes, "C       TXT", entryCluster(bytes, sub))),
        aChain(raw.chain(bytes, entryCluster(bytes, a))),
        bChain(raw.chain(bytes, entryCluster(bytes, b))),
        cChain(raw.chain(bytes, entryCluster(bytes, c))),
        subCluster(entryCluster(bytes, sub)) {}

  RawVolume raw;
  size_t a, b, sub, c;  // offsets of the entries
  std::vector<uint32_t> aChain, bChain, cChain;
  uint32_t subCluster;
};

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
  EXPECT_EQ(dosGetAttributes("A:RO.TXT"), attrReadOnly | attrArchive);
  EXPECT_EQ(dosGetAttributes("A:SUB"), attrDirectory);
  EXPECT_EQ(dosOpen("A:SUB"), -1);
  EXPECT_EQ(dosCreate("A:RO.TXT"), -1) << "DOS refuses to create over a read-only file";
  EXPECT_FALSE(dosDelete("A:RO.TXT"));
  EXPECT_TRUE(dosSetAttributes("A:RO.TXT", attrArchive));
  EXPECT_TRUE(dosDelete("A:RO.TXT"));
  EXPECT_TRUE(dosDelete("A:ALONGN~1.TXT"));

  std::string listing = runFatTool({"mdir", "-a", "-i", image.string(), "::"}).output;
  EXPECT_EQ(listing.find("A long name"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("RO       TXT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("HIDDEN   TXT"), std::string::npos) << listing;
  EXPECT_NE(mlabelShown(image).find("DISKONE"), std::string::npos);
  EXPECT_TRUE(fsckClean(image)) << "no long-name part left without its file";
}

TEST_F(FloppyImageTest, VolumeLabelWrittenIntoTheRootDirectory) {
  std::filesystem::path image = mkfs("a.img", {}, "1440");
  mapA(image);
  ASSERT_EQ(dosWriteFile("A:FIRST.TXT", "first"), 5);
  ASSERT_EQ(dosWriteFile("A:SECOND.TXT", "second"), 6);
  ASSERT_TRUE(dosDelete("A:FIRST.TXT"));  // a deleted entry before the end of the directory
  options.destDrive = 0;
  writeVolumeLabel("BACKUP 1");
  EXPECT_NE(mlabelShown(image).find("Volume label is BACKUP 1"), std::string::npos)
      << mlabelShown(image);
  writeVolumeLabel("SECOND DISK");
  EXPECT_NE(mlabelShown(image).find("Volume label is SECOND DISK"), std::string::npos)
      << mlabelShown(image);
  EXPECT_EQ(dosNames("A:*.*"), std::vector<std::string>{"SECOND.TXT"}) << "labels are not found";
  EXPECT_EQ(dosReadFile("A:SECOND.TXT"), "second");
  EXPECT_TRUE(fsckClean(image));
}

// What the catalogue of the disks lists of a disk, against mtools: the image by its canonical
// path, the serial number and label, each file with its short name, long name, size and write
// time; hidden files too, the label left out; the label the check found kept beside a new one.
TEST_F(FloppyImageTest, TheCatalogueListsADiskAsMtoolsShowsIt) {
  std::filesystem::path image =
      mformat("box.img", {"-f", "360", "-N", "1234ABCD", "-v", "BOX ONE"});
  mcopy(image, "notes.txt", "lower case, in the case bits");
  mcopy(image, "README.TXT", "eight-three");
  mcopy(image, "Über, 001.txt", "a long name of code page 437");
  ASSERT_EQ(runFatTool({"mattrib", "-i", image.string(), "+h", "::README.TXT"}).status, 0);
  std::filesystem::path link = temp.path() / "link.img";
  std::filesystem::create_symlink(image, link);
  mapA(link);
  ASSERT_NE(dosFreeSpace(1).sectorsPerCluster, 0xFFFF);

  std::optional<DiskListing> disk = driveAt(0)->listing();
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->disk, std::filesystem::canonical(image).string());
  EXPECT_EQ(disk->serial, "1234-ABCD");
  EXPECT_EQ(disk->serial, mdirSerial(image));
  EXPECT_EQ(disk->label, "BOX ONE");
  EXPECT_FALSE(disk->device);
  std::vector<MdirEntry> shown = mdirEntries(image);
  ASSERT_EQ(disk->files.size(), 3u);
  ASSERT_EQ(shown.size(), 3u);
  for (size_t i = 0; i < shown.size(); ++i) {
    const DiskIndexRow& file = disk->files[i];
    SCOPED_TRACE(file.dosName);
    std::string hostName = file.longName.empty() ? file.dosName : file.longName;
    EXPECT_EQ(hostName, shown[i].longName.empty() ? shown[i].shortName : shown[i].longName);
    EXPECT_EQ(file.bytes, shown[i].bytes);
    EXPECT_EQ(file.written.substr(0, 16), shown[i].date + " " + shown[i].time);
  }
  EXPECT_EQ(disk->files[0].dosName, "NOTES.TXT");
  EXPECT_EQ(disk->files[0].longName, "notes.txt");
  EXPECT_EQ(disk->files[1].longName, "") << "README.TXT is its own name";
  EXPECT_EQ(disk->files[2].dosName, "ÜBER_0~1.TXT");

  options.destDrive = 0;
  writeVolumeLabel("NEW LABEL");
  disk = driveAt(0)->listing();
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->label, "NEW LABEL");
  EXPECT_EQ(disk->labelAtCheck, "BOX ONE");

  // A boot sector without the extended record has no serial number.
  resetDos();
  std::vector<uint8_t> bytes = readImage(image);
  bytes[0x26] = 0;
  writeImage(image, bytes);
  mapA(image);
  disk = driveAt(0)->listing();
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->serial, "");
  EXPECT_EQ(mdirSerial(image), "");
}

// An image's folders through DOS: searched, made with a long name, written into, listed by the
// catalogue under their paths, and removed once empty, as mtools and fsck.fat read them.
TEST_F(FloppyImageTest, FoldersAreSearchedMadeListedAndRemovedThroughDos) {
  std::filesystem::path image = mformat("tree.img", {"-f", "1440"});
  ASSERT_EQ(runFatTool({"mmd", "-i", image.string(), "::docs"}).status, 0);
  mcopy(image, "docs/readme.txt", "read me");
  mapA(image);
  ASSERT_NE(dosFreeSpace(1).sectorsPerCluster, 0xFFFF);

  EXPECT_EQ(dosNames("A:*.*"), std::vector<std::string>{}) << "folders only where asked for";
  std::vector<FindEntry> top = driveAt(0)->find("*.*", attrDirectory);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].name, "DOCS");
  EXPECT_EQ(top[0].longName, "docs");
  EXPECT_TRUE(top[0].attributes & attrDirectory);
  EXPECT_EQ(dosNames("A:DOCS\\*.*"), std::vector<std::string>{"README.TXT"});
  EXPECT_EQ(dosReadFile("A:DOCS\\README.TXT"), "read me");

  auto* drive = static_cast<FatImageDrive*>(driveAt(0));
  std::string gnome = "DOCS\\GNOMET~1";
  ASSERT_TRUE(drive->makeFolder(gnome, "Gnome things"));
  EXPECT_EQ(gnome, "DOCS\\GNOMET~1");
  std::string again = "DOCS\\GNOMET~1";
  EXPECT_FALSE(drive->makeFolder(again, "gnome THINGS")) << "the long name is taken in any case";
  EXPECT_EQ(dosFolderRoom(0, "DOCS\\GNOMET~1"), 14) << "a cluster of 16 entries, . and .. in it";
  std::string file = "A:DOCS\\GNOMET~1\\CHANGE~1.GZ";
  int handle = dosCreateNewNamed(file, "changelog.Debian.gz");
  ASSERT_GE(handle, 0);
  ASSERT_EQ(dosWrite(handle, "changes", 7), 7);
  ASSERT_TRUE(dosClose(handle));
  EXPECT_EQ(dosFolderRoom(0, "DOCS\\GNOMET~1"), 11) << "two long-name parts and a short entry";

  std::optional<DiskListing> disk = driveAt(0)->listing();
  ASSERT_TRUE(disk);
  ASSERT_EQ(disk->files.size(), 2u);
  EXPECT_EQ(disk->files[0].dosName, "DOCS\\README.TXT");
  EXPECT_EQ(disk->files[0].longName, "docs/readme.txt");
  EXPECT_EQ(disk->files[1].dosName, "DOCS\\GNOMET~1\\CHANGE~1.GZ");
  EXPECT_EQ(disk->files[1].longName, "docs/Gnome things/changelog.Debian.gz");
  EXPECT_EQ(mtype(image, "::docs/Gnome things/changelog.Debian.gz"), "changes");
  EXPECT_TRUE(fsckClean(image));

  EXPECT_FALSE(drive->removeFolder("DOCS\\GNOMET~1")) << "not empty";
  ASSERT_TRUE(dosDelete("A:DOCS\\GNOMET~1\\CHANGE~1.GZ"));
  EXPECT_TRUE(drive->removeFolder("DOCS\\GNOMET~1"));
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 2847 - 2) << "DOCS and README.TXT";
  EXPECT_TRUE(fsckClean(image));
}

TEST_F(FloppyImageTest, DiskFullAndRootFullLeaveConsistentImages) {
  std::filesystem::path full = mformat("full.img", {"-f", "160"});  // 313 clusters, 64 entries
  mapA(full);
  ASSERT_EQ(dosWriteFile("A:SMALL.TXT", "small"), 5);
  std::string data = patterned(200000, 2);
  EXPECT_EQ(dosWriteFile("A:BIG.BIN", data), 312 * 512) << "a short write, then a clean close";
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 0);
  EXPECT_EQ(mcopyOut(full, "::BIG.BIN"), data.substr(0, 312 * 512));
  EXPECT_TRUE(fsckClean(full));

  std::filesystem::path crowded = mformat("crowded.img", {"-f", "160"});
  mapA(crowded);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(dosWriteFile("A:F" + std::to_string(i) + ".TXT", "x"), 1) << i;
  }
  EXPECT_EQ(dosCreate("A:ONEMORE.TXT"), -1) << "the root directory is full";
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 313 - 64);
  EXPECT_EQ(dosNames("A:*.*").size(), 64u);
  EXPECT_TRUE(fsckClean(crowded));
}

// The free entries of the root directory, as the planner needs them: deleted and never-used
// entries both take a new file; a new label goes only into a never-used one.
TEST_F(FloppyImageTest, FreeSpaceCountsTheFreeEntriesOfTheRoot) {
  std::filesystem::path image = mformat("root.img", {"-f", "160"});  // 64 entries
  mapA(image);
  DiskFreeSpace space = dosFreeSpace(1);
  EXPECT_EQ(space.freeRootEntries, 64);
  EXPECT_EQ(space.neverUsedRootEntries, 64);
  EXPECT_FALSE(space.hasLabel);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(dosWriteFile("A:F" + std::to_string(i) + ".TXT", "x"), 1);
  ASSERT_TRUE(dosDelete("A:F1.TXT"));
  EXPECT_EQ(dosFreeSpace(1).freeRootEntries, 64 - 4);
  EXPECT_EQ(dosFreeSpace(1).neverUsedRootEntries, 64 - 5);
  ASSERT_EQ(runFatTool({"mlabel", "-i", image.string(), "::DISK"}).status, 0);
  space = dosFreeSpace(1);
  EXPECT_EQ(space.freeRootEntries, 64 - 4 - 1);  // four files and the label
  EXPECT_EQ(space.neverUsedRootEntries, 64 - 5);  // mlabel took F1's deleted entry
  EXPECT_TRUE(space.hasLabel);
  for (int i = 5; i < 64; ++i) ASSERT_EQ(dosWriteFile("A:F" + std::to_string(i) + ".TXT", "x"), 1);
  space = dosFreeSpace(1);
  EXPECT_EQ(space.freeRootEntries, 0);
  EXPECT_EQ(space.neverUsedRootEntries, 0);
  EXPECT_TRUE(fsckClean(image));
}

TEST_F(FloppyImageTest, DamagedVolumesAreReportedAndNeverWritten) {
  // Made by the tools: files, a subdirectory holding a file, a long name, a deleted file and
  // a label; then damaged byte by byte.
  std::filesystem::path made = mkfs("made.img", {}, "1440");
  mcopy(made, "A.TXT", patterned(1500, 1));  // 3 clusters
  mcopy(made, "B.TXT", patterned(1000, 2));  // 2 clusters
  ASSERT_EQ(runFatTool({"mmd", "-i", made.string(), "::SUB"}).status, 0);
  mcopy(made, "SUB/C.TXT", patterned(700, 3));
  mcopy(made, "A long name.txt", "long");
  mcopy(made, "GONE.TXT", "gone");
  ASSERT_EQ(runFatTool({"mdel", "-i", made.string(), "::GONE.TXT"}).status, 0);
  ASSERT_EQ(runFatTool({"mlabel", "-i", made.string(), "::FLOPPY"}).status, 0);
  ASSERT_TRUE(fsckClean(made));
  const std::vector<uint8_t> start = readImage(made);
  const FloppyFiles files(start);
  ASSERT_EQ(files.aChain.size(), 3u);
  ASSERT_EQ(files.bChain.size(), 2u);
  ASSERT_EQ(files.cChain.size(), 2u);

  using Patch = void (*)(std::vector<uint8_t>&, const FloppyFiles&);
  struct Case {
    const char* what;
    Patch patch;
    ChainDamage damage;
    const char* path;
    bool cleanOnceWritten = false;  // fsck.fat finds nothing once the program has written it
  };
  const Case cases[] = {
      {"as made", [](auto&, auto&) {}, ChainDamage::none, "", true},
      // A write of the FAT copies cut short: made equal before the program writes.
      {"a chain no entry reaches in the second FAT copy only", [](auto& b, auto& f) {
         f.raw.setNextIn(b, 1, 1000, 1001);
         f.raw.setNextIn(b, 1, 1001, f.raw.endOfChain());
       }, ChainDamage::none, "", true},
      {"the FAT copies disagree on A.TXT's chain", [](auto& b, auto& f) {
         f.raw.setNextIn(b, 1, f.aChain[1], f.raw.endOfChain());
         f.raw.setNextIn(b, 1, f.aChain[2], 0);
       }, ChainDamage::copiesDiffer, "\\"},
      {"lost clusters", [](auto& b, auto& f) {
         f.raw.setNext(b, 1000, f.raw.endOfChain());
         f.raw.setNext(b, 1001, 1002);
         f.raw.setNext(b, 1002, f.raw.endOfChain());
       }, ChainDamage::none, ""},
      {"B.TXT's chain longer than its size", [](auto& b, auto& f) {
         f.raw.setNext(b, f.bChain.back(), 1500);
         f.raw.setNext(b, 1500, f.raw.endOfChain());
       }, ChainDamage::none, ""},
      {"A.TXT's last cluster linked to B.TXT's first", [](auto& b, auto& f) {
         f.raw.setNext(b, f.aChain.back(), f.bChain.front());
       }, ChainDamage::crossLink, "\\B.TXT"},
      {"B.TXT starts inside A.TXT", [](auto& b, auto& f) {
         setEntryCluster(b, f.b, f.aChain[1]);
       }, ChainDamage::crossLink, "\\B.TXT"},
      {"A.TXT loops back to its start", [](auto& b, auto& f) {
         f.raw.setNext(b, f.aChain.back(), f.aChain.front());
       }, ChainDamage::loop, "\\A.TXT"},
      {"A.TXT's chain a cluster shorter than its size", [](auto& b, auto& f) {
         f.raw.setNext(b, f.aChain[1], f.raw.endOfChain());
       }, ChainDamage::shorterThanSize, "\\A.TXT"},
      {"SUB\\C.TXT starts in B.TXT", [](auto& b, auto& f) {
         setEntryCluster(b, f.c, f.bChain.front());
       }, ChainDamage::crossLink, "\\SUB\\C.TXT"},
      {"SUB\\C.TXT runs into B.TXT", [](auto& b, auto& f) {
         f.raw.setNext(b, f.cChain.front(), f.bChain.back());
       }, ChainDamage::crossLink, "\\SUB\\C.TXT"},
      {"A.TXT runs past the last cluster", [](auto& b, auto& f) {
         f.raw.setNext(b, f.aChain[1], f.raw.clusterCount + 2);
       }, ChainDamage::brokenLink, "\\A.TXT"},
      {"A.TXT runs into a free cluster", [](auto& b, auto& f) {
         f.raw.setNext(b, f.aChain[1], 2000);
       }, ChainDamage::brokenLink, "\\A.TXT"},
      {"B.TXT starts past the last cluster", [](auto& b, auto& f) {
         setEntryCluster(b, f.b, 2900);
       }, ChainDamage::startOutOfRange, "\\B.TXT"},
      {"SUB's chain loops", [](auto& b, auto& f) {
         f.raw.setNext(b, f.subCluster, f.subCluster);
       }, ChainDamage::loop, "\\SUB"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = start;
    c.patch(bytes, files);
    std::filesystem::path image = temp.path() / ("case" + std::to_string(++number) + ".img");
    writeImage(image, bytes);
    MemoryMedium medium(bytes, false);
    MountResult mounted = FatVolume::mount(medium);
    ASSERT_TRUE(mounted.volume);
    EXPECT_EQ(mounted.volume->chains().damage, c.damage)
        << chainDamageText(mounted.volume->chains().damage);
    EXPECT_EQ(mounted.volume->chains().path, c.path);

    mapA(image);
    DiskFreeSpace space = dosFreeSpace(1);
    ASSERT_NE(space.sectorsPerCluster, 0xFFFF) << "a damaged disk is still ready";
    EXPECT_EQ(space.damaged, c.damage != ChainDamage::none);
    EXPECT_EQ(dosNames("A:*.*"),
              (std::vector<std::string>{"A.TXT", "B.TXT", "ALONGN~1.TXT"})) << "reads work";
    if (c.damage == ChainDamage::none) {
      EXPECT_EQ(dosWriteFile("A:NEW.TXT", patterned(5000, 4)), 5000);
      EXPECT_TRUE(dosDelete("A:A.TXT"));
      EXPECT_EQ(mcopyOut(image, "::NEW.TXT"), patterned(5000, 4));
      EXPECT_EQ(mcopyOut(image, "::B.TXT"), patterned(1000, 2));
      EXPECT_EQ(mcopyOut(image, "::SUB/C.TXT"), patterned(700, 3));
      if (c.cleanOnceWritten) {
        EXPECT_TRUE(fsckClean(image)) << "what the program wrote on the sound disk";
      }
      continue;
    }
    EXPECT_EQ(dosCreate("A:NEW.TXT"), -1);
    EXPECT_EQ(dosCreate("A:B.TXT"), -1) << "no truncation";
    EXPECT_FALSE(dosDelete("A:A.TXT"));
    EXPECT_FALSE(dosDelete("A:ALONGN~1.TXT"));
    EXPECT_FALSE(dosSetAttributes("A:B.TXT", attrArchive | attrReadOnly));
    options.destDrive = 0;
    writeVolumeLabel("NOPE");
    EXPECT_TRUE(dosFreeSpace(1).damaged);
    EXPECT_EQ(readImage(image), bytes) << "byte for byte as it was";
    EXPECT_FALSE(fsckClean(image)) << "fsck.fat finds it damaged too";
  }
}

TEST_F(FloppyImageTest, SectorsOf2048And4096BytesWithARootEndingInsideASector) {
  // mkfs.fat keeps 224 root entries: 3.5 sectors of 2048 bytes, 1.75 of 4096.
  CraftedLayout crafted;  // 80 entries: 1.25 sectors
  crafted.bytesPerSector = 2048;
  crafted.rootEntries = 80;
  crafted.totalSectors = 720;
  crafted.sectorsPerFat = 1;
  crafted.sectorsPerTrack = 9;
  std::filesystem::path craftedImage = temp.path() / "crafted.img";
  writeImage(craftedImage, craftImage(crafted));
  struct Case {
    std::filesystem::path image;
    uint16_t bytesPerSector;
    uint16_t rootEntries;
  };
  const Case cases[] = {{mkfs("s2048.img", {"-S", "2048"}, "1440"), 2048, 224},
                        {mkfs("s4096.img", {"-S", "4096"}, "1440"), 4096, 224},
                        {craftedImage, 2048, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.filename().string());
    ASSERT_EQ(readImage(c.image)[0x11], c.rootEntries & 0xFF);
    mapA(c.image);
    DiskFreeSpace space = dosFreeSpace(1);
    EXPECT_EQ(space.bytesPerSector, c.bytesPerSector);
    EXPECT_EQ(space.totalClusters, fsckClusters(c.image)) << "clusters as fsck.fat counts them";
    EXPECT_EQ(space.freeClusters, space.totalClusters);
    std::string data = patterned(20000, 5);
    ASSERT_EQ(dosWriteFile("A:ONE.TXT", "one\r\n"), 5);
    ASSERT_EQ(dosWriteFile("A:TWO.BIN", data), 20000);
    // Every entry of the root, those of its part-filled last sector too, and not one more.
    std::string listing = "/ONE.TXT\n/TWO.BIN\n";
    for (int i = 2; i < c.rootEntries; ++i) {
      ASSERT_EQ(dosWriteFile("A:F" + std::to_string(i), std::to_string(i)),
                static_cast<int64_t>(std::to_string(i).size())) << i;
      listing += "/F" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(dosCreate("A:ONEMORE"), -1) << "the root directory is full";
    EXPECT_TRUE(fsckClean(c.image));
    EXPECT_EQ(fsckListing(c.image), listing);

    std::filesystem::path view = wholeSectorRoot(c.image);
    EXPECT_TRUE(fsckClean(view));
    EXPECT_EQ(mtype(view, "::ONE.TXT"), "one\r\n");
    EXPECT_EQ(mcopyOut(view, "::TWO.BIN"), data);
    std::string last = "F" + std::to_string(c.rootEntries - 1);
    EXPECT_EQ(mtype(view, "::" + last), std::to_string(c.rootEntries - 1));
    std::string bare = mdirBare(view);
    EXPECT_EQ(std::count(bare.begin(), bare.end(), '\n'), c.rootEntries) << bare;
    EXPECT_EQ(dosReadFile("A:TWO.BIN"), data);
  }
}

TEST_F(FloppyImageTest, FormatsBeyondTheStandardFloppies) {
  // 2.88 MB with one sector per cluster: FAT16 with about 5700 clusters.
  std::filesystem::path fat16 = mformat("fat16.img", {"-f", "2880", "-c", "1"});
  mapA(fat16);
  EXPECT_EQ(dosAllocationInfo(1), 0xF0);
  DiskFreeSpace space = dosFreeSpace(1);
  EXPECT_EQ(space.sectorsPerCluster, 1);
  EXPECT_EQ(space.totalClusters, 5698);
  std::string big = patterned(2500000, 3);
  EXPECT_EQ(dosWriteFile("A:BIG.BIN", big), 2500000);
  EXPECT_EQ(dosWriteFile("A:SMALL.TXT", "small"), 5);
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 5698 - 4883 - 1);
  EXPECT_EQ(mcopyOut(fat16, "::BIG.BIN"), big);
  EXPECT_EQ(dosReadFile("A:BIG.BIN"), big);
  EXPECT_TRUE(fsckClean(fat16));

  // More than 6000 clusters: the total is reported, so that the disk check can refuse it.
  std::filesystem::path large = mkfs("large.img", {"-s", "1", "-M", "0xF0"}, "4096");
  mapA(large);
  EXPECT_EQ(dosFreeSpace(1).totalClusters, 8095);
  EXPECT_NE(runFatTool({"fsck.fat", "-n", large.string()}).output.find("/8095 clusters"),
            std::string::npos);
  EXPECT_TRUE(fsckClean(large));

  // Sectors of 1024 bytes.
  std::filesystem::path wide = mkfs("wide.img", {"-S", "1024"}, "1440");
  mapA(wide);
  EXPECT_EQ(dosFreeSpace(1).bytesPerSector, 1024);
  ASSERT_EQ(dosWriteFile("A:WIDE.TXT", patterned(3000, 4)), 3000);
  EXPECT_EQ(mcopyOut(wide, "::WIDE.TXT"), patterned(3000, 4));
  EXPECT_TRUE(fsckClean(wide));
}

TEST_F(FloppyImageTest, ReadOnlyImageIsAWriteProtectedFloppy) {
  std::filesystem::path image = mformat("a.img", {"-f", "720"});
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
  EXPECT_EQ(dosCreate("A:NEW.TXT"), -1);
  EXPECT_EQ(dosCreate("A:KEEP.TXT"), -1);
  EXPECT_FALSE(dosDelete("A:KEEP.TXT"));
  EXPECT_FALSE(dosSetAttributes("A:KEEP.TXT", attrReadOnly));
  options.destDrive = 0;
  writeVolumeLabel("NOPE");
  EXPECT_EQ(readImage(image), before);
  EXPECT_TRUE(fsckClean(image));
}

// A pass ends on the disk it began on. A blank disk still to be made is made by the pass's
// first write, not by its start; an image swapped during a pass takes none of its writes, and
// the commit says the pass is lost, so that no source is deleted for a copy the disk never got.
TEST_F(FloppyImageTest, APassEndsOnTheDiskItBeganOn) {
  FloppyImage floppy;
  floppy.path = (temp.path() / "a.img").string();
  floppy.blankWhenMissing = true;
  setDrive(0, std::make_unique<FatImageDrive>(floppy));
  ASSERT_EQ(dosFreeSpace(1).freeClusters, 2847);
  ASSERT_TRUE(dosStartPass(0));
  EXPECT_TRUE(dosCommitPass(0));
  EXPECT_FALSE(std::filesystem::exists(floppy.path)) << "a pass that wrote nothing made nothing";

  ASSERT_TRUE(dosStartPass(0));
  std::string name = "A:FIRST.TXT";
  int handle = dosCreateNewNamed(name, "");
  ASSERT_GE(handle, 0);
  ASSERT_EQ(dosWrite(handle, "first", 5), 5);
  ASSERT_TRUE(dosClose(handle));
  EXPECT_TRUE(std::filesystem::exists(floppy.path)) << "made by the first write";
  ASSERT_TRUE(dosCommitPass(0));
  EXPECT_EQ(mtype(floppy.path, "::FIRST.TXT"), "first");

  ASSERT_TRUE(dosStartPass(0));
  name = "A:SECOND.TXT";
  handle = dosCreateNewNamed(name, "");
  ASSERT_GE(handle, 0);
  ASSERT_EQ(dosWrite(handle, "second", 6), 6);
  ASSERT_TRUE(dosClose(handle));
  std::filesystem::rename(floppy.path, temp.path() / "taken-out.img");
  std::filesystem::path other = mformat("other.img", {"-f", "1440"});
  std::filesystem::rename(other, floppy.path);
  name = "A:THIRD.TXT";
  EXPECT_LT(dosCreateNewNamed(name, ""), 0) << "the other disk takes nothing of the pass";
  EXPECT_FALSE(dosCommitPass(0));
  EXPECT_EQ(mdirBare(floppy.path), "") << mdirBare(floppy.path);
  EXPECT_EQ(mtype(temp.path() / "taken-out.img", "::FIRST.TXT"), "first");
  EXPECT_TRUE(fsckClean(temp.path() / "taken-out.img"));
  dosResetDisk();
}

TEST_F(FloppyImageTest, EachCheckOpensTheImageAgainAndAMissingOneIsABlankDisk) {
  FloppyImage floppy;
  floppy.path = (temp.path() / "data" / "diskcram" / "a.img").string();
  floppy.blankWhenMissing = true;
  floppy.createFolder = true;
  setDrive(0, std::make_unique<FatImageDrive>(floppy));
  EXPECT_EQ(dosAllocationInfo(1), 0xF0) << "a blank disk at the first check";
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 2847);
  EXPECT_EQ(folderListing(temp.path() / "data" / "diskcram"),
            std::vector<std::string>{".a.img." + std::to_string(getpid()) + ".claim"})
      << "no image before the first write: the folder holds the disk's claim alone";
  ASSERT_EQ(dosWriteFile("A:ONE.TXT", "first disk"), 10);
  EXPECT_EQ(std::filesystem::file_size(floppy.path), 1474560u) << "made then, with its folder";
  EXPECT_TRUE(fsckClean(floppy.path));
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 2846);

  // "Insert the next disk": the full image is moved away, the next check finds a blank one.
  std::filesystem::rename(floppy.path, temp.path() / "full.img");
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 2847);
  EXPECT_EQ(dosNames("A:*.*"), std::vector<std::string>{});
  EXPECT_EQ(mtype(temp.path() / "full.img", "::ONE.TXT"), "first disk");

  // Swapped for another format: the check sees the new disk.
  std::filesystem::path other = mformat("other.img", {"-f", "720"});
  std::filesystem::rename(other, floppy.path);
  EXPECT_EQ(dosFreeSpace(1).totalClusters, 713);
  EXPECT_TRUE(fsckClean(floppy.path));

  // A named image in a folder that does not exist is not ready, and nothing is created.
  FloppyImage named;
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
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  EXPECT_EQ(dosAllocationInfo(1), 0xFF);
  EXPECT_EQ(dosFreeSpace(1).sectorsPerCluster, 0xFFFF);
  EXPECT_EQ(dosCreate("A:NEW.TXT"), -1);
  EXPECT_EQ(dosExtendedError(), errorSharingViolation) << "the check tells why";
  // A second drive on the same image stands for another instance of the program.
  ASSERT_EQ(flock(other, LOCK_UN), 0);
  FloppyImage same;
  same.path = image.string();
  setDrive(1, std::make_unique<FatImageDrive>(same));
  EXPECT_EQ(dosAllocationInfo(2), 0xF0);
  EXPECT_EQ(dosExtendedError(), 0);
  EXPECT_EQ(dosAllocationInfo(1), 0xFF) << "B: holds the disk from its check on";
  EXPECT_EQ(dosExtendedError(), errorSharingViolation);
  dosResetDisk();  // B:'s run ends
  EXPECT_EQ(dosAllocationInfo(1), 0xF0);
  EXPECT_EQ(dosExtendedError(), 0);

  // From the check to the disk reset the image is locked against others, not against the
  // drive's own calls.
  EXPECT_NE(flock(other, LOCK_SH | LOCK_NB), 0);
  ASSERT_EQ(dosWriteFile("A:OLD.TXT", "old"), 3);
  EXPECT_NE(flock(other, LOCK_SH | LOCK_NB), 0);
  int handle = dosCreate("A:NEW.TXT");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dosWrite(handle, "new", 3), 3);
  EXPECT_EQ(dosGetAttributes("A:OLD.TXT"), attrArchive);
  EXPECT_TRUE(dosSetAttributes("A:OLD.TXT", attrArchive | attrReadOnly));
  EXPECT_TRUE(dosClose(handle));
  EXPECT_NE(flock(other, LOCK_SH | LOCK_NB), 0) << "held to the end of the run";
  dosResetDisk();
  EXPECT_EQ(flock(other, LOCK_SH | LOCK_NB), 0);
  ::close(other);
  EXPECT_EQ(mtype(image, "::NEW.TXT"), "new");
  EXPECT_EQ(mattribLetters(image, "::OLD.TXT"), "AR");
  EXPECT_TRUE(fsckClean(image));
}

TEST_F(FloppyImageTest, AnImageAtAnOffsetInsideALargerFile) {
  std::filesystem::path volume = mformat("volume.img", {"-f", "360"});
  std::vector<uint8_t> bytes(65536, 0xAB);
  std::vector<uint8_t> inner = readImage(volume);
  bytes.insert(bytes.end(), inner.begin(), inner.end());
  std::filesystem::path image = temp.path() / "container.img";
  writeImage(image, bytes);
  mapA(image, 65536);
  EXPECT_EQ(dosAllocationInfo(1), 0xFD);
  ASSERT_EQ(dosWriteFile("A:INSIDE.TXT", "inside"), 6);
  EXPECT_EQ(mtype(image.string() + "@@65536", "::INSIDE.TXT"), "inside");
  std::vector<uint8_t> after = readImage(image);
  EXPECT_TRUE(std::all_of(after.begin(), after.begin() + 65536, [](uint8_t b) { return b == 0xAB; }));
  writeImage(volume, std::vector<uint8_t>(after.begin() + 65536, after.end()));
  EXPECT_TRUE(fsckClean(volume));
}

TEST_F(FloppyImageTest, NamesDosCannotHoldAreListedAndFoundAgainThroughDos) {
  std::filesystem::path image = mkfs("a.img", {}, "1440");
  mcopy(image, "N0", "slash");
  mcopy(image, "N1", "dots");
  mcopy(image, "N2", "control");
  std::vector<uint8_t> bytes = readImage(image);
  const size_t root = 19 * 512;
  std::memcpy(&bytes[root], "A/B     TXT", 11);
  std::memcpy(&bytes[root + 32], "..         ", 11);
  std::memcpy(&bytes[root + 64], "X\x1FY     \\/ ", 11);
  writeImage(image, bytes);
  mapA(image);
  EXPECT_EQ(dosNames("A:*.*"), (std::vector<std::string>{"A/B.TXT", "..", "X\x1FY.\\/"}));
  EXPECT_EQ(dosReadFile("A:A/B.TXT"), "slash");
  EXPECT_EQ(dosReadFile("A:.."), "dots");
  EXPECT_EQ(dosReadFile("A:X\x1FY.\\/"), "control");
  EXPECT_TRUE(dosDelete("A:A/B.TXT"));
  EXPECT_TRUE(dosDelete("A:.."));
  EXPECT_TRUE(dosDelete("A:X\x1FY.\\/"));
  EXPECT_EQ(dosNames("A:*.*"), std::vector<std::string>{});
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 2847);
  EXPECT_TRUE(fsckClean(image));
}

namespace {

// The image as the FAT code writes it, each write and sync noted in order.
struct DiskEvent {
  bool sync = false;
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;  // of a write
};

class NotingMedium : public Medium {
 public:
  NotingMedium(Medium& image_, std::shared_ptr<std::vector<DiskEvent>> events_)
      : image(image_), events(std::move(events_)) {}
  uint64_t size() const override { return image.size(); }
  bool writable() const override { return image.writable(); }
  bool read(uint64_t offset, uint8_t* buffer, size_t count) override {
    return image.read(offset, buffer, count);
  }
  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    events->push_back({false, offset, std::vector<uint8_t>(buffer, buffer + count)});
    return image.write(offset, buffer, count);
  }
  bool sync() override {
    events->push_back({true, 0, {}});
    return image.sync();
  }
  bool readStable(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) override {
    return image.readStable(offset, buffer, count, ahead);
  }

 private:
  Medium& image;
  std::shared_ptr<std::vector<DiskEvent>> events;
};

// The lines of fsck.fat's report that tell of more than clusters nothing points to, the FATs
// differing while an update of a chain has reached only one, and long-name parts without their
// short entry: what no power cut may leave.
std::vector<std::string> fsckFaults(const std::string& report) {
  static const char* const harmless[] = {
      "fsck.fat ", "Leaving filesystem unchanged.", "FATs differ but appear to be intact",
      "Using first FAT", "Reclaimed ", "unused cluster",
      // Long-name parts whose short entry is gone, of a file deleted or not yet written: no
      // reader shows them.
      "Orphaned long file name part", "  Auto-deleting.",
  };
  std::vector<std::string> faults;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || (line.find(" files, ") != std::string::npos &&
                         line.find(" clusters") != std::string::npos)) {
      continue;  // "img: 3 files, 10/2847 clusters"
    }
    bool known = false;
    for (const char* text : harmless) known = known || line.find(text) != std::string::npos;
    if (!known) faults.push_back(line);
  }
  return faults;
}


// Between two syncs a disk may keep the writes in any order, some of them or none; a sync is
// the only barrier. Judges every disk a power cut could leave of `events`, starting from
// `durable` (which ends as what the last sync put on the disk): fsck.fat, an independent check
// of the chains and the program's mount, `alsoCheck` where given, and fsck.fat again once the
// next pass repaired what the cut left. File data never decides
// what they find: only the writes of the boot sector, the FATs and the root are split into
// sectors and taken or left one by one. The number of disks judged.
size_t judgePowerCuts(const std::vector<DiskEvent>& events, std::vector<uint8_t>& durable,
                      const std::filesystem::path& cut,
                      const std::function<void(FatVolume&, const std::string&)>& alsoCheck) {
  const RawVolume raw(durable);
  struct Piece {
    uint64_t offset;
    std::vector<uint8_t> bytes;
  };
  std::vector<std::vector<Piece>> intervals(1);
  for (const DiskEvent& event : events) {
    if (event.sync) {
      if (!intervals.back().empty()) intervals.emplace_back();
      continue;
    }
    if (event.offset >= raw.dataOffset) {
      intervals.back().push_back({event.offset, event.bytes});
      continue;
    }
    for (size_t at = 0; at < event.bytes.size(); at += raw.bytesPerSector) {
      auto from = event.bytes.begin() + static_cast<std::ptrdiff_t>(at);
      intervals.back().push_back(
          {event.offset + at, std::vector<uint8_t>(from, from + raw.bytesPerSector)});
    }
  }
  std::set<std::vector<uint8_t>> judged;  // the metadata of the disks judged so far
  size_t disks = 0;
  for (size_t interval = 0; interval < intervals.size(); ++interval) {
    // A sector written as the disk already holds it changes nothing, whether it lands or not
    // (the FAT copies go out in one write, the unchanged sectors between them with it).
    std::vector<Piece> pieces;
    for (const Piece& piece : intervals[interval]) {
      bool rewrittenBefore = std::any_of(pieces.begin(), pieces.end(), [&](const Piece& earlier) {
        return earlier.offset < piece.offset + piece.bytes.size() &&
               piece.offset < earlier.offset + earlier.bytes.size();
      });
      bool unchanged = std::equal(piece.bytes.begin(), piece.bytes.end(),
                                  durable.begin() + static_cast<std::ptrdiff_t>(piece.offset));
      if (rewrittenBefore || !unchanged) pieces.push_back(piece);
    }
    if (pieces.size() > 14) {
      ADD_FAILURE() << "too many writes between two syncs to try every part: " << pieces.size();
      return disks;
    }
    for (uint32_t kept = 0; kept < (1u << pieces.size()); ++kept) {
      std::vector<uint8_t> disk = durable;
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (kept & (1u << i)) std::copy(pieces[i].bytes.begin(), pieces[i].bytes.end(),
                                        disk.begin() + static_cast<std::ptrdiff_t>(pieces[i].offset));
      }
      if (!judged.insert(std::vector<uint8_t>(disk.begin(), disk.begin() + raw.dataOffset)).second) {
        continue;
      }
      ++disks;
      std::string what = "interval " + std::to_string(interval) + ", writes kept " +
                         std::to_string(kept);
      writeImage(cut, disk);
      ToolRun fsck = runFatTool({"fsck.fat", "-n", cut.string()});
      EXPECT_EQ(fsckFaults(fsck.output), std::vector<std::string>{}) << what << "\n" << fsck.output;
      EXPECT_EQ(volumeProblems(disk), std::vector<std::string>{}) << what;
      MemoryMedium after(disk);
      MountResult mounted = FatVolume::mount(after);
      if (!mounted.volume) {
        ADD_FAILURE() << what << ": no volume";
        continue;
      }
      EXPECT_FALSE(mounted.volume->damaged()) << what << ": "
                                              << chainDamageText(mounted.volume->chains().damage);
      if (alsoCheck) alsoCheck(*mounted.volume, what);
      // The next pass, of nothing here, frees what the cut left: fsck.fat finds nothing then.
      EXPECT_EQ(mounted.volume->beginPass(), FatError::none) << what;
      EXPECT_EQ(mounted.volume->commitPass(), FatError::none) << what;
      writeImage(cut, after.bytes());
      EXPECT_TRUE(fsckClean(cut)) << what;
    }
    for (const Piece& piece : pieces) {
      std::copy(piece.bytes.begin(), piece.bytes.end(),
                durable.begin() + static_cast<std::ptrdiff_t>(piece.offset));
    }
  }
  return disks;
}
}  // namespace

// Between two syncs a disk may keep the writes in any order, some of them or none; a sync is
// the only barrier. So a power cut at any write leaves what the last sync put on the disk and
// any part of what was written since, sector by sector. Every such disk must hold its files
// whole, with lost clusters at worst, for fsck.fat and for the program (which writes it again).
TEST_F(FloppyImageTest, APowerCutAtAnyWriteLeavesLostClustersAtWorst) {
  std::filesystem::path image = mkfs("a.img", {}, "1440");
  const std::vector<uint8_t> start = readImage(image);
  const RawVolume raw(start);
  auto events = std::make_shared<std::vector<DiskEvent>>();
  FloppyImage floppy;
  floppy.path = image.string();
  setDrive(0, std::make_unique<FatImageDrive>(floppy, [events](Medium& medium) {
    return std::make_unique<NotingMedium>(medium, events);
  }));
  // The floppy's side of copy runs and moves: copies, a copy with a long name, attributes, a
  // failed copy removed, a file written over, a file moved off the disk.
  ASSERT_EQ(dosWriteFile("A:ONE.DAT", patterned(3000, 1)), 3000);
  ASSERT_EQ(dosWriteFile("A:TWO.DAT", patterned(70000, 2)), 70000);
  ASSERT_TRUE(dosSetAttributes("A:ONE.DAT", attrReadOnly | attrArchive));
  for (int i = 2; i < 14; ++i) {  // the long name's two parts end the first root sector
    ASSERT_EQ(dosWriteFile("A:F" + std::to_string(i), "f"), 1);
  }
  std::string named = "A:ALONGN~1.TXT";
  int handle = dosCreateNewNamed(named, "A long name for a file.txt");
  ASSERT_GE(handle, 0);
  ASSERT_EQ(dosWrite(handle, patterned(1500, 3).data(), 1500), 1500);
  ASSERT_TRUE(dosClose(handle));
  ASSERT_EQ(readImage(image)[raw.rootOffset + 16 * 32], 'A') << "its entry opens the second";
  ASSERT_EQ(dosReadFile("A:TWO.DAT"), patterned(70000, 2));
  ASSERT_TRUE(dosDelete("A:TWO.DAT"));
  ASSERT_EQ(dosWriteFile("A:THREE.DAT", patterned(2000, 4)), 2000);
  ASSERT_EQ(dosWriteFile("A:THREE.DAT", patterned(9000, 5)), 9000);
  ASSERT_TRUE(dosDelete(named));
  dosResetDisk();
  ASSERT_TRUE(fsckClean(image));

  std::vector<uint8_t> durable = start;
  size_t disks = judgePowerCuts(*events, durable, temp.path() / "cut.img", nullptr);
  EXPECT_EQ(durable, readImage(image)) << "the last sync put everything on the disk";
  EXPECT_GT(disks, 20u);
}

// The same for passes: the copies of a disk, one of them dropped as a failed verify would drop
// it, then the deletions of a move, each written once and committed in its steps. No cut leaves
// a file without its long name or with other bytes than its own.
TEST_F(FloppyImageTest, APowerCutAtAnyWriteOfAPassLeavesLostClustersAtWorst) {
  std::filesystem::path image = mkfs("a.img", {}, "1440");
  const std::vector<uint8_t> start = readImage(image);
  auto events = std::make_shared<std::vector<DiskEvent>>();
  FloppyImage floppy;
  floppy.path = image.string();
  setDrive(0, std::make_unique<FatImageDrive>(floppy, [events](Medium& medium) {
    return std::make_unique<NotingMedium>(medium, events);
  }));
  struct Copy {
    std::string name;  // the DOS name asked for; receives the one the file got
    std::string longName;
    std::string data;
  };
  std::vector<Copy> copies;
  for (int i = 1; i <= 14; ++i) copies.push_back({"A:F" + std::to_string(i), "", patterned(700, i)});
  // Two parts at the end of the first root sector, the short entry opening the second; then a
  // name of fifteen parts from the second sector into the third.
  copies.push_back({"A:ALONGN~1.TXT", "A long name for a file.txt", patterned(2600, 20)});
  copies.push_back({"A:DROPPED.DAT", "", patterned(1200, 21)});
  std::string fifteen;
  for (int part = 1; fifteen.size() < 14 * 13 + 4; ++part) fifteen += "part " + std::to_string(part) + ", ";
  copies.push_back({"A:PART1~1.TXT", fifteen.substr(0, 14 * 13 + 4) + ".txt", patterned(5000, 22)});
  ASSERT_TRUE(dosStartPass(0));
  for (Copy& copy : copies) {
    int handle = dosCreateNewNamed(copy.name, copy.longName);
    ASSERT_GE(handle, 0) << copy.name;
    ASSERT_EQ(dosWrite(handle, copy.data.data(), static_cast<uint16_t>(copy.data.size())),
              static_cast<int>(copy.data.size()));
    ASSERT_TRUE(dosClose(handle));
  }
  for (const Copy& copy : copies) EXPECT_EQ(dosReadFile(copy.name), copy.data) << copy.name;
  ASSERT_TRUE(dosDelete("A:DROPPED.DAT"));
  ASSERT_TRUE(dosCommitPass(0));
  const size_t root = RawVolume(start).rootOffset;
  ASSERT_EQ(readImage(image)[root + 16 * 32], 'A') << "its entry opens the second sector";
  ASSERT_EQ(readImage(image)[root + 33 * 32], 'P') << "its entry stands in the third";
  ASSERT_TRUE(dosStartPass(0));
  for (const char* moved : {"A:F3", "A:ALONGN~1.TXT", "A:PART1~1.TXT"}) {
    ASSERT_TRUE(dosSetAttributes(moved, attrArchive));
    ASSERT_TRUE(dosDelete(moved)) << moved;
  }
  ASSERT_TRUE(dosCommitPass(0));
  dosResetDisk();
  ASSERT_TRUE(fsckClean(image));
  EXPECT_EQ(dosNames("A:*.*").size(), 13u);

  // Every file a cut disk lists is one of the copies, whole, under its long name.
  auto everyFileWhole = [&copies](FatVolume& volume, const std::string& what) {
    for (const RootEntry& entry : volume.rootEntries().value_or(std::vector<RootEntry>{})) {
      auto copy = std::find_if(copies.begin(), copies.end(), [&](const Copy& c) {
        return c.name == "A:" + entry.name;
      });
      if (copy == copies.end()) {
        ADD_FAILURE() << what << ": " << entry.name << " is no copy";
        continue;
      }
      EXPECT_EQ(entry.longName, copy->longName) << what << ": " << entry.name;
      FatFile file;
      std::string data(entry.size, '\0');
      ASSERT_EQ(volume.openFile(entry.name, file), FatError::none) << what;
      EXPECT_EQ(volume.readFile(file, reinterpret_cast<uint8_t*>(data.data()), entry.size),
                static_cast<int32_t>(entry.size));
      EXPECT_EQ(data, copy->data) << what << ": " << entry.name;
    }
  };
  std::vector<uint8_t> durable = start;
  size_t disks = judgePowerCuts(*events, durable, temp.path() / "cut.img", everyFileWhole);
  EXPECT_EQ(durable, readImage(image)) << "the last sync put everything on the disk";
  EXPECT_GT(disks, 6u);
}

// A file read from the floppy is read from the disk, not from the page cache: the read-back of
// a copy tells what the disk holds. Reading past the cache leaves the cache as it was.
TEST_F(FloppyImageTest, FileDataIsReadPastThePageCache) {
  std::filesystem::path image = mkfs("a.img", {}, "1440");
  mapA(image);
  // Far enough from the FATs and the root that the kernel's read-ahead of them stays short of it.
  ASSERT_EQ(dosWriteFile("A:FILLER.BIN", patterned(1000000, 7)), 1000000);
  ASSERT_EQ(dosWriteFile("A:DATA.BIN", patterned(200000, 6)), 200000);
  dosResetDisk();
  std::vector<uint8_t> bytes = readImage(image);
  RawVolume raw(bytes);
  size_t first = raw.clusterOffset(entryCluster(bytes, raw.entryOffset(bytes, "DATA    BIN")));

  int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto residentPages = [&]() {
    void* map = mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
    EXPECT_NE(map, MAP_FAILED);
    std::vector<unsigned char> pages((bytes.size() + 4095) / 4096);
    EXPECT_EQ(mincore(map, bytes.size(), pages.data()), 0);
    munmap(map, bytes.size());
    size_t resident = 0;
    for (size_t page = first / 4096 + 1; page < (first + 200000) / 4096; ++page) {
      resident += pages[page] & 1;
    }
    return resident;
  };
  ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
  if (residentPages() != 0) {
    ::close(fd);
    GTEST_SKIP() << "the file system keeps the image in memory (tmpfs): no cache apart from it";
  }
  EXPECT_EQ(dosReadFile("A:DATA.BIN"), patterned(200000, 6));
  EXPECT_EQ(residentPages(), 0u) << "the file's data came through the page cache";
  std::vector<char> through(200000);
  ASSERT_EQ(pread(fd, through.data(), through.size(), static_cast<off_t>(first)), 200000);
  EXPECT_GT(residentPages(), 40u) << "a read through the cache fills it";
  ::close(fd);
}

// What a cut left on an image (a lost chain, an orphaned long-name part) is counted free by the
// drive's check, for one image and for a series, which takes that disk again as holding no file;
// a read-only image is only read. The first pass written frees it, and the drive keeps what it
// repaired beside what it wrote, for the end lines.
TEST_F(FloppyImageTest, TheCheckCountsWhatACutLeftAndTheDriveNotesItsRepair) {
  std::filesystem::create_directories(temp.path() / "disks");
  std::filesystem::path image = mkfs("disks/disk01.img", {}, "1440");
  std::vector<uint8_t> bytes = readImage(image);
  RawVolume raw(bytes);
  for (uint32_t cluster = 200; cluster < 210; ++cluster) {
    raw.setNext(bytes, cluster, cluster == 209 ? raw.endOfChain() : cluster + 1);
  }
  uint8_t* part = bytes.data() + raw.rootOffset;  // slot 0: a name begun, no short entry
  part[0] = longNameLast | 1;
  part[dirAttributes] = 0x0F;
  writeImage(image, bytes);

  FloppyImage series;
  series.series = parseImagePattern((temp.path() / "disks/disk%02d.img").string());
  series.blankWhenMissing = true;
  setDrive(0, std::make_unique<FatImageDrive>(series));
  DiskFreeSpace space = dosFreeSpace(1);
  EXPECT_EQ(space.seriesNumber, 1) << "a disk of lost chains holds no file";
  EXPECT_EQ(space.freeClusters, 2847);
  EXPECT_EQ(space.freeRootEntries, 224);
  dosResetDisk();

  std::filesystem::permissions(image, std::filesystem::perms::owner_read);
  mapA(image);
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 2847);
  EXPECT_FALSE(dosStartPass(0));
  dosResetDisk();
  EXPECT_EQ(readImage(image), bytes);

  std::filesystem::permissions(image, std::filesystem::perms::owner_all);
  mapA(image);
  EXPECT_EQ(dosFreeSpace(1).freeClusters, 2847);
  ASSERT_TRUE(dosStartPass(0));
  std::string name = "A:NEW.DAT";
  int handle = dosCreateNewNamed(name, "NEW.DAT");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dosWrite(handle, patterned(2000, 1).data(), 2000), 2000);
  ASSERT_TRUE(dosClose(handle));
  ASSERT_TRUE(dosCommitPass(0));
  dosResetDisk();
  EXPECT_TRUE(fsckClean(image));
  auto* drive = dynamic_cast<FatImageDrive*>(driveAt(0));
  std::vector<ImageHeld> held = drive->imagesWritten();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].files, 1u);
  EXPECT_EQ(held[0].repaired.lostBytes, 10u * 512);
  EXPECT_EQ(held[0].repaired.orphanedParts, 1u);
}
