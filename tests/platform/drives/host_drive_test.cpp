// The host folder as drive C:, through the DOS services the system calls.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/dos_reads.h"
#include "platform/drives/host_drive.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::vector<FindEntry> findAll(std::string_view pattern = "*.*", uint8_t attributes = 0) {
  std::vector<FindEntry> found;
  FindData data;
  for (bool more = dosFindFirst(pattern, attributes, data); more; more = dosFindNext(data)) {
    found.push_back(data.found);
  }
  return found;
}

std::string describe(const std::vector<FindEntry>& entries) {
  std::string text;
  for (const FindEntry& entry : entries) {
    char attributes[8];
    std::snprintf(attributes, sizeof attributes, "%02X", entry.attributes);
    text += entry.name + " " + std::to_string(entry.size) + " " + attributes + "\n";
  }
  return text;
}

// The names a listing of names alone gives, "NAME.EXT longname" each, sorted.
std::vector<std::string> listedNames(std::string_view pattern = "C:*.*") {
  std::vector<std::string> listed;
  for (const FolderName& name : dosListNames(pattern)) {
    listed.push_back(name.name + " " + name.longName);
  }
  std::sort(listed.begin(), listed.end());
  return listed;
}

bool writeAll(std::string_view path, std::string_view contents) {
  int handle = dosCreate(path);
  if (handle < 0) return false;
  int moved = dosWrite(handle, contents.data(), static_cast<uint16_t>(contents.size()));
  return dosClose(handle) && moved == static_cast<int>(contents.size());
}

std::string storedWord(const fs::path& file) {
  char value[256];
  ssize_t length = getxattr(file.c_str(), "user.DOSATTRIB", value, sizeof value);
  return length < 0 ? "(none)" : std::string(value, static_cast<size_t>(length));
}

void storeWord(const fs::path& file, const std::string& value) {
  ASSERT_EQ(setxattr(file.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0)
      << std::strerror(errno);
}

mode_t modeOf(const fs::path& file) {
  struct stat status;
  return stat(file.c_str(), &status) == 0 ? (status.st_mode & 07777) : 07777;
}

void makeSparse(const fs::path& file, off_t size) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  ASSERT_EQ(::close(fd), 0);
}

class HostDriveTest : public ::testing::Test {
 protected:
  void SetUp() override { useDrive(source.path(), config.path() / "diskcram"); }
  void TearDown() override {
    resetDos();
    setDrive(2, nullptr);
  }
  void useDrive(const fs::path& current, const fs::path& root) {
    resetDos();
    setDrive(2, makeHostDrive(current, root));
  }

  TempDir source;
  TempDir config;
};

TEST_F(HostDriveTest, FindGivesNormalFilesInDosNameOrder) {
  source.write("b.txt", "bb");
  source.write("A.TXT", "a");
  source.write("zeta", "");  // empty files are found; the scan skips them itself
  source.write("Long name.text", "long");
  source.write(".hidden", "h");
  storeWord(source.write("hid.dat", "h"), "0x22");
  storeWord(source.write("sys.dat", "s"), "0x24");
  storeWord(source.write("plain.dat", "p"), "0x0");
  fs::permissions(source.write("ro.dat", "r"), fs::perms(0444));
  fs::create_directory(source.path() / "SUBDIR");
  ASSERT_EQ(mkfifo((source.path() / "PIPE").c_str(), 0644), 0);
  fs::create_symlink("nowhere", source.path() / "GONE");
  fs::create_symlink("A.TXT", source.path() / "link.txt");
  fs::create_symlink("SUBDIR", source.path() / "DIRLINK");
  makeSparse(source.path() / "big.bin", 0x7FFFFFFF);
  makeSparse(source.path() / "huge.bin", 0x80000000);  // no floppy holds 2 GiB
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = (source.path() / "SOCKET").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(sock);

  EXPECT_EQ(describe(findAll()),
            "A.TXT 1 20\n"
            "B.TXT 2 20\n"
            "BIG.BIN 2147483647 20\n"
            "LINK.TXT 1 20\n"
            "LONGNA~1.TEX 4 20\n"
            "PLAIN.DAT 1 00\n"
            "RO.DAT 1 21\n"
            "ZETA 0 20\n");
  EXPECT_EQ(describe(findAll("C:*.TXT")), "A.TXT 1 20\nB.TXT 2 20\nLINK.TXT 1 20\n");
  EXPECT_EQ(describe(findAll("*.*", attrHidden | attrSystem)),
            "A.TXT 1 20\nB.TXT 2 20\nBIG.BIN 2147483647 20\nHID.DAT 1 22\nHIDDEN~1 1 22\n"
            "LINK.TXT 1 20\nLONGNA~1.TEX 4 20\nPLAIN.DAT 1 00\nRO.DAT 1 21\nSYS.DAT 1 24\n"
            "ZETA 0 20\n");
  FindData data;
  EXPECT_FALSE(dosFindFirst("*.XYZ", 0, data));
}

TEST_F(HostDriveTest, AliasesAreStableAndOpenTheFileTheyStandFor) {
  source.write("longfilename1.txt", "one");
  source.write("longfilename2.txt", "two");
  source.write("LONGFI~1.TXT", "real");  // a real name: no alias may take it
  const char* expected = "LONGFI~1.TXT 4 20\nLONGFI~2.TXT 3 20\nLONGFI~3.TXT 3 20\n";
  EXPECT_EQ(describe(findAll()), expected);
  EXPECT_EQ(readAll("LONGFI~1.TXT"), "real");
  EXPECT_EQ(readAll("LONGFI~2.TXT"), "one");
  EXPECT_EQ(readAll("c:longfi~3.txt"), "two");

  int handle = dosOpen("LONGFI~3.TXT");
  EXPECT_EQ(dosFileLength(handle), 3);
  EXPECT_TRUE(dosClose(handle));
  EXPECT_TRUE(dosSetAttributes("LONGFI~3.TXT", attrReadOnly | attrArchive));
  EXPECT_EQ(modeOf(source.path() / "longfilename2.txt") & 0222, 0u);

  useDrive(source.path(), config.path());  // the next run shows the same names
  EXPECT_EQ(describe(findAll()), "LONGFI~1.TXT 4 20\nLONGFI~2.TXT 3 20\nLONGFI~3.TXT 3 21\n");
}

// The copy run deletes sources and adds files while it holds their names: an alias must not
// pass to another file meanwhile.
TEST_F(HostDriveTest, AnAliasNeverPassesToAnotherFileWhileTheProgramRuns) {
  source.write("longname_a.txt", "a");
  source.write("longname_b.txt", "b");
  EXPECT_EQ(describe(findAll()), "LONGNA~1.TXT 1 20\nLONGNA~2.TXT 1 20\n");
  EXPECT_TRUE(dosDelete("LONGNA~1.TXT"));
  EXPECT_EQ(dosOpen("LONGNA~1.TXT"), -1);
  EXPECT_EQ(readAll("LONGNA~2.TXT"), "b");
  EXPECT_TRUE(writeAll("LONGNA~1.TXT", "moved back"));  // a new file of its own
  source.write("longname_c.txt", "c");
  EXPECT_EQ(describe(findAll()), "LONGNA~1.TXT 10 20\nLONGNA~2.TXT 1 20\nLONGNA~3.TXT 1 20\n");
  EXPECT_EQ(source.read("longname_b.txt"), "b");
  EXPECT_EQ(readAll("LONGNA~3.TXT"), "c");
  EXPECT_EQ(folderListing(source.path()),
            (std::vector<std::string>{"LONGNA~1.TXT", "longname_b.txt", "longname_c.txt"}));
}

TEST_F(HostDriveTest, EveryNameFoundOpensTheFileItWasListedFor) {
  std::set<std::string> hosts = {"Readme", "readme", "README.", "readme~1", "a.b.c", "a b.c",
                                 "ab~1.c", "Long Name.txt", "long name.TXT", "longna~1.txt",
                                 "x+y", "X_Y", "caf\xC3\xA9", "CAF\xC3\x89", "notes.", "NOTES",
                                 "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.txt", "\xC3\x9C" "ber.txt",
                                 "\xC3\xBC" "ber.txt", "\xC3\x9C" "BER.TXT", "\xE6\x97\xA5.txt",
                                 "caf\xE9.txt", "CAF\xC9.TXT"};
  for (const std::string& host : hosts) source.write(host, host);
  std::vector<FindEntry> found = findAll();
  std::set<std::string> opened;
  for (const FindEntry& entry : found) {
    std::string contents = readAll(entry.name);
    EXPECT_EQ(contents.size(), entry.size) << entry.name;
    EXPECT_TRUE(opened.insert(contents).second) << entry.name << " opens " << contents;
  }
  EXPECT_EQ(opened, hosts) << describe(found);
}

// In any case of any alphabet, long host names too (those shown under an alias), and under the
// DOS name in code page 437 bytes.
TEST_F(HostDriveTest, ExistingFilesAnswerToTheirNameInAnyCase) {
  source.write("readme.txt", "hello");
  source.write("notes", "n");
  source.write("hello world file.TXT", "long");
  source.write("\xC3\x84rger.txt", "umlaut");  // Ärger.txt
  ASSERT_EQ(describe(findAll()), "HELLOW~1.TXT 4 20\nNOTES 1 20\nREADME.TXT 5 20\n\x8E" "RGER.TXT 6 20\n");
  EXPECT_EQ(readAll("README.TXT"), "hello");
  EXPECT_EQ(readAll("C:ReadMe.Txt"), "hello");
  EXPECT_EQ(readAll("NOTES."), "n");  // how a copy names a file without extension
  EXPECT_EQ(dosGetAttributes("Notes"), attrArchive);
  EXPECT_EQ(readAll("Hello World File.txt"), "long");
  EXPECT_EQ(dosGetAttributes("HELLO WORLD FILE.TXT"), attrArchive);
  for (const char* name : {"\xC3\xA4rger.txt", "\xC3\x84RGER.TXT", "\x8E" "RGER.TXT", "\x8E" "rger.txt"}) {
    EXPECT_EQ(readAll(name), "umlaut") << name;
  }
  EXPECT_EQ(dosOpen("MISSING.TXT"), -1);
  EXPECT_EQ(dosGetAttributes("MISSING.TXT"), -1);
  EXPECT_FALSE(dosDelete("MISSING.TXT"));
}

TEST_F(HostDriveTest, CreateTruncatesTheFileOfTheNameButNeverOneOfTheAlias) {
  source.write("readme.txt", "old contents");
  source.write("longfilename.txt", "old");
  EXPECT_EQ(readAll("LONGFI~1.TXT"), "old");
  EXPECT_TRUE(writeAll("README.TXT", "new"));
  EXPECT_TRUE(writeAll("LONGFI~1.TXT", "x"));  // a file of its own: the alias is no one's name
  EXPECT_TRUE(writeAll("Fresh.Dat", "f"));  // a new file keeps the name as given
  EXPECT_EQ(folderListing(source.path()), (std::vector<std::string>{"Fresh.Dat", "LONGFI~1.TXT",
                                                              "longfilename.txt", "readme.txt"}));
  EXPECT_EQ(source.read("readme.txt"), "new");
  EXPECT_EQ(source.read("longfilename.txt"), "old");
  EXPECT_EQ(source.read("LONGFI~1.TXT"), "x");
  EXPECT_EQ(readAll("FRESH.DAT"), "f");

  int handle = dosOpen("README.TXT");  // opened for reading only
  EXPECT_EQ(dosWrite(handle, "y", 1), -1);
  EXPECT_TRUE(dosClose(handle));
  EXPECT_TRUE(dosDelete("fresh.dat"));
  EXPECT_FALSE(fs::exists(source.path() / "Fresh.Dat"));
}

// As root (as CI runs) Linux would let every one of these through; DOS does not.
TEST_F(HostDriveTest, ReadOnlyFilesAreRefusedEvenToRoot) {
  fs::path file = source.write("a.txt", "keep");
  fs::permissions(file, fs::perms(0664));
  EXPECT_TRUE(dosSetAttributes("A.TXT", attrReadOnly | attrArchive));
  EXPECT_EQ(modeOf(file), 0444u);  // every write bit removed
  EXPECT_EQ(dosGetAttributes("A.TXT"), attrReadOnly | attrArchive);
  EXPECT_EQ(dosCreate("A.TXT"), -1);
  EXPECT_FALSE(dosDelete("A.TXT"));
  EXPECT_EQ(source.read("a.txt"), "keep");

  EXPECT_TRUE(dosSetAttributes("A.TXT", attrArchive));
  EXPECT_EQ(modeOf(file), 0644u);  // the owner's write bit back
  EXPECT_TRUE(dosDelete("A.TXT"));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(HostDriveTest, AttributeBitsLiveInUserDosattrib) {
  fs::path file = source.write("a.txt", "a");
  EXPECT_TRUE(dosSetAttributes("A.TXT", attrArchive));
  EXPECT_EQ(storedWord(file), "(none)");  // already what no attribute means: nothing written
  EXPECT_TRUE(dosSetAttributes("A.TXT", 0));
  EXPECT_EQ(storedWord(file), "0x0");
  EXPECT_EQ(dosGetAttributes("A.TXT"), 0);
  EXPECT_TRUE(dosSetAttributes("A.TXT", attrReadOnly | attrHidden | attrSystem | attrArchive));
  EXPECT_EQ(storedWord(file), "0x26");
  EXPECT_EQ(dosGetAttributes("A.TXT"), 0x27);
  EXPECT_EQ(describe(findAll()), "");
  EXPECT_TRUE(dosSetAttributes("A.TXT", attrArchive));
  EXPECT_EQ(storedWord(file), "0x20");
  EXPECT_EQ(modeOf(file) & 0200, 0200u);

  // Samba's binary form (version 4, hidden, and a bit of its own above the DOS byte).
  fs::path samba = source.write("samba.txt", "s");
  storeWord(samba, "\0\0\4\0\4\0\0\0"s "\1\0\0\0"s "\x02\x20\0\0"s + std::string(16, '\0'));
  EXPECT_EQ(dosGetAttributes("SAMBA.TXT"), attrHidden);
  EXPECT_TRUE(dosSetAttributes("SAMBA.TXT", attrArchive));
  EXPECT_EQ(storedWord(samba), "0x2020");
  EXPECT_EQ(describe(findAll()), "A.TXT 1 20\nSAMBA.TXT 1 20\n");

  // A dot file stays hidden whatever is stored: clearing its hidden bit cannot succeed.
  source.write(".profile", "p");
  EXPECT_EQ(dosGetAttributes("PROFIL~1"), attrHidden | attrArchive);
  EXPECT_FALSE(dosSetAttributes("PROFIL~1", attrArchive));
  EXPECT_TRUE(dosSetAttributes("PROFIL~1", attrHidden));
  EXPECT_EQ(dosGetAttributes(".profile"), attrHidden);
}

// DOS sets the archive bit at every write; a Linux write leaves user.DOSATTRIB alone. A file
// whose time or size changed since the drive cleared its bit has the bit again.
TEST_F(HostDriveTest, TheArchiveBitComesBackWhenTheFileIsWrittenAfterItWasCleared) {
  fs::path changed = source.write("changed.txt", "one");
  fs::path touched = source.write("touched.txt", "two");
  fs::path kept = source.write("kept.txt", "three");
  for (const char* name : {"CHANGED.TXT", "TOUCHED.TXT", "KEPT.TXT"}) {
    EXPECT_TRUE(dosSetAttributes(name, 0)) << name;
  }
  EXPECT_EQ(storedWord(changed), "0x0");  // the word other programs read stays as it was
  EXPECT_EQ(describe(findAll()), "CHANGED.TXT 3 00\nKEPT.TXT 5 00\nTOUCHED.TXT 3 00\n");

  std::ofstream(changed, std::ios::app) << " more";  // as `echo >>` does
  timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 5}};  // the same size, another time
  ASSERT_EQ(utimensat(AT_FDCWD, touched.c_str(), times, 0), 0);
  EXPECT_EQ(describe(findAll()), "CHANGED.TXT 8 20\nKEPT.TXT 5 00\nTOUCHED.TXT 3 20\n");
  EXPECT_EQ(dosGetAttributes("CHANGED.TXT"), attrArchive);
  EXPECT_EQ(storedWord(changed), "0x0");  // reading writes nothing

  // Cleared again, the file is marked as it is now.
  EXPECT_TRUE(dosSetAttributes("CHANGED.TXT", 0));
  EXPECT_EQ(dosGetAttributes("CHANGED.TXT"), 0);
  // Setting the bit drops the mark: a word cleared later by another program (no mark) counts
  // as it is stored, written to or not.
  EXPECT_TRUE(dosSetAttributes("TOUCHED.TXT", attrArchive));
  storeWord(touched, "0x0");
  std::ofstream(touched, std::ios::app) << " more";
  EXPECT_EQ(dosGetAttributes("TOUCHED.TXT"), 0);
  // A read-only file is marked too (its write bit comes back for the moment of writing).
  fs::permissions(kept, fs::perms(0444));
  EXPECT_TRUE(dosSetAttributes("KEPT.TXT", attrReadOnly));
  fs::permissions(kept, fs::perms(0644));
  std::ofstream(kept, std::ios::app) << " more";
  EXPECT_EQ(dosGetAttributes("KEPT.TXT"), attrArchive);
}

TEST_F(HostDriveTest, NamesThatAreNotPathsOfPlainNamesAreRefused) {
  TempDir base;
  fs::path current = base.path() / "src";
  fs::create_directories(current / "sub");
  base.write("victim", "untouched");
  base.write("src/sub/x", "inner");
  useDrive(current, base.path() / "cfg");
  const std::string names[] = {
      "",       ".",           "..",           "...",         "../victim", "..\\victim",
      "\\..",   "\\..\\victim", "\\\\victim",  "/tmp/x",      "sub/x",     "sub\\..\\..\\victim",
      "\\",     "a\x01",       "a\nb",        "*.*",         "?",         "C:../victim",
      "C:\\..", "SUB",         "\\..\\src\\sub\\x", "\0x"s,    "sub\\\\x", "sub\\",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE("name: " + name);
    EXPECT_EQ(dosCreate(name), -1);
    EXPECT_EQ(dosOpen(name), -1);
    EXPECT_FALSE(dosDelete(name));
    EXPECT_EQ(dosGetAttributes(name), -1);
    EXPECT_FALSE(dosSetAttributes(name, attrReadOnly));
  }
  EXPECT_EQ(folderListing(base.path()), (std::vector<std::string>{"src", "victim"}));
  EXPECT_EQ(folderListing(current), (std::vector<std::string>{"sub"}));
  EXPECT_EQ(folderListing(current / "sub"), (std::vector<std::string>{"x"}));
  EXPECT_EQ(readAll("SUB\\X"), "inner");  // a path of plain names: the file in the folder
  EXPECT_EQ(base.read("victim"), "untouched");
  EXPECT_EQ(modeOf(base.path() / "victim") & 0200, 0200u);

  // Any other bytes make a name. Bytes that are not UTF-8 are a DOS name's bytes of code page
  // 437: the file lands in the folder under their characters (E9h Θ, C9h ╔).
  EXPECT_TRUE(writeAll("\xE9T\xC9 +;.TXT", "odd"));
  EXPECT_EQ(folderListing(current),
            (std::vector<std::string>{"sub", "\xCE\x98T\xE2\x95\x94 +;.TXT"}));
  EXPECT_EQ(readAll("\xE9T\xC9 +;.TXT"), "odd");
}

TEST_F(HostDriveTest, SymbolicLinksAreReadButNeverWrittenThrough) {
  TempDir outside;
  fs::path secret = outside.write("secret", "secret");
  fs::create_symlink(secret, source.path() / "link.txt");
  fs::create_symlink(outside.path() / "new", source.path() / "dangle.txt");
  EXPECT_EQ(readAll("LINK.TXT"), "secret");
  for (const char* name : {"LINK.TXT", "link.txt", "Dangle.Txt", "dangle.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dosCreate(name), -1);
  }
  fs::permissions(secret, fs::perms(0444));
  EXPECT_FALSE(dosSetAttributes("LINK.TXT", attrArchive));
  EXPECT_EQ(modeOf(secret), 0444u);
  fs::permissions(secret, fs::perms(0644));
  EXPECT_FALSE(dosSetAttributes("LINK.TXT", attrReadOnly));
  EXPECT_EQ(modeOf(secret), 0644u);
  EXPECT_EQ(storedWord(secret), "(none)");
  EXPECT_EQ(outside.read("secret"), "secret");
  EXPECT_FALSE(fs::exists(outside.path() / "new"));
  EXPECT_TRUE(fs::is_symlink(source.path() / "dangle.txt"));

  EXPECT_TRUE(dosDelete("LINK.TXT"));  // deletes the link, not what it points to
  EXPECT_FALSE(fs::is_symlink(source.path() / "link.txt"));
  EXPECT_EQ(outside.read("secret"), "secret");
}

// A move brings files in through a hidden name and renames them: neither may ever take the
// place of a file that is there, whatever name it answers to.
TEST_F(HostDriveTest, RenameAndCreateNewNeverReplaceAFileOfAnyName) {
  TempDir outside;
  fs::path secret = outside.write("secret", "secret");
  source.write("new.tmp", "new");
  source.write("report.txt", "old");
  source.write("Mixed.Txt", "mixed");
  source.write("long report.txt", "long");
  source.write("locked.txt", "locked");
  source.write("caf\xC3\xA9.txt", "accent");  // shown as CAF\x90.TXT: code page 437's É
  fs::permissions(source.path() / "locked.txt", fs::perms(0444));
  fs::create_symlink(secret, source.path() / "link.txt");
  fs::create_directory(source.path() / "folder.txt");
  EXPECT_EQ(readAll("LONGRE~1.TXT"), "long");
  // Taken under the name, in another case (of any alphabet), as an alias or as a DOS name in code
  // page 437, by a link or a folder; a dot file, a name past 255 bytes; in another folder.
  const std::string tooLong(256, 'n');
  for (std::string target : {"REPORT.TXT", "MIXED.TXT", "mixed.txt", "LONGRE~1.TXT", "LOCKED.TXT",
                             "LINK.TXT", "FOLDER.TXT", "CAF\xC3\x89.TXT", "CAF\x90.TXT",
                             ".hidden", tooLong.c_str(), "\\ELSE.TXT"}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(dosRename("NEW.TMP", target));
    bool taken = target.find('.') != std::string::npos && target[0] != '.' && target[0] != '\\';
    if (taken) {
      std::string named = target;
      EXPECT_EQ(dosCreateNewNamed(named, ""), -1);
    }
  }
  EXPECT_FALSE(dosRename("MISSING.TMP", "FRESH.TXT"));
  EXPECT_EQ(folderListing(source.path()),
            (std::vector<std::string>{"Mixed.Txt", "caf\xC3\xA9.txt", "folder.txt", "link.txt",
                                      "locked.txt", "long report.txt", "new.tmp", "report.txt"}));
  EXPECT_EQ(source.read("report.txt"), "old");
  EXPECT_EQ(source.read("Mixed.Txt"), "mixed");
  EXPECT_EQ(source.read("long report.txt"), "long");
  EXPECT_EQ(outside.read("secret"), "secret");

  EXPECT_TRUE(dosRename("NEW.TMP", "C:FRESH.TXT"));
  EXPECT_EQ(source.read("FRESH.TXT"), "new");
  EXPECT_FALSE(fs::exists(source.path() / "new.tmp"));
  EXPECT_TRUE(dosRename("FRESH.TXT", "A long name \xC3\xA9.txt"));  // a long host name
  EXPECT_EQ(source.read("A long name \xC3\xA9.txt"), "new");
  std::vector<FolderName> named = dosListNames("ALONGN~1.TXT");
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].longName, "A long name \xC3\xA9.txt");
  EXPECT_TRUE(dosRename("ALONGN~1.TXT", "FRESH.TXT"));
  std::string other = "OTHER.TXT";
  int handle = dosCreateNewNamed(other, "");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dosWrite(handle, "o", 1), 1);
  EXPECT_TRUE(dosClose(handle));
  EXPECT_EQ(source.read("OTHER.TXT"), "o");
  // A DOS name of code page 437 bytes becomes the host name of its characters, never raw bytes.
  EXPECT_TRUE(dosRename("FRESH.TXT", "\x9A" "BER.TXT"));
  EXPECT_EQ(source.read("\xC3\x9C" "BER.TXT"), "new");
  named = dosListNames("\x9A" "BER.TXT");
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].name, "\x9A" "BER.TXT");
  EXPECT_EQ(named[0].longName, "\xC3\x9C" "BER.TXT");
}

TEST_F(HostDriveTest, TemporaryFilesAreHiddenFromEveryDosName) {
  source.write("a.txt", "a");
  std::string first = "C:";
  int handle = dosCreateTemporary(first);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dosWrite(handle, "temporary", 9), 9);
  EXPECT_TRUE(dosClose(handle));
  std::string second = "C:";
  handle = dosCreateTemporary(second);
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(dosClose(handle));
  EXPECT_NE(first, second);
  std::string own = ".diskcram-" + std::to_string(getpid()) + "-";
  EXPECT_EQ(first.substr(0, 2 + own.size()), "C:" + own);
  // No search shows them, not even for hidden files, and no alias stands for them.
  EXPECT_EQ(describe(findAll("*.*", attrHidden | attrSystem)), "A.TXT 1 20\n");
  EXPECT_EQ(readAll(first), "temporary");
  EXPECT_TRUE(dosRename(first, "B.TXT"));
  EXPECT_EQ(source.read("B.TXT"), "temporary");
  EXPECT_TRUE(dosDelete(second));
  EXPECT_EQ(folderListing(source.path()), (std::vector<std::string>{"B.TXT", "a.txt"}));
}

// The drive's first listing of its folder (the start's scan) removes them, or its first
// temporary file, when that comes first: never one of its own.
TEST_F(HostDriveTest, AtStartTemporariesOfProcessesThatNoLongerRunAreRemoved) {
  pid_t gone = fork();  // a process id that is sure to be free once it is reaped
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  std::string stale = ".diskcram-" + std::to_string(gone) + "-0.tmp";
  std::string running = ".diskcram-" + std::to_string(getppid()) + "-0.tmp";  // another instance
  std::string mine = ".diskcram-" + std::to_string(getpid()) + "-3.tmp";      // at start: stale
  std::string folder = ".diskcram-" + std::to_string(gone) + "-1.tmp";
  source.write(".diskcram-notes.tmp", "a user's own file");
  source.write("keep.txt", "k");
  std::vector<std::string> left{folder, ".diskcram-notes.tmp", running, "keep.txt"};
  std::sort(left.begin(), left.end());
  for (bool listedFirst : {true, false}) {
    SCOPED_TRACE(listedFirst ? "listed first" : "a temporary file first");
    for (const std::string& name : {stale, running, mine}) source.write(name, "partial");
    fs::create_directories(source.path() / folder);
    useDrive(source.path(), config.path());  // a start
    EXPECT_EQ(folderListing(source.path()).size(), left.size() + 2) << "nothing before";
    std::string temporary = "C:";
    if (listedFirst) {
      EXPECT_EQ(describe(findAll()), "KEEP.TXT 1 20\n");
      EXPECT_EQ(folderListing(source.path()), left);
    } else {
      int handle = dosCreateTemporary(temporary);
      ASSERT_GE(handle, 0);
      EXPECT_TRUE(dosClose(handle));
      EXPECT_EQ(describe(findAll()), "KEEP.TXT 1 20\n");
      std::vector<std::string> withOwn = left;
      withOwn.push_back(temporary.substr(2));
      std::sort(withOwn.begin(), withOwn.end());
      EXPECT_EQ(folderListing(source.path()), withOwn);
      EXPECT_TRUE(dosDelete(temporary));
    }
  }
}

// The listing of names alone: every entry's DOS name and host name as find gives them, folders
// and hidden files too, never a temporary file; and the names follow the folder as it changes,
// an alias once given kept, whichever call looked through the folder meanwhile.
TEST_F(HostDriveTest, AListingOfNamesGivesEveryEntryAsFindNamesIt) {
  source.write("a.txt", "a");
  source.write("Long name.txt", "long");
  source.write("B", "");
  source.write(".hidden", "h");
  fs::create_directory(source.path() / "docs");
  std::string temporary = "C:";
  int handle = dosCreateTemporary(temporary);
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(dosClose(handle));
  std::vector<std::string> listed = listedNames();
  EXPECT_EQ(listed, (std::vector<std::string>{"A.TXT a.txt", "B ", "DOCS docs", "HIDDEN~1 .hidden",
                                              "LONGNA~1.TXT Long name.txt"}));
  EXPECT_EQ(listedNames("C:*.TXT"),
            (std::vector<std::string>{"A.TXT a.txt", "LONGNA~1.TXT Long name.txt"}));
  for (const FindEntry& found : findAll("*.*", attrHidden | attrSystem)) {
    EXPECT_EQ(std::count(listed.begin(), listed.end(), found.name + " " + found.longName), 1)
        << found.name;
  }
  EXPECT_TRUE(dosDelete(temporary));

  source.write("readme", "lower");
  EXPECT_EQ(listedNames("C:README"), std::vector<std::string>{"README readme"});
  source.write("README", "upper");
  EXPECT_EQ(readAll("README~1"), "lower");  // an alias looked up through the folder
  fs::remove(source.path() / "README");
  EXPECT_EQ(listedNames("C:README*"), std::vector<std::string>{"README~1 readme"});
}

// Deleting a file whose name decided a sibling's alias must not move that alias: the run
// holds it in its table and plan.
TEST_F(HostDriveTest, AliasesStayWhenTheFileHoldingTheirNameGoes) {
  source.write("CASE.TXT", "upper");
  source.write("Case.Txt", "mixed");
  source.write("case.txt", "lower");
  EXPECT_EQ(describe(findAll()), "CASE.TXT 5 20\nCASE~1.TXT 5 20\nCASE~2.TXT 5 20\n");
  EXPECT_TRUE(dosDelete("CASE.TXT"));
  EXPECT_EQ(readAll("CASE~1.TXT"), "mixed");
  EXPECT_EQ(readAll("CASE~2.TXT"), "lower");
  EXPECT_EQ(dosOpen("CASE.TXT"), -1);
  EXPECT_EQ(describe(findAll()), "CASE~1.TXT 5 20\nCASE~2.TXT 5 20\n");
  EXPECT_TRUE(dosDelete("CASE~1.TXT"));
  EXPECT_EQ(folderListing(source.path()), std::vector<std::string>{"case.txt"});
  useDrive(source.path(), config.path());  // the next start names the folder afresh
  EXPECT_EQ(describe(findAll()), "CASE.TXT 5 20\n");
}

TEST_F(HostDriveTest, RootFolderIsCreatedWhenFirstWritten) {
  fs::path root = config.path() / "deep" / "diskcram";
  useDrive(source.path(), root);
  EXPECT_EQ(dosOpen("\\DISKCRAM.CFG"), -1);
  EXPECT_EQ(dosGetAttributes("\\DISKCRAM.CFG"), -1);
  EXPECT_FALSE(dosSetAttributes("\\DISKCRAM.CFG", 0));
  EXPECT_EQ(describe(findAll("\\*.*")), "");
  EXPECT_FALSE(fs::exists(config.path() / "deep"));

  EXPECT_TRUE(writeAll("\\DISKCRAM.CFG", "settings"));
  EXPECT_EQ(folderListing(root), std::vector<std::string>{"DISKCRAM.CFG"});
  EXPECT_EQ(readAll("\\diskcram.cfg"), "settings");
  EXPECT_EQ(readAll("C:\\DISKCRAM.CFG"), "settings");
  EXPECT_EQ(dosOpen("DISKCRAM.CFG"), -1);  // not in the current folder
  EXPECT_EQ(describe(findAll("\\*.*")), "DISKCRAM.CFG 8 20\n");
  EXPECT_TRUE(folderListing(source.path()).empty());
}

TEST_F(HostDriveTest, TheDriveIsAFixedDisk) {
  EXPECT_EQ(dosAllocationInfo(3), 0xF8);
  DiskFreeSpace space = dosFreeSpace(3);
  struct statvfs host;
  ASSERT_EQ(statvfs(source.path().c_str(), &host), 0);
  EXPECT_EQ(static_cast<unsigned long>(space.sectorsPerCluster) * space.bytesPerSector,
            host.f_frsize);
  EXPECT_EQ(space.totalClusters, std::min<unsigned long>(host.f_blocks, 0xFFFF));
  EXPECT_LE(space.freeClusters, space.totalClusters);
}

// A scratch filesystem mounted on a temporary folder, where the test may mount (as root).
class ScratchMount {
 public:
  ScratchMount(const char* type, const char* data)
      : mounted(mount(type, folder.path().c_str(), type, MS_NOSUID | MS_NODEV, data) == 0) {}
  ~ScratchMount() {
    if (mounted) umount2(folder.path().c_str(), MNT_DETACH);
  }
  TempDir folder;
  bool mounted;
};

TEST_F(HostDriveTest, WithoutUserAttributesOnlyReadOnlyCanChange) {
  ScratchMount ramfs("ramfs", nullptr);  // keeps no user attributes at all
  if (!ramfs.mounted) GTEST_SKIP() << "cannot mount a ramfs here";
  useDrive(ramfs.folder.path(), config.path());
  ASSERT_TRUE(writeAll("A.TXT", "a"));
  EXPECT_EQ(dosGetAttributes("A.TXT"), attrArchive);
  EXPECT_TRUE(dosSetAttributes("A.TXT", attrReadOnly | attrArchive));
  EXPECT_EQ(dosGetAttributes("A.TXT"), attrReadOnly | attrArchive);
  EXPECT_EQ(dosCreate("A.TXT"), -1);
  EXPECT_FALSE(dosSetAttributes("A.TXT", attrReadOnly));  // the archive bit cannot be cleared
  EXPECT_EQ(dosGetAttributes("A.TXT"), attrReadOnly | attrArchive);
  EXPECT_FALSE(dosSetAttributes("A.TXT", attrHidden | attrArchive));
  EXPECT_EQ(dosGetAttributes("A.TXT"), attrArchive);  // read-only cleared all the same
  EXPECT_TRUE(dosDelete("A.TXT"));
}

TEST_F(HostDriveTest, AFullDiskGivesAShortWriteAndAFailedClose) {
  ScratchMount tmpfs("tmpfs", "size=64k");
  if (!tmpfs.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  useDrive(tmpfs.folder.path(), config.path());
  int handle = dosCreate("BIG.DAT");
  ASSERT_GE(handle, 0);
  std::string block(30720, 'x');
  int moved = 0;
  for (int i = 0; i < 10 && (moved = dosWrite(handle, block.data(), 30720)) == 30720; ++i) {
  }
  EXPECT_GE(moved, 0);
  EXPECT_LT(moved, 30720);
  EXPECT_FALSE(dosClose(handle));
}

}  // namespace
