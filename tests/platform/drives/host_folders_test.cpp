// The host folder's sub-folders through the DOS services: paths into them, the folders a search
// lists, making and removing folders, and links where folders are asked for.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/dos_reads.h"
#include "platform/drives/host_calls.h"
#include "platform/drives/host_drive.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// "NAME size attributes longname" for each entry a search finds.
std::string found(std::string_view pattern, uint8_t attributes = 0) {
  std::string text;
  FindData data;
  for (bool more = dosFindFirst(pattern, attributes, data); more; more = dosFindNext(data)) {
    char bits[8];
    std::snprintf(bits, sizeof bits, "%02X", data.found.attributes);
    text += data.found.name + " " + std::to_string(data.found.size) + " " + bits +
            (data.found.longName.empty() ? "" : " " + data.found.longName) + "\n";
  }
  return text;
}

bool writeAll(int handle, std::string_view contents) {
  if (handle < 0) return false;
  int moved = dosWrite(handle, contents.data(), static_cast<uint16_t>(contents.size()));
  return dosClose(handle) && moved == static_cast<int>(contents.size());
}

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file and folder beneath `folder` with what it holds: "path" = its bytes, "path/" for a
// folder, "path" = "->target" for a link; `withStatus` adds each file's mode and whether it has
// DOS attributes of its own.
std::map<std::string, std::string> treeOf(const fs::path& folder, bool withStatus = false) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      tree[name] = "->" + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name + "/"] = "";
    } else {
      tree[name] = contentsOf(entry.path());
      struct stat status;
      if (withStatus && stat(entry.path().c_str(), &status) == 0) {
        bool stored = getxattr(entry.path().c_str(), "user.DOSATTRIB", nullptr, 0) >= 0;
        tree[name] += " mode " + std::to_string(status.st_mode & 07777) +
                      (stored ? " DOSATTRIB" : "");
      }
    }
  }
  return tree;
}

class HostFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override { useDrive(); }
  void TearDown() override {
    resetDos();
    setDrive(2, nullptr);
  }
  void useDrive(std::vector<std::string> imageFolders = {}) {
    resetDos();
    setDrive(2, makeHostDrive(source.path(), config.path(), std::move(imageFolders)));
  }

  TempDir source;
  TempDir config;
};

TEST_F(HostFoldersTest, EveryServiceTakesAPathIntoSubfolders) {
  source.write("docs/readme.txt", "read me");
  source.write("docs/Long Folder Name/longfilename.txt", "long");
  fs::create_directory(source.path() / "docs/empty");

  EXPECT_EQ(found("DOCS\\*.*"), "README.TXT 7 20 readme.txt\n");
  EXPECT_EQ(found("C:docs\\*.*", attrDirectory),
            "EMPTY 0 10 empty\nLONGFO~1 0 10 Long Folder Name\nREADME.TXT 7 20 readme.txt\n");
  EXPECT_EQ(found("DOCS\\LONGFO~1\\*.TXT"), "LONGFI~1.TXT 4 20 longfilename.txt\n");
  EXPECT_EQ(readAll("DOCS\\README.TXT"), "read me");
  EXPECT_EQ(readAll("C:Docs\\Long Folder Name\\LONGFI~1.TXT"), "long");
  EXPECT_EQ(readAll("\\DOCS\\README.TXT"), "(cannot open)");  // not in the root

  EXPECT_TRUE(writeAll(dosCreate("DOCS\\LONGFO~1\\New.txt"), "new"));
  EXPECT_EQ(source.read("docs/Long Folder Name/New.txt"), "new");
  std::string named = "C:DOCS\\README.TXT";
  EXPECT_EQ(dosCreateNewNamed(named, ""), -1);
  named = "C:DOCS\\FRESH.TXT";
  EXPECT_TRUE(writeAll(dosCreateNewNamed(named, ""), "fresh"));
  EXPECT_EQ(named, "C:DOCS\\FRESH.TXT");

  EXPECT_TRUE(dosSetAttributes("DOCS\\README.TXT", attrReadOnly | attrArchive));
  EXPECT_EQ(dosGetAttributes("docs\\readme.txt"), attrReadOnly | attrArchive);
  EXPECT_EQ(fs::status(source.path() / "docs/readme.txt").permissions() & fs::perms::owner_write,
            fs::perms::none);
  EXPECT_FALSE(dosDelete("DOCS\\README.TXT"));  // read-only
  EXPECT_TRUE(dosSetAttributes("DOCS\\README.TXT", attrArchive));

  // A rename within a folder only; a move's temporary file in the folder it names.
  EXPECT_FALSE(dosRename("DOCS\\FRESH.TXT", "FRESH.TXT"));
  EXPECT_FALSE(dosRename("DOCS\\FRESH.TXT", "DOCS\\EMPTY\\FRESH.TXT"));
  EXPECT_TRUE(dosRename("DOCS\\FRESH.TXT", "DOCS\\A fresh name.txt"));
  std::string temporary = "C:DOCS\\EMPTY\\";
  EXPECT_TRUE(writeAll(dosCreateTemporary(temporary), "moved in"));
  std::string own = "C:DOCS\\EMPTY\\.diskcram-" + std::to_string(getpid()) + "-";
  EXPECT_EQ(temporary.substr(0, own.size()), own);
  EXPECT_EQ(found("DOCS\\EMPTY\\*.*", attrHidden | attrSystem), "");
  EXPECT_TRUE(dosRename(temporary, "DOCS\\EMPTY\\Moved.txt"));
  EXPECT_TRUE(dosDelete("DOCS\\LONGFO~1\\LONGFI~1.TXT"));

  EXPECT_EQ(treeOf(source.path() / "docs"),
            (std::map<std::string, std::string>{
                {"A fresh name.txt", "fresh"},
                {"Long Folder Name/", ""},
                {"Long Folder Name/New.txt", "new"},
                {"empty/", ""},
                {"empty/Moved.txt", "moved in"},
                {"readme.txt", "read me"},
            }));
  std::vector<std::string> listed;
  for (const FolderName& name : dosListNames("DOCS\\*.*")) listed.push_back(name.name);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"AFRESH~1.TXT", "EMPTY", "LONGFO~1", "README.TXT"}));
}

// A search that finds nothing tells a folder it could not read from one that holds no match.
TEST_F(HostFoldersTest, FindTellsAFolderItCannotReadFromAnEmptyOne) {
  source.write("docs/readme.txt", "r");
  fs::create_directory(source.path() / "empty");
  struct Case {
    const char* pattern;
    uint16_t error;
  } cases[] = {
      {"EMPTY\\*.*", errorNoMoreFiles},      {"DOCS\\*.BAK", errorNoMoreFiles},
      {"MISSING\\*.*", errorPathNotFound},   {"DOCS\\README.TXT\\*.*", errorPathNotFound},
      {"DOCS\\..\\*.*", errorPathNotFound},  {"Q:*.*", errorPathNotFound},
  };
  for (const Case& c : cases) {
    FindData data;
    EXPECT_FALSE(dosFindFirst(c.pattern, attrDirectory, data)) << c.pattern;
    EXPECT_EQ(data.error, c.error) << c.pattern;
  }
  FindData data;
  EXPECT_TRUE(dosFindFirst("DOCS\\*.*", 0, data));
  EXPECT_EQ(data.error, 0);
}

// The folders a search lists and a path enters are those a scan of the whole tree enters: no
// dot folder, no link to a folder, not the folder of a drive's images, none on another file
// system.
TEST_F(HostFoldersTest, OnlyTheFoldersASearchOfTheTreeEntersAreListedAndEntered) {
  TempDir outside;
  outside.write("secret.txt", "secret");
  source.write("real/file.txt", "real");
  source.write(".git/config", "dot");
  source.write("disks/note.txt", "images");
  fs::create_directory_symlink(outside.path(), source.path() / "linked");
  fs::create_directory_symlink("real", source.path() / "again");
  fs::path mount = source.path() / "mounted";
  fs::create_directory(mount);
  bool mounted = ::mount("tmpfs", mount.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
  if (mounted) std::ofstream(mount / "other.txt") << "other";
  useDrive({(source.path() / "disks").string()});

  std::string folders = "MOUNTED 0 10 mounted\nREAL 0 10 real\n";
  if (mounted) folders = "REAL 0 10 real\n";
  EXPECT_EQ(found("*.*", attrDirectory | attrHidden | attrSystem), folders);
  for (const char* path : {".git\\config", "GIT~1\\CONFIG", "DISKS\\NOTE.TXT",
                           "LINKED\\SECRET.TXT", "AGAIN\\FILE.TXT", "MOUNTED\\OTHER.TXT"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(readAll(path), "(cannot open)");
    EXPECT_EQ(found(std::string(path).substr(0, std::string(path).find('\\')) + "\\*.*"), "");
  }
  EXPECT_EQ(readAll("REAL\\FILE.TXT"), "real");
  FolderCensus census = dosSubfolderCensus(2);
  EXPECT_EQ(census.folders, mounted ? 1u : 2u);
  if (mounted) umount2(mount.c_str(), MNT_DETACH);
}

// Aliases are given per folder: two folders each hold their own LONGFI~1.TXT, and sibling
// folders of long names alike take ~1 and ~2.
TEST_F(HostFoldersTest, EachFolderGivesItsOwnAliases) {
  source.write("Long folder one/longfilename.txt", "one");
  source.write("Long folder two/longfilename.txt", "two");
  source.write("Long folder two/longfilename too.txt", "too");
  EXPECT_EQ(found("*.*", attrDirectory),
            "LONGFO~1 0 10 Long folder one\nLONGFO~2 0 10 Long folder two\n");
  EXPECT_EQ(found("LONGFO~1\\*.*"), "LONGFI~1.TXT 3 20 longfilename.txt\n");
  EXPECT_EQ(found("LONGFO~2\\*.*"),
            "LONGFI~1.TXT 3 20 longfilename too.txt\nLONGFI~2.TXT 3 20 longfilename.txt\n");
  EXPECT_EQ(readAll("LONGFO~1\\LONGFI~1.TXT"), "one");
  EXPECT_EQ(readAll("LONGFO~2\\LONGFI~2.TXT"), "two");
}

TEST_F(HostFoldersTest, FoldersAreMadeUnderANameNoEntryAnswersToAndRemovedOnlyEmpty) {
  source.write("docs/readme.txt", "r");
  source.write("docs/New Stuff/keep.txt", "k");
  source.write(".git/config", "c");
  std::string path = "C:DOCS\\OLD";
  EXPECT_TRUE(dosMakeFolder(path, ""));
  EXPECT_EQ(path, "C:DOCS\\OLD");
  path = "DOCS\\NEWSTU~1";  // the folder of that alias is there
  EXPECT_FALSE(dosMakeFolder(path, "New Stuffing"));
  path = "DOCS\\NEWSTU~2";
  EXPECT_TRUE(dosMakeFolder(path, "New Stuffing"));
  EXPECT_EQ(path, "DOCS\\NEWSTU~2");
  path = "DOCS\\OLD\\GNOME~1";  // the short name asked for is not the one the folder gets
  EXPECT_TRUE(dosMakeFolder(path, "gnome things"));
  EXPECT_EQ(path, "DOCS\\OLD\\GNOMET~1");
  path = "\x9A" "BER";  // a DOS name in code page 437: the folder of its characters
  EXPECT_TRUE(dosMakeFolder(path, ""));
  EXPECT_EQ(path, "\x9A" "BER");
  struct Refused {
    const char* path;
    const char* longName;
  } refused[] = {
      {"DOCS\\README.TXT", ""},     {"DOCS\\x", "README.TXT"},     {"DOCS\\x", "new stuff"},
      {"DOCS\\x", "NEW STUFF"},     {"DOCS\\README~1.TXT", "readme.txt"},
      {"DOCS\\x", ".hidden"},       {"DOCS\\x", "a/b"},            {"DOCS\\x", ".."},
      {"DOCS\\x", "dot."},          {"MISSING\\X", ""},            {"GIT~1\\X", ""},
      {"DOCS\\*", ""},              {"DOCS\\", ""},
  };
  for (const Refused& r : refused) {
    std::string asked = r.path;
    EXPECT_FALSE(dosMakeFolder(asked, r.longName)) << r.path << " " << r.longName;
    EXPECT_EQ(asked, r.path);
  }
  EXPECT_EQ(found("DOCS\\*.*", attrDirectory),
            "NEWSTU~1 0 10 New Stuff\nNEWSTU~2 0 10 New Stuffing\nOLD 0 10\n"
            "README.TXT 1 20 readme.txt\n");
  EXPECT_TRUE(fs::is_directory(source.path() / "docs/OLD/gnome things"));
  EXPECT_TRUE(fs::is_directory(source.path() / "\xC3\x9C" "BER"));

  for (const char* folder : {"DOCS", "DOCS\\OLD", "DOCS\\README.TXT", "DOCS\\NEWSTU~1",
                             "GIT~1", "MISSING", "DOCS\\*"}) {
    EXPECT_FALSE(dosRemoveFolder(folder)) << folder;
  }
  EXPECT_TRUE(dosRemoveFolder("DOCS\\OLD\\GNOMET~1"));
  EXPECT_TRUE(dosRemoveFolder("docs\\old"));
  EXPECT_TRUE(dosRemoveFolder("DOCS\\New Stuffing"));
  EXPECT_EQ(folderListing(source.path() / "docs"),
            (std::vector<std::string>{"New Stuff", "readme.txt"}));
  EXPECT_EQ(source.read(".git/config"), "c");
}

// A link planted where a folder is asked for, at the top or deeper: nothing is read, written,
// made or removed through it, and the folder it points to stays as it was.
TEST_F(HostFoldersTest, ALinkWhereAFolderIsAskedForIsNeverFollowed) {
  TempDir outside;
  outside.write("victim.txt", "victim");
  fs::create_directory(outside.path() / "inner");
  fs::create_directory_symlink(outside.path(), source.path() / "docs");
  fs::create_directories(source.path() / "real");
  fs::create_directory_symlink(outside.path(), source.path() / "real/deep");
  std::map<std::string, std::string> before = treeOf(outside.path(), true);

  for (std::string folder : {"DOCS\\", "REAL\\DEEP\\", "real\\deep\\"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(found(folder + "*.*", attrDirectory | attrHidden | attrSystem), "");
    EXPECT_EQ(readAll(folder + "VICTIM.TXT"), "(cannot open)");
    EXPECT_EQ(dosCreate(folder + "VICTIM.TXT"), -1);
    EXPECT_EQ(dosCreate(folder + "NEW.TXT"), -1);
    std::string named = folder + "NEW.TXT";
    EXPECT_EQ(dosCreateNewNamed(named, ""), -1);
    std::string temporary = "C:" + folder;
    EXPECT_EQ(dosCreateTemporary(temporary), -1);
    std::string made = folder + "MADE";
    EXPECT_FALSE(dosMakeFolder(made, ""));
    EXPECT_FALSE(dosRemoveFolder(folder + "INNER"));
    EXPECT_FALSE(dosDelete(folder + "VICTIM.TXT"));
    EXPECT_FALSE(dosRename(folder + "VICTIM.TXT", folder + "MOVED.TXT"));
    EXPECT_FALSE(dosSetAttributes(folder + "VICTIM.TXT", attrReadOnly));
    EXPECT_EQ(dosGetAttributes(folder + "VICTIM.TXT"), -1);
  }
  EXPECT_FALSE(dosRemoveFolder("DOCS"));  // a link is no folder
  EXPECT_FALSE(dosDelete("DOCS"));
  EXPECT_EQ(found("*.*", attrDirectory), "REAL 0 10 real\n");
  EXPECT_TRUE(fs::is_symlink(source.path() / "docs"));
  EXPECT_TRUE(fs::is_symlink(source.path() / "real/deep"));
  EXPECT_EQ(treeOf(outside.path(), true), before);
}

// A refusing set of host calls: every one fails, and its name is noted.
class RefusingCalls final : public HostCalls {
 public:
  std::vector<std::string> calls;

  int create(int, const char* name, int, mode_t) override { return refuse("create", name); }
  ssize_t write(int, const void*, size_t) override { return refuse("write", ""); }
  int fsync(int) override { return refuse("fsync", ""); }
  int syncFolder(int) override { return refuse("syncFolder", ""); }
  int rename(const char* from, const char*) override { return refuse("rename", from); }
  int renameNoReplace(int, const char* from, const char*) override {
    return refuse("renameNoReplace", from);
  }
  int link(int, const char* from, const char*) override { return refuse("link", from); }
  int unlink(int, const char* name, int flags) override {
    return refuse(flags & AT_REMOVEDIR ? "unlink folder" : "unlink", name);
  }
  int makeFolder(int, const char* name, mode_t) override { return refuse("makeFolder", name); }

 private:
  int refuse(const std::string& call, const std::string& name) {
    calls.push_back(name.empty() ? call : call + " " + name);
    errno = EIO;
    return -1;
  }
};

// Every change in a sub-folder goes through the host calls, where a test can see and cut it.
TEST_F(HostFoldersTest, EveryChangeInASubfolderGoesThroughTheHostCalls) {
  source.write("docs/old.txt", "old");
  fs::create_directory(source.path() / "docs/empty");
  EXPECT_EQ(found("DOCS\\*.*"), "OLD.TXT 3 20 old.txt\n");  // listed before: nothing to sweep
  std::map<std::string, std::string> before = treeOf(source.path(), true);
  RefusingCalls refusing;
  useHostCalls(&refusing);
  EXPECT_EQ(dosCreate("DOCS\\NEW.TXT"), -1);
  std::string temporary = "C:DOCS\\";
  EXPECT_EQ(dosCreateTemporary(temporary), -1);
  std::string made = "DOCS\\MADE";
  EXPECT_FALSE(dosMakeFolder(made, ""));
  EXPECT_FALSE(dosRemoveFolder("DOCS\\EMPTY"));
  EXPECT_FALSE(dosRename("DOCS\\OLD.TXT", "DOCS\\NEW.TXT"));
  EXPECT_FALSE(dosDelete("DOCS\\OLD.TXT"));
  useHostCalls(nullptr);
  std::string pid = std::to_string(getpid());
  EXPECT_EQ(refusing.calls,
            (std::vector<std::string>{"create NEW.TXT", "create .diskcram-" + pid + "-0.tmp",
                                      "makeFolder MADE", "unlink folder empty",
                                      "renameNoReplace old.txt", "unlink old.txt"}));
  EXPECT_EQ(treeOf(source.path(), true), before);
}

// The first listing of each folder in a run removes the temporary files that moves of processes
// no longer running left there; another instance's stay.
TEST_F(HostFoldersTest, StaleTemporariesGoAtTheFirstListingOfTheirFolder) {
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  std::string stale = ".diskcram-" + std::to_string(gone) + "-0.tmp";
  std::string running = ".diskcram-" + std::to_string(getppid()) + "-0.tmp";
  source.write("docs/deep/" + stale, "partial");
  source.write("docs/deep/" + running, "partial");
  source.write("docs/deep/keep.txt", "k");
  EXPECT_EQ(found("DOCS\\*.*", attrDirectory), "DEEP 0 10 deep\n");
  EXPECT_EQ(folderListing(source.path() / "docs/deep").size(), 3u) << "only the folder listed";
  EXPECT_EQ(found("DOCS\\DEEP\\*.*"), "KEEP.TXT 1 20 keep.txt\n");
  EXPECT_EQ(folderListing(source.path() / "docs/deep"),
            (std::vector<std::string>{running, "keep.txt"}));
}

}  // namespace
