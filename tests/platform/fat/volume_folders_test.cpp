// Sub-directories of a FAT volume: made, grown past a cluster, filled, emptied and removed,
// written through and in a pass, as fsck.fat and mtools read them; and a pass cut after any of
// its writes leaves every file whole or not there, and nothing the next write does not mend.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fat/long_names.h"
#include "platform/fat/volume.h"
#include "platform/fat/volume_fixture.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace {

struct TreeFile {
  std::string folder;  // DOS path of its folder, "" for the root
  std::string shortName;
  std::string hostName;
  std::string data;
};

// A file at the root, two in DOCS, and 40 long-named ones in DOCS\GNOME, whose directory then
// takes eight clusters of a 1.44 MB floppy (16 entries each): it grows seven times.
std::vector<TreeFile> treeFiles() {
  std::vector<TreeFile> files = {{"", "TOP.TXT", "top.txt", "at the top"},
                                 {"DOCS", "README.TXT", "README.TXT", "read me"},
                                 {"DOCS", "NOTES~1.TXT", "Notes of the day.txt", "notes"}};
  for (int i = 0; i < 40; ++i) {
    files.push_back({"DOCS\\GNOME", "CHANGE~1.GZ", "changelog number " + std::to_string(i) + ".gz",
                     std::string(700 + i * 13, static_cast<char>('a' + i % 26))});
  }
  return files;
}

FatError makeFolders(FatVolume& volume) {
  std::string docs = "DOCS";
  if (FatError error = volume.createFolder(docs, nameOnDisk("DOCS", "docs"));
      error != FatError::none) {
    return error;
  }
  std::string gnome = "DOCS\\GNOME~1";
  return volume.createFolder(gnome, nameOnDisk("GNOME~1", "Gnome things"));
}

// Creates the tree's files; each file's short name as it got it goes into `got`.
FatError writeTree(FatVolume& volume, std::vector<TreeFile>& files) {
  if (FatError error = makeFolders(volume); error != FatError::none) return error;
  for (TreeFile& file : files) {
    std::string folder = file.folder == "DOCS\\GNOME" ? "DOCS\\GNOME~1" : file.folder;
    std::string path = folder.empty() ? file.shortName : folder + "\\" + file.shortName;
    FatFile open;
    if (FatError error =
            volume.createNewFile(path, nameOnDisk(file.shortName, file.hostName), open);
        error != FatError::none) {
      return error;
    }
    file.folder = folder;
    file.shortName = path.substr(path.rfind('\\') + 1);
    auto bytes = reinterpret_cast<const uint8_t*>(file.data.data());
    if (volume.writeFile(open, bytes, static_cast<uint32_t>(file.data.size())) !=
        static_cast<int32_t>(file.data.size())) {
      return FatError::ioError;
    }
    if (FatError error = volume.closeFile(open); error != FatError::none) return error;
  }
  return FatError::none;
}

std::string pathOf(const TreeFile& file) {
  return file.folder.empty() ? file.shortName : file.folder + "\\" + file.shortName;
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Cuts off the medium after `allowed` writes: every later write fails.
class CutMedium : public MemoryMedium {
 public:
  CutMedium(std::vector<uint8_t> bytes, size_t allowed)
      : MemoryMedium(std::move(bytes)), writesAllowed(allowed) {}
  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    if (writes++ >= writesAllowed) return false;
    return MemoryMedium::write(offset, buffer, count);
  }
  size_t writes = 0;

 private:
  size_t writesAllowed;
};

}  // namespace

// Written through and in a pass, the tree reads back through the volume, through mtools under
// its long names, and fsck.fat finds nothing; a folder is removed only once it is empty.
TEST(FatFolders, ATreeIsWrittenGrownAndRemovedAsMtoolsAndFsckReadIt) {
  REQUIRE_FAT_TOOLS();
  for (bool inPass : {false, true}) {
    SCOPED_TRACE(inPass ? "in a pass" : "written through");
    const std::vector<uint8_t> blank = blankImage(1440);
    MemoryMedium medium(blank);
    std::unique_ptr<FatVolume> volume = FatVolume::mount(medium).volume;
    ASSERT_TRUE(volume);
    std::vector<TreeFile> files = treeFiles();
    if (inPass) {
      ASSERT_EQ(volume->beginPass(), FatError::none);
    }
    ASSERT_EQ(writeTree(*volume, files), FatError::none);
    EXPECT_EQ(files.back().shortName, "CHANG~40.GZ") << "aliases made in the folder";
    if (inPass) {
      for (const TreeFile& file : files) EXPECT_EQ(readWholeFile(*volume, pathOf(file)), file.data);
      ASSERT_EQ(volume->commitPass(), FatError::none);
    }
    std::optional<RootSpace> gnome = volume->folderSpace("DOCS\\GNOME~1");
    ASSERT_TRUE(gnome);
    EXPECT_EQ(gnome->freeEntries + 2 + 40 * 3, 8u * 16) << "eight clusters";

    TempDir folder;
    std::filesystem::path image = folder.path() / "tree.img";
    writeImage(image, medium.bytes());
    EXPECT_TRUE(fsckClean(image));
    std::filesystem::path out = folder.path() / "out";
    std::filesystem::create_directory(out);
    ToolRun copied = runFatTool({"mcopy", "-s", "-n", "-i", image.string(), "::*", out.string()});
    ASSERT_EQ(copied.status, 0) << copied.output;
    for (const TreeFile& file : treeFiles()) {
      std::filesystem::path host = out;
      if (file.folder == "DOCS") host /= "docs";
      if (file.folder == "DOCS\\GNOME") host = host / "docs" / "Gnome things";
      EXPECT_EQ(readAll(host / file.hostName), file.data) << host / file.hostName;
    }

    MemoryMedium again(medium.bytes());
    std::unique_ptr<FatVolume> remounted = FatVolume::mount(again).volume;
    ASSERT_TRUE(remounted);
    for (const TreeFile& file : files) {
      EXPECT_EQ(readWholeFile(*remounted, pathOf(file)), file.data) << pathOf(file);
    }
    EXPECT_EQ(remounted->folderEntries("DOCS")->size(), 3u) << "two files, one folder, no dots";
    if (inPass) {
      ASSERT_EQ(remounted->beginPass(), FatError::none);
    }
    EXPECT_EQ(remounted->removeFolder("DOCS\\GNOME~1"), FatError::accessDenied);
    for (const TreeFile& file : files) {
      if (file.folder == "DOCS\\GNOME~1") {
        ASSERT_EQ(remounted->removeFile(pathOf(file)), FatError::none);
      }
    }
    EXPECT_EQ(remounted->removeFolder("DOCS\\GNOME~1"), FatError::none);
    EXPECT_EQ(remounted->removeFolder("DOCS\\README.TXT"), FatError::accessDenied);
    if (inPass) {
      ASSERT_EQ(remounted->commitPass(), FatError::none);
    }
    writeImage(image, again.bytes());
    EXPECT_TRUE(fsckClean(image));
    EXPECT_EQ(remounted->folderEntries("DOCS")->size(), 2u);
    EXPECT_EQ(remounted->freeClusters(), FatVolume::mount(again).volume->freeClusters());
  }
}

// A pass cut after any of its writes: every file the disk names is whole, and the next write
// through the volume leaves a disk fsck.fat finds nothing on.
TEST(FatFolders, APassCutAfterAnyWriteLeavesEveryFileWholeOrNotThere) {
  REQUIRE_FAT_TOOLS();
  const std::vector<uint8_t> blank = blankImage(1440);
  size_t writes = 0;
  {
    CutMedium whole(blank, std::numeric_limits<size_t>::max());
    std::unique_ptr<FatVolume> volume = FatVolume::mount(whole).volume;
    std::vector<TreeFile> files = treeFiles();
    ASSERT_EQ(volume->beginPass(), FatError::none);
    ASSERT_EQ(writeTree(*volume, files), FatError::none);
    ASSERT_EQ(volume->commitPass(), FatError::none);
    writes = whole.writes;
  }
  TempDir folder;
  std::filesystem::path image = folder.path() / "cut.img";
  for (size_t allowed = 0; allowed < writes; ++allowed) {
    SCOPED_TRACE("cut after write " + std::to_string(allowed));
    CutMedium medium(blank, allowed);
    {
      std::unique_ptr<FatVolume> volume = FatVolume::mount(medium).volume;
      std::vector<TreeFile> files = treeFiles();
      if (volume->beginPass() == FatError::none && writeTree(*volume, files) == FatError::none) {
        volume->commitPass();
      }
    }
    MemoryMedium after(medium.bytes());
    std::unique_ptr<FatVolume> volume = FatVolume::mount(after).volume;
    ASSERT_TRUE(volume);
    ASSERT_FALSE(volume->damaged());
    std::map<std::string, std::string> expected;
    for (const TreeFile& file : treeFiles()) expected[file.hostName] = file.data;
    for (const char* path : {"", "DOCS", "DOCS\\GNOME~1"}) {
      for (const RootEntry& entry :
           volume->folderEntries(path).value_or(std::vector<RootEntry>{})) {
        if (entry.attributes & attrDirectory) continue;
        std::string full = std::string(path) + (*path ? "\\" : "") + entry.name;
        EXPECT_EQ(readWholeFile(*volume, full), expected[entry.longName]) << full;
      }
    }
    // The next write mends what the cut left.
    std::string name = "MEND.TXT";
    FatFile file;
    ASSERT_EQ(volume->createNewFile(name, nameOnDisk(name, name), file), FatError::none);
    ASSERT_EQ(volume->closeFile(file), FatError::none);
    writeImage(image, after.bytes());
    EXPECT_TRUE(fsckClean(image));
  }
}

// Long-name parts a cut left in a sub-directory (their short entry never came, or went) count
// free at the mount and are marked deleted by the next write, as in the root.
TEST(FatFolders, OrphanedPartsInASubDirectoryAreMendedByTheNextWrite) {
  REQUIRE_FAT_TOOLS();
  MemoryMedium medium(blankImage(1440));
  std::vector<TreeFile> files = treeFiles();
  {
    std::unique_ptr<FatVolume> volume = FatVolume::mount(medium).volume;
    ASSERT_EQ(writeTree(*volume, files), FatError::none);
  }
  RawVolume raw(medium.bytes());
  uint32_t docs = 0;
  {
    std::unique_ptr<FatVolume> volume = FatVolume::mount(medium).volume;
    std::vector<TreeEntry> tree = volume->treeEntries().value();
    for (const TreeEntry& held : tree) {
      if (held.entry.name == "DOCS") docs = held.entry.firstCluster;
    }
  }
  ASSERT_NE(docs, 0u);
  uint8_t* cluster = medium.bytes().data() + raw.clusterOffset(docs);
  uint8_t* notes =
      std::search(cluster, cluster + raw.clusterBytes(), "NOTES~1 TXT", "NOTES~1 TXT" + 11);
  ASSERT_NE(notes, cluster + raw.clusterBytes());
  notes[0] = 0xE5;  // its two long-name parts are left without it

  TempDir folder;
  std::filesystem::path image = folder.path() / "orphans.img";
  writeImage(image, medium.bytes());
  ASSERT_FALSE(fsckClean(image)) << "the parts are there for fsck.fat to see";
  std::unique_ptr<FatVolume> volume = FatVolume::mount(medium).volume;
  EXPECT_EQ(volume->repairPending().orphanedParts, 2u);
  std::string name = "MEND.TXT";
  FatFile file;
  ASSERT_EQ(volume->createNewFile(name, nameOnDisk(name, name), file), FatError::none);
  ASSERT_EQ(volume->closeFile(file), FatError::none);
  EXPECT_EQ(volume->takeRepaired().orphanedParts, 2u);
  writeImage(image, medium.bytes());
  EXPECT_TRUE(fsckClean(image));
  EXPECT_EQ(volume->folderEntries("DOCS")->size(), 2u) << "README.TXT and the folder";
}
