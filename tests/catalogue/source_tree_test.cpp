// The scan of a source tree over a real host folder: the table's files in order with their
// folders, the folders left alone, and what the scan counts instead of reading.

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "catalogue/source_tree.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/host_drive.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The table as "DOS path  host path" lines, in its order.
std::vector<std::string> tableLines() {
  std::vector<std::string> lines;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    lines.push_back(sourcePathOf(fileTable[file]) + "  " + hostPathOf(fileTable[file]));
  }
  return lines;
}

// The table of folders as "index: DOS path (host path) in parent, DOS name, host name" lines.
std::vector<std::string> folderLines() {
  std::vector<std::string> lines;
  for (size_t index = 0; index < sourceFolders.size(); ++index) {
    const SourceFolder& folder = sourceFolders[index];
    lines.push_back(std::to_string(index) + ": " + folder.dosPath + " (" + folder.hostPath +
                    ") in " + std::to_string(folder.parent) + ", " + folder.dosName + ", " +
                    folder.hostName);
  }
  return lines;
}

// While it lives, permission bits bind this process even as root (as CI runs): the capabilities
// that pass over them leave its effective set, and come back at the end.
class PermissionsBind {
 public:
  PermissionsBind() {
    if (syscall(SYS_capget, &header, saved) != 0) return;
    __user_cap_data_struct bound[2] = {saved[0], saved[1]};
    bound[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    syscall(SYS_capset, &header, bound);
  }
  ~PermissionsBind() { syscall(SYS_capset, &header, saved); }
  PermissionsBind(const PermissionsBind&) = delete;
  PermissionsBind& operator=(const PermissionsBind&) = delete;

 private:
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved[2] = {};
};

class SourceTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { useDrive(); }
  void TearDown() override {
    resetDos();
    setDrive(2, nullptr);
  }
  void useDrive(std::vector<std::string> imageFolders = {}) {
    resetDos();
    setDrive(2, makeHostDrive(tree.path(), config.path(), std::move(imageFolders)));
  }

  TempDir tree;
  TempDir config;
};

TEST_F(SourceTreeTest, EachFolderGivesItsFilesThenItsSubfoldersEachTheSameWay) {
  for (const char* file : {"b.txt", "a.txt", "docs/readme.txt", "docs/gnome/changelog.Debian.gz",
                           "docs/gnome/old/x.txt", "docs/Long Folder Name/notes.txt",
                           "docs/Long Folder Name/longfilename.txt", "docs/Long Folder Other/a.txt",
                           "Second Long Folder/longfilename.txt", "only/inner/file.txt",
                           "zeta/z.txt"}) {
    tree.write(file, file);
  }
  tree.write("empty", "");
  tree.write(".hidden", "h");
  tree.write("docs/.profile", "h");
  tree.write("void/nothing", "");
  fs::create_directories(tree.path() / "only/inner/bare");
  fs::permissions(tree.write("docs/locked.txt", "ro"), fs::perms(0444));

  scanSourceTree();
  EXPECT_EQ(tableLines(),
            (std::vector<std::string>{
                "A.TXT  a.txt",
                "B.TXT  b.txt",
                "DOCS\\LOCKED.TXT  docs/locked.txt",
                "DOCS\\README.TXT  docs/readme.txt",
                "DOCS\\GNOME\\CHANGE~1.GZ  docs/gnome/changelog.Debian.gz",
                "DOCS\\GNOME\\OLD\\X.TXT  docs/gnome/old/x.txt",
                "DOCS\\LONGFO~1\\LONGFI~1.TXT  docs/Long Folder Name/longfilename.txt",
                "DOCS\\LONGFO~1\\NOTES.TXT  docs/Long Folder Name/notes.txt",
                "DOCS\\LONGFO~2\\A.TXT  docs/Long Folder Other/a.txt",
                "ONLY\\INNER\\FILE.TXT  only/inner/file.txt",
                "SECOND~1\\LONGFI~1.TXT  Second Long Folder/longfilename.txt",
                "ZETA\\Z.TXT  zeta/z.txt",
            }));
  // Only folders that hold files of the table, or folders that do, each after its parent.
  EXPECT_EQ(folderLines(), (std::vector<std::string>{
                               "0:  () in 0, , ",
                               "1: DOCS (docs) in 0, DOCS, docs",
                               "2: DOCS\\GNOME (docs/gnome) in 1, GNOME, gnome",
                               "3: DOCS\\GNOME\\OLD (docs/gnome/old) in 2, OLD, old",
                               "4: DOCS\\LONGFO~1 (docs/Long Folder Name) in 1, LONGFO~1, "
                               "Long Folder Name",
                               "5: DOCS\\LONGFO~2 (docs/Long Folder Other) in 1, LONGFO~2, "
                               "Long Folder Other",
                               "6: ONLY (only) in 0, ONLY, only",
                               "7: ONLY\\INNER (only/inner) in 6, INNER, inner",
                               "8: SECOND~1 (Second Long Folder) in 0, SECOND~1, "
                               "Second Long Folder",
                               "9: ZETA (zeta) in 0, ZETA, zeta",
                           }));
  EXPECT_EQ(fileTable[3].attributes, attrReadOnly | attrArchive);
  EXPECT_EQ(fileTable[3].size, 2);
  EXPECT_EQ(fileTable[5].hostName, "changelog.Debian.gz");
  EXPECT_EQ(scanLeftOut.filesNotRead, 0u);
  EXPECT_EQ(scanLeftOut.foldersNotReadable, 0u);
  EXPECT_EQ(scanLeftOut.filesTooDeep, 0u);

  // Each entry opens its file through its path.
  for (uint16_t file = 1; file <= fileCount; ++file) {
    std::string path = sourcePathOf(fileTable[file]);
    int handle = dosOpen(path);
    EXPECT_GE(handle, 0) << path;
    EXPECT_EQ(dosFileLength(handle), fileTable[file].size) << path;
    dosClose(handle);
  }

  // The flat scan afterwards: the start folder's files alone, in the start folder.
  scanSourceFiles();
  EXPECT_EQ(tableLines(), (std::vector<std::string>{"A.TXT  a.txt", "B.TXT  b.txt"}));
  EXPECT_EQ(sourceFolders.size(), 1u);
}

// The folders the tree's scan leaves alone are those the census of the start folder leaves
// alone: links to folders, dot folders, the images' folder, another file system. A link to a
// regular file is that file.
TEST_F(SourceTreeTest, TheTreeEntersExactlyTheFoldersTheCensusCounts) {
  TempDir outside;
  outside.write("secret.txt", "secret");
  tree.write("top.txt", "top");
  tree.write("real/file.txt", "file");
  tree.write("real/deeper/file.txt", "file");
  fs::create_symlink(tree.path() / "top.txt", tree.path() / "real/link.txt");
  fs::create_directory_symlink(outside.path(), tree.path() / "real/outside");
  fs::create_directory_symlink(tree.path() / "real", tree.path() / "again");
  tree.write(".git/config", "dot");
  tree.write("real/.cache/x", "dot");
  tree.write("disks/disk01.img", "image");
  fs::path mount = tree.path() / "real/mounted";
  fs::create_directory(mount);
  bool mounted = ::mount("tmpfs", mount.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
  if (mounted) std::ofstream(mount / "other.txt") << "other";
  useDrive({(tree.path() / "disks").string()});

  scanSourceTree();
  EXPECT_EQ(tableLines(), (std::vector<std::string>{
                              "TOP.TXT  top.txt", "REAL\\FILE.TXT  real/file.txt",
                              "REAL\\LINK.TXT  real/link.txt",
                              "REAL\\DEEPER\\FILE.TXT  real/deeper/file.txt"}));
  uint16_t inFolders = fileCount - 1;
  scanSourceFiles();
  EXPECT_EQ(scanLeftOut.folders.folders, 1u);
  EXPECT_EQ(scanLeftOut.folders.files, inFolders);
  if (mounted) umount2(mount.c_str(), MNT_DETACH);
}

TEST_F(SourceTreeTest, AFolderThatCannotBeReadIsCountedAndTheRestRead) {
  tree.write("a/one.txt", "1");
  tree.write("b/locked/two.txt", "2");
  tree.write("b/locked/inner/three.txt", "3");
  tree.write("c/four.txt", "4");
  fs::permissions(tree.path() / "b/locked", fs::perms::none);
  {
    PermissionsBind bind;
    scanSourceTree();
  }
  fs::permissions(tree.path() / "b/locked", fs::perms::owner_all);
  EXPECT_EQ(tableLines(), (std::vector<std::string>{"A\\ONE.TXT  a/one.txt",
                                                    "C\\FOUR.TXT  c/four.txt"}));
  EXPECT_EQ(scanLeftOut.foldersNotReadable, 1u);
  EXPECT_EQ(folderLines().size(), 3u) << "b holds no file of the table";
}

// A file is left out when its folder's DOS path, 8.3 names joined by '\', is longer than 63
// characters: the DOS names count, not the host names.
TEST_F(SourceTreeTest, FilesInFoldersOfPathsLongerThanDosTakesAreCounted) {
  // Six folders of 8 characters and one of 9 ("ABCDEF.GH"): 6 * 9 + 9 = 63 characters.
  std::string host =
      "a very long folder name/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/ABCDEF.GH";
  std::string dos = "AVERYL~1\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\ABCDEF.GH";
  ASSERT_EQ(dos.size(), longestFolderPath);
  tree.write(host + "/fits.txt", "fits");
  tree.write(host + "/X/deep.txt", "deep");  // 65 characters
  tree.write(host + "/X/deeper.txt", "deep");
  tree.write(host + "/X/empty.txt", "");
  tree.write(host + "/X/Y/deepest.txt", "deep");
  tree.write("top.txt", "top");

  scanSourceTree();
  EXPECT_EQ(tableLines(), (std::vector<std::string>{"TOP.TXT  top.txt",
                                                    dos + "\\FITS.TXT  " + host + "/fits.txt"}));
  EXPECT_EQ(scanLeftOut.filesTooDeep, 3u);
  EXPECT_EQ(scanLeftOut.filesNotRead, 0u);
}

// The first 9999 files in the scan's order are the table; the rest are counted, in whichever
// folder they are.
TEST_F(SourceTreeTest, FilesPastTheTableAreCounted) {
  for (int file = 0; file < maxFiles - 1; ++file) {
    std::ofstream(tree.path() / ("f" + std::to_string(file))) << "x";
  }
  tree.write("sub/a.txt", "a");
  tree.write("sub/b.txt", "b");
  tree.write("sub/deeper/c.txt", "c");
  tree.write("zzz/d.txt", "d");

  scanSourceTree();
  EXPECT_EQ(fileCount, maxFiles);
  EXPECT_EQ(sourcePathOf(fileTable[maxFiles]), "SUB\\A.TXT");
  EXPECT_EQ(scanLeftOut.filesNotRead, 3u);
  EXPECT_EQ(sourceFolders.size(), 2u);
}

}  // namespace
