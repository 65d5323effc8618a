// Whole copy runs: the program in-process on the scripted front end, the host folder of a
// temporary directory as C: and a FAT image made by mkfs.fat as A:, judged afterwards with
// mtools and fsck.fat.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "copyrun/destination_names.h"
#include "packing/free_entry_runs.h"
#include "settings/options.h"
#include "settings/run_state.h"
#include "packing/fill_tables.h"
#include "platform/dos.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/drives/host_drive.h"
#include "support/program.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/fat_tools.h"

namespace {

constexpr uint8_t f10 = 0x44;

class CopyRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAT_TOOLS();
    scripted = &resetProgram();
    setDrive(2, makeHostDrive(source.path(), root.path()));
    image = (images.path() / "a.img").string();
  }

  void TearDown() override {
    if (!IsSkipped() && std::filesystem::exists(image)) {
      EXPECT_TRUE(fsckClean(image));
    }
  }

  // The next case of a table: the program as at start, no image, and with emptyFolder the
  // source folder emptied too.
  void startOver(bool emptyFolder = false) {
    scripted = &resetProgram();
    setDrive(2, makeHostDrive(source.path(), root.path()));
    std::filesystem::remove(image);
    if (!emptyFolder) return;
    for (auto& entry : std::filesystem::directory_iterator(source.path())) {
      std::filesystem::remove(entry.path());
    }
  }

  // A blank floppy of `kilobytes` as A:, with extra mkfs.fat options.
  void makeImage(int kilobytes, std::vector<std::string> extra = {}) {
    std::vector<std::string> command{"mkfs.fat", "-C"};
    command.insert(command.end(), extra.begin(), extra.end());
    command.push_back(image);
    command.push_back(std::to_string(kilobytes));
    ToolRun made = runFatTool(command);
    ASSERT_EQ(made.status, 0) << made.output;
    mountImage();
  }

  void mountImage(bool longNames = true) {
    FloppyImage floppy;
    floppy.path = image;
    floppy.longNames = longNames;
    setDrive(0, std::make_unique<FatImageDrive>(floppy));
  }

  std::vector<std::string> floppyFiles() {
    std::string listing = mdirBare(image);
    std::vector<std::string> names;
    size_t start = 0;
    while (start < listing.size()) {
      size_t end = listing.find('\n', start);
      std::string line = listing.substr(start, end - start);
      if (line.rfind("::/", 0) == 0) names.push_back(line.substr(3));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return names;
  }

  std::string floppyFile(const std::string& name) { return mtype(image, "::" + name); }

  // The first byte of root entry `slot` of a 1.44 MB image (its root at sector 19).
  int rootEntryByte(int slot) {
    std::ifstream file(image, std::ios::binary);
    file.seekg(19 * 512 + slot * 32);
    return file.get();
  }

  // Tags every file ('i' from window 1), then F10 and ENTER at the insert-disk prompt.
  void startRun() { scripted->key('i').extended(f10).key('\r'); }

  TempDir source;
  TempDir root;
  TempDir images;
  std::string image;
  ScriptedFrontend* scripted = nullptr;
};

TEST_F(CopyRunTest, FillsTheFloppyExactlyVerifiesAndDeletesTheSources) {
  makeImage(1440);  // 2847 free clusters of 512 bytes
  // Clusters 1954, 977, 893, 586, 1: only A and C fill the disk to the last cluster.
  source.writeSized("A.DAT", 1000000);
  source.writeSized("B.DAT", 500000);
  source.write("C.TXT", std::string(457000, 'c'));
  source.writeSized("D.DAT", 300000);
  source.writeSized("E", 100);
  startRun();
  scripted->then([] {
    EXPECT_EQ(rowText(19, 5, 12), "Total files:");
    EXPECT_EQ(rowText(19, 18, 1), "2");
    EXPECT_EQ(rowText(19, 25, 1), "5");
    EXPECT_EQ(rowText(19, 52, 2), "0 ");
    EXPECT_EQ(rowText(19, 62, 7), "100.00%");
  });
  scripted->key('n');  // no preview: copy
  scripted->then([] {
    EXPECT_EQ(fileCount, 3);
    EXPECT_EQ(rowText(23, 1, 78),
              "ESCAPE: Exit  F2: Save options  F4: Background color  F5-F8: Foreground colors");
  });
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);

  EXPECT_EQ(floppyFiles(), (std::vector<std::string>{"A.DAT", "C.TXT"}));
  EXPECT_EQ(floppyFile("C.TXT"), std::string(457000, 'c'));
  EXPECT_FALSE(std::filesystem::exists(source.path() / "A.DAT"));
  EXPECT_FALSE(std::filesystem::exists(source.path() / "C.TXT"));
  EXPECT_TRUE(std::filesystem::exists(source.path() / "B.DAT"));
  EXPECT_TRUE(std::filesystem::exists(source.path() / "E"));
}

TEST_F(CopyRunTest, AttributeSettingsOnSourcesAndCopiesWhenSourcesAreKept) {
  makeImage(720);
  source.writeSized("KEEP.TXT", 3000);
  source.writeSized("RO.TXT", 2000);
  chmod((source.path() / "RO.TXT").c_str(), 0444);  // a read-only source
  options.deleteSource = 0;
  options.srcArchiveAction = actionClear;
  options.destReadOnlyAction = actionKeep;  // As Source, after the source settings
  options.destArchiveAction = actionSet;
  startRun();
  scripted->key('n').key(0x1B);
  EXPECT_EQ(runProgram(), 0);

  EXPECT_EQ(floppyFiles(), (std::vector<std::string>{"KEEP.TXT", "RO.TXT"}));
  EXPECT_EQ(mattribLetters(image, "::KEEP.TXT"), "A");
  EXPECT_EQ(mattribLetters(image, "::RO.TXT"), "AR");
  // The sources stay, their archive bits cleared; their table entries lost their tags.
  setDrive(2, makeHostDrive(source.path(), root.path()));
  EXPECT_EQ(dosGetAttributes("KEEP.TXT"), 0);
  EXPECT_EQ(dosGetAttributes("RO.TXT"), attrReadOnly);
  EXPECT_EQ(fileCount, 2);
  EXPECT_EQ(fileTable[1].flags, 0);
  EXPECT_EQ(fileTable[1].attributes, 0);
}

// The workflow that keeps the sources: archive mask Set, the sources' archive bits cleared as
// they are copied. A file written after its copy has the bit again, as DOS gives it at a write,
// and goes onto the next disk of a restarted program; an unchanged one does not.
TEST_F(CopyRunTest, TheArchiveWorkflowPlansAgainOnlyAFileChangedSinceItsCopy) {
  std::filesystem::path changed = source.writeSized("CHANGED.TXT", 3000);
  source.writeSized("KEPT.TXT", 2000);
  if (setxattr(changed.c_str(), "user.diskcram.probe", "1", 1, 0) != 0) {
    GTEST_SKIP() << "the temporary folder keeps no user attributes";
  }
  removexattr(changed.c_str(), "user.diskcram.probe");
  auto keepSourcesByArchiveBit = [] {
    options.deleteSource = 0;
    options.filterMode = filterMasks;
    options.archiveMask = actionSet;
    options.srcArchiveAction = actionClear;
  };
  makeImage(720);
  keepSourcesByArchiveBit();
  scripted->extended(f10).key('\r').key('n').key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(floppyFiles(), (std::vector<std::string>{"CHANGED.TXT", "KEPT.TXT"}));

  std::ofstream(changed, std::ios::app) << "appended after the copy\n";
  startOver();
  makeImage(720);
  keepSourcesByArchiveBit();
  scripted->extended(f10).key('\r').then([] {
    EXPECT_EQ(rowText(19, 18, 1), "1") << screenDump();  // one file planned
  });
  scripted->key('n').key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(floppyFiles(), (std::vector<std::string>{"CHANGED.TXT"}));
  EXPECT_TRUE(floppyFile("CHANGED.TXT") == source.read("CHANGED.TXT"));
  EXPECT_EQ(dosGetAttributes("CHANGED.TXT"), 0);  // cleared again with its second copy
  EXPECT_EQ(dosGetAttributes("KEPT.TXT"), 0);
}

TEST_F(CopyRunTest, RunErrorsWaitForEscapeAndChangeNothing) {
  struct Case {
    const char* what;
    int kilobytes;        // 0: no image mapped
    std::vector<std::string> mkfsOptions;
    uint8_t destDrive;
    bool tagAll;
    size_t sourceBytes;
    const char* message;  // row 20 from column 5
  };
  const Case cases[] = {
      {"same drive", 1440, {}, 2, true, 100,
       "Error: The source and the destination drives cannot be the same.      "},
      {"not ready", 0, {}, 0, true, 100,
       "Error: Drive not ready or invalid drive.                             "},
      {"hard disk", 1440, {"-M", "0xF8"}, 0, true, 100,
       "Error: The destination drive must be a floppy.                       "},
      {"too many clusters", 4096, {"-s", "1", "-M", "0xF0"}, 0, true, 100,
       "Error: Destination drive is not in a supported format.               "},
      {"no tags", 1440, {}, 0, false, 100,
       "Error: There are no tagged files.                                    "},
      {"nothing fits", 360, {}, 0, true, 400000,
       "Error: Even the smallest file will not fit on the destination floppy."},
      // 354 free clusters of 1024 bytes: a file of 355 clusters is one cluster too large.
      {"one cluster short", 360, {}, 0, true, 354 * 1024 + 1,
       "Error: Even the smallest file will not fit on the destination floppy."},
  };
  for (const Case& c : cases) {
    startOver();
    if (c.kilobytes != 0) makeImage(c.kilobytes, c.mkfsOptions);
    source.writeSized("ONLY.DAT", c.sourceBytes);
    options.destDrive = c.destDrive;
    if (c.tagAll) scripted->key('i');
    scripted->extended(f10);
    if (c.destDrive != 2) scripted->key('\r');
    scripted->then([&c] {
      EXPECT_EQ(rowText(20, 5, 70).substr(0, std::strlen(c.message)), c.message) << c.what;
      EXPECT_EQ(rowText(23, 1, 78),
                "                             Hit ESCAPE to return                             ")
          << c.what;
      if (std::string(c.what) == "not ready") {  // the whole screen drawn again
        EXPECT_EQ(rowText(2, 18, 14), "DISK-CRAM v1.0");
        EXPECT_EQ(rowText(19, 5, 24), "Insert disk in drive A: ");
      }
    });
    scripted->key('x').key(0x1B);  // only Escape ends the wait
    scripted->then([&c] {
      EXPECT_EQ(rowText(19, 5, 4), "TAB:") << c.what;
      EXPECT_EQ(fileTable[1].flags & flagPlaced, 0) << c.what;
    });
    scripted->key(0x1B);
    EXPECT_EQ(runProgram(), 0) << c.what;
    EXPECT_TRUE(std::filesystem::exists(source.path() / "ONLY.DAT")) << c.what;
    if (c.kilobytes != 0 && c.mkfsOptions.empty()) {
      EXPECT_TRUE(floppyFiles().empty()) << c.what;
    }
  }
}

// A disk with free clusters but no free root entry ends the run with its own message; with the
// label prompt on, the last never-used entry is kept for the label.
TEST_F(CopyRunTest, ARootDirectoryWithoutAFreeEntryEndsTheRun) {
  struct Case {
    int filesOnDisk;
    uint8_t promptLabel;
  };
  for (Case c : {Case{64, 0}, Case{63, 1}}) {
    SCOPED_TRACE(c.filesOnDisk);
    startOver();
    makeImage(160, {"-r", "64", "-M", "0xFE"});  // 64 root entries
    std::vector<std::string> command{"mcopy", "-i", image};
    for (int i = 0; i < c.filesOnDisk; ++i) {
      command.push_back(images.write("f" + std::to_string(i) + ".txt", "x").string());
    }
    command.push_back("::");
    ASSERT_EQ(runFatTool(command).status, 0);
    std::vector<uint8_t> before = readImage(image);
    source.writeSized("NEW.DAT", 100);
    options.promptLabel = c.promptLabel;
    startRun();
    scripted->key('l').then([] {
      EXPECT_EQ(rowText(20, 5, 70),
                "Error: The root directory of the destination floppy is full.          ");
      EXPECT_EQ(rowText(23, 30, 20), "Hit ESCAPE to return");
    });
    scripted->key(0x1B).key(0x1B);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(readImage(image), before);
    EXPECT_TRUE(std::filesystem::exists(source.path() / "NEW.DAT"));
  }
}

// The other side of that boundary: a file of exactly the disk's free clusters fills it.
TEST_F(CopyRunTest, AFileOfExactlyTheFreeClustersFillsTheDisk) {
  makeImage(360);
  source.write("ALL.DAT", std::string(354 * 1024, 'a'));
  startRun();
  scripted->then([] {
    EXPECT_EQ(rowText(19, 5, 70),
              "Total files: 1   of 1    Free bytes on floppy: 0        (100.00% full)");
  });
  scripted->key('n').then([] { EXPECT_EQ(rowText(19, 5, 4), "TAB:"); });
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(floppyFile("ALL.DAT"), std::string(354 * 1024, 'a'));
  EXPECT_FALSE(std::filesystem::exists(source.path() / "ALL.DAT"));
}

// A disk whose files share clusters is never written: the run ends at the check with its own
// message, and neither the disk nor the folder changes.
TEST_F(CopyRunTest, ADamagedDiskIsNeverWritten) {
  makeImage(1440);
  images.write("a.txt", std::string(1500, 'a'));
  images.write("b.txt", std::string(1500, 'b'));
  for (const char* name : {"a.txt", "b.txt"}) {
    ASSERT_EQ(runFatTool({"mcopy", "-i", image, (images.path() / name).string(), "::"}).status, 0);
  }
  std::vector<uint8_t> bytes = readImage(image);
  auto entryOf = [&bytes](const std::string& fields) {
    return std::search(bytes.begin(), bytes.end(), fields.begin(), fields.end());
  };
  auto a = entryOf("A       TXT");
  auto b = entryOf("B       TXT");
  ASSERT_NE(a, bytes.end());
  ASSERT_NE(b, bytes.end());
  b[26] = a[26];  // B's chain starts in A's: the two files share their clusters
  b[27] = a[27];
  writeImage(image, bytes);
  source.writeSized("NEW.DAT", 100);
  startRun();
  scripted->then([] {
    EXPECT_EQ(rowText(20, 5, 70),
              "Error: The destination disk is damaged; check it with fsck.fat.       ");
    EXPECT_EQ(rowText(23, 30, 20), "Hit ESCAPE to return");
  });
  scripted->key(0x1B).key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(readImage(image), bytes);
  EXPECT_EQ(source.read("NEW.DAT"), std::string(100, 'x'));
  EXPECT_FALSE(fsckClean(image));
  std::filesystem::remove(image);  // damaged on purpose
}

// Another instance of the program holds the disk (from its own check on): the run says so and
// ends, nothing written.
TEST_F(CopyRunTest, ADiskHeldByAnotherProgramIsInUse) {
  makeImage(1440);
  source.writeSized("NEW.DAT", 100);
  int other = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  std::vector<uint8_t> bytes = readImage(image);
  startRun();
  scripted->then([] {
    EXPECT_EQ(rowText(20, 5, 70),
              "Error: The destination disk is in use by another program.             ");
    EXPECT_EQ(rowText(23, 30, 20), "Hit ESCAPE to return");
  });
  scripted->key(0x1B).key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  ::close(other);
  EXPECT_EQ(readImage(image), bytes);
  EXPECT_EQ(source.read("NEW.DAT"), std::string(100, 'x'));
}

TEST_F(CopyRunTest, EscapeAtTheInsertDiskPromptChangesNothing) {
  makeImage(1440);
  source.writeSized("ONE.DAT", 100);
  scripted->key('i').extended(f10).then([] {
    EXPECT_EQ(rowText(19, 5, 70),
              "Insert disk in drive A: and press ENTER.                              ");
    EXPECT_EQ(rowText(23, 1, 78),
              "                Hit ESCAPE at any prompt to abort the process.                ");
  });
  scripted->extended(0x3B).key('x').key(0x1B).then([] {
    EXPECT_EQ(rowText(19, 5, 4), "TAB:");
    EXPECT_EQ(fileTable[1].flags, flagTagged);
  });
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(floppyFiles().empty());
}

TEST_F(CopyRunTest, MoveBringsTheFloppysFilesIntoTheSourceAndTheTable) {
  makeImage(1440);
  images.write("old.txt", "old contents");
  images.write("empty.txt", "");
  ASSERT_EQ(runFatTool({"mcopy", "-i", image, (images.path() / "old.txt").string(), "::OLD.TXT"}).status, 0);
  ASSERT_EQ(runFatTool({"mcopy", "-i", image, (images.path() / "empty.txt").string(), "::EMPTY.TXT"}).status, 0);
  ASSERT_EQ(runFatTool({"mattrib", "-i", image, "+r", "::OLD.TXT"}).status, 0);
  source.writeSized("NEW.DAT", 5000);
  startRun();
  scripted->then([] {
    EXPECT_EQ(rowText(20, 5, 70),
              "Files exist on the destination.  Should they be Left or Moved?        ");
  });
  scripted->key('L').key('M').extended(0x26);  // upper case and Alt-L do not answer
  scripted->key('m');
  scripted->then([] {  // back at the summary: 2 of the 3 tagged files planned
    EXPECT_EQ(fileCount, 3);
    EXPECT_EQ(rowText(19, 18, 1), "2");
    EXPECT_EQ(rowText(19, 25, 1), "3");
  });
  scripted->key('n').key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  // The moved files arrived tagged and were copied back with the new one; sources deleted.
  // The empty file has 0 clusters: it adds nothing to a fill, so it is never planned and waits
  // in the source directory.
  EXPECT_EQ(floppyFiles(), (std::vector<std::string>{"NEW.DAT", "OLD.TXT"}));
  EXPECT_EQ(floppyFile("OLD.TXT"), "old contents");
  EXPECT_FALSE(std::filesystem::exists(source.path() / "OLD.TXT"));
  EXPECT_EQ(source.read("EMPTY.TXT"), "");
  EXPECT_EQ(fileCount, 1);
}

// The table holds 9999 files: a Move that brings it to exactly 9999 goes ahead, one that would
// take it past refuses before any file is touched.
TEST_F(CopyRunTest, AMoveFillsTheTableTo9999FilesAndNoFurther) {
  for (int sourceFiles : {9998, 9999}) {
    SCOPED_TRACE(sourceFiles);
    startOver(true);
    makeImage(1440);
    std::filesystem::path file = images.write("moved.txt", "from the floppy");
    ASSERT_EQ(runFatTool({"mcopy", "-i", image, file.string(), "::MOVED.TXT"}).status, 0);
    for (int number = 0; number < sourceFiles; ++number) {
      char name[16];
      std::snprintf(name, sizeof name, "F%05d.TXT", number);
      source.write(name, "x");
    }
    bool fits = sourceFiles == 9998;
    startRun();
    scripted->key('m').then([fits] {
      EXPECT_EQ(fileCount, 9999);
      if (fits) {
        EXPECT_EQ(rowText(19, 5, 12), "Total files:");
      } else {
        EXPECT_EQ(rowText(20, 5, 70),
                  "Moving the files would exceed Disk-Cram's maximum number of files     ");
      }
    });
    scripted->key(0x1B).key(0x1B);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(std::filesystem::exists(source.path() / "MOVED.TXT"), fits);
    EXPECT_EQ(floppyFiles(), fits ? std::vector<std::string>{}
                                  : std::vector<std::string>{"MOVED.TXT"});
  }
}

TEST_F(CopyRunTest, MovedFilesStayInTheSourceWhenLeftThere) {
  makeImage(1440);
  images.write("old.txt", "old contents");
  ASSERT_EQ(runFatTool({"mcopy", "-i", image, (images.path() / "old.txt").string(), "::OLD.TXT"}).status, 0);
  source.writeSized("NEW.DAT", 100);
  options.filterMode = filterMasks;
  options.readOnlyMask = actionSet;
  scripted->extended(f10).key('\r').key('m');
  scripted->then([] {
    // Under Masks a moved file is untagged, read-only and archived, so it passes both masks.
    ASSERT_EQ(fileCount, 2);
    EXPECT_STREQ(fileTable[2].name, "OLD");
    EXPECT_EQ(fileTable[2].flags & flagTagged, 0);
    EXPECT_EQ(fileTable[2].attributes, attrReadOnly | attrArchive);
  });
  scripted->key(0x1B);  // Escape at the summary ends the run
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(source.read("OLD.TXT"), "old contents");
  setDrive(2, makeHostDrive(source.path(), root.path()));
  EXPECT_EQ(dosGetAttributes("OLD.TXT"), attrReadOnly | attrArchive);
  EXPECT_TRUE(floppyFiles().empty());
}

// Names of the source folder apart from the given ones: what a move left behind.
std::vector<std::string> otherSourceFiles(const TempDir& folder, std::vector<std::string> known) {
  std::vector<std::string> others;
  for (auto& entry : std::filesystem::directory_iterator(folder.path())) {
    std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

// A floppy file whose name is taken in the source folder (under its name, in another case of
// any alphabet, long names too, as the alias of a long name) stays on the floppy; the user is
// told and can then Leave it. With
// Leave, a source file that would be written under that name is not planned onto the disk; one
// written under its long name beside a fresh alias is. Nothing is replaced.
TEST_F(CopyRunTest, AFloppyFileWhoseNameIsTakenInTheSourceStaysOnTheFloppy) {
  struct Case {
    const char* sourceName;  // host name of the source file
    const char* floppyName;  // the floppy file that answers to it
    bool held;               // the source file would be written under the floppy file's name
  };
  const Case cases[] = {{"OLD.TXT", "OLD.TXT", true},
                        {"old.txt", "OLD.TXT", true},
                        {"hello world file.TXT", "Hello World File.txt", true},
                        {"\xC3\xBC" "ber.txt", "\xC3\x9C" "ber.txt", true},  // über.txt, Über.txt
                        {"\xC3\xA4rger.txt", "\xC3\x84RGER.TXT", true},      // ärger.txt, ÄRGER.TXT
                        {"long file name.txt", "LONGFI~1.TXT", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sourceName);
    startOver(true);
    makeImage(1440);
    images.write("floppy.txt", "floppy content");
    ASSERT_EQ(runFatTool({"mcopy", "-i", image, (images.path() / "floppy.txt").string(),
                          std::string("::") + c.floppyName}).status, 0);
    images.write("other.txt", "other floppy file");
    ASSERT_EQ(runFatTool({"mcopy", "-i", image, (images.path() / "other.txt").string(),
                          "::OTHER.TXT"}).status, 0);
    source.write(c.sourceName, "LONG ORIGINAL");
    source.writeSized("NEW.DAT", 3000);
    startRun();
    scripted->key('m').then([] {
      EXPECT_EQ(rowText(20, 5, 70),
                "Error: Some files could not be moved; they stay on the destination.   ");
    });
    scripted->key(0x1B).then([] {  // the disk is checked again: the question comes back
      EXPECT_EQ(rowText(20, 5, 31), "Files exist on the destination.");
    });
    scripted->key('l').then([&c] {
      // Three tagged entries (OTHER.TXT came in); one named like the floppy's file is held off,
      // and still counted among the candidates.
      EXPECT_EQ(fileCount, 3);
      EXPECT_EQ(rowText(19, 5, 22), c.held ? "Total files: 2   of 3 " : "Total files: 3   of 3 ");
    });
    scripted->key('n').key(0x1B);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(floppyFile(c.floppyName), "floppy content");
    EXPECT_EQ(floppyFile("NEW.DAT"), std::string(3000, 'x'));
    EXPECT_EQ(floppyFile("OTHER.TXT"), "other floppy file");
    if (c.held) {
      EXPECT_EQ(source.read(c.sourceName), "LONG ORIGINAL");
      EXPECT_EQ(otherSourceFiles(source, {c.sourceName}), std::vector<std::string>{});
    } else {
      EXPECT_EQ(floppyFile(c.sourceName), "LONG ORIGINAL");
      EXPECT_EQ(floppyFile("LONGFI~2.TXT"), "LONG ORIGINAL");  // the alias gave way
      EXPECT_EQ(otherSourceFiles(source, {}), std::vector<std::string>{});
    }
  }
}

// With Leave, a source file named like a file of the disk (hidden ones and folders too) is not
// planned onto it, yet stays in the "of" figure, which counts every candidate; the disk's file
// is never replaced.
TEST_F(CopyRunTest, LeaveNeverPlansAFileOverOneOfTheSameName) {
  makeImage(1440);
  images.write("one.dat", "floppy one");
  ASSERT_EQ(runFatTool({"mcopy", "-i", image, (images.path() / "one.dat").string(), "::ONE.DAT"}).status, 0);
  ASSERT_EQ(runFatTool({"mcopy", "-i", image, (images.path() / "one.dat").string(), "::SECRET.DAT"}).status, 0);
  ASSERT_EQ(runFatTool({"mattrib", "-i", image, "+h", "::SECRET.DAT"}).status, 0);
  ASSERT_EQ(runFatTool({"mmd", "-i", image, "::DIR.DAT"}).status, 0);
  for (const char* name : {"ONE.DAT", "SECRET.DAT", "DIR.DAT", "TWO.DAT"}) source.writeSized(name, 700);
  startRun();
  scripted->key('l').then([] { EXPECT_EQ(rowText(19, 5, 22), "Total files: 1   of 4 "); });
  scripted->key('n').then([] { EXPECT_EQ(rowText(19, 5, 4), "TAB:"); });  // no error
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(floppyFile("ONE.DAT"), "floppy one");
  EXPECT_EQ(floppyFile("SECRET.DAT"), "floppy one");
  EXPECT_EQ(floppyFile("TWO.DAT"), std::string(700, 'x'));
  EXPECT_EQ(otherSourceFiles(source, {"ONE.DAT", "SECRET.DAT", "DIR.DAT"}),
            std::vector<std::string>{});
  EXPECT_EQ(fileCount, 3);
}

// A floppy name that the host folder cannot hold (or would show as another DOS name) leaves
// the file where it is, untouched: the image is the same byte for byte and no file of the move
// is left in the folder.
TEST_F(CopyRunTest, AFloppyNameTheHostCannotHoldLeavesTheFileOnTheFloppy) {
  const char bytes[] = {'/', '\\', '*', '?', '\x01', '\x1F'};
  for (char byte : bytes) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(byte)));
    startOver();
    makeImage(1440);
    images.write("odd.txt", "odd content");
    ASSERT_EQ(runFatTool({"mcopy", "-i", image, (images.path() / "odd.txt").string(), "::AXB.TXT"}).status, 0);
    std::vector<uint8_t> bytesOfImage = readImage(image);
    const std::string entry = "AXB     TXT";
    auto at = std::search(bytesOfImage.begin(), bytesOfImage.end(), entry.begin(), entry.end());
    ASSERT_NE(at, bytesOfImage.end());
    at[1] = static_cast<uint8_t>(byte);
    writeImage(image, bytesOfImage);
    source.writeSized("NEW.DAT", 100);
    startRun();
    scripted->key('m').then([] {
      EXPECT_EQ(rowText(20, 5, 70),
                "Error: Some files could not be moved; they stay on the destination.   ");
    });
    scripted->key(0x1B).key(0x1B).key(0x1B);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(readImage(image), bytesOfImage);
    EXPECT_EQ(otherSourceFiles(source, {"NEW.DAT"}), std::vector<std::string>{});
    EXPECT_EQ(fileCount, 1);
  }
  std::filesystem::remove(image);  // its name is one fsck.fat would rename
}

// Short names that DOS wrote with bytes of code page 437, with or without the lower-case bits of
// byte 0Ch, come into the folder under their characters in UTF-8, never as raw bytes.
TEST_F(CopyRunTest, CodePageNamesOnTheFloppyComeBackInUtf8) {
  struct Case {
    const char* written;  // what mcopy writes, as 11 bytes of the entry
    std::string entry;    // the entry's name bytes after the patch
    uint8_t caseBits;
    const char* host;     // the name the file gets in the folder
  };
  const Case cases[] = {
      {"ETE     TXT", "\x82T\x82     TXT", 0, "\xC3\xA9T\xC3\xA9.TXT"},             // éTé.TXT
      {"ARGER   TXT", "\x8ERGER   TXT", 0x18, "\xC3\xA4rger.txt"},                  // ärger.txt
      {"STRASE  TXT", "STRA\xE1" "E  TXT", 0x08, "stra\xC3\x9F" "e.TXT"},             // straße.TXT
      {"SIGMA   TXT", "\xE4IGMA   TXT", 0x08, "\xCF\x83igma.TXT"},                   // σigma.TXT
  };
  makeImage(1440);
  for (const Case& c : cases) {
    std::string name = std::string(c.written, 8);
    name = name.substr(0, name.find(' ')) + "." + std::string(c.written + 8, 3);
    std::filesystem::path file = images.write(name, std::string("bytes of ") + c.host);
    ASSERT_EQ(runFatTool({"mcopy", "-i", image, file.string(), "::" + name}).status, 0);
  }
  std::vector<uint8_t> bytes = readImage(image);
  for (const Case& c : cases) {
    auto at = std::search(bytes.begin(), bytes.end(), c.written, c.written + 11);
    ASSERT_NE(at, bytes.end()) << c.written;
    std::copy(c.entry.begin(), c.entry.end(), at);
    at[12] = c.caseBits;
  }
  writeImage(image, bytes);
  options.filterMode = filterMasks;
  scripted->extended(f10).key('\r').key('m').key(0x1B).key(0x1B);  // Escape at the summary
  EXPECT_EQ(runProgram(), 0);
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    expected.push_back(c.host);
    EXPECT_EQ(source.read(c.host), std::string("bytes of ") + c.host);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folderListing(source.path()), expected);
  EXPECT_TRUE(floppyFiles().empty());
  EXPECT_EQ(fileCount, 4);
}

// An alias stays with its file for the whole run: deleting the file that held the plain name
// must not hand that name to a sibling and leave the sibling's alias opening nothing.
TEST_F(CopyRunTest, AliasesStayWithTheirFilesWhileSiblingsAreDeleted) {
  makeImage(1440);
  source.write("CASE.TXT", std::string(3000, 'U'));
  source.write("Case.Txt", std::string(2000, 'M'));
  source.write("case.txt", std::string(1000, 'l'));
  startRun();
  scripted->key('n').then([] { EXPECT_EQ(rowText(19, 5, 4), "TAB:"); });  // no error
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(floppyFile("CASE.TXT"), std::string(3000, 'U'));
  EXPECT_EQ(floppyFile("CASE~1.TXT"), std::string(2000, 'M'));
  EXPECT_EQ(floppyFile("CASE~2.TXT"), std::string(1000, 'l'));
  EXPECT_TRUE(std::filesystem::is_empty(source.path()));
  EXPECT_EQ(fileCount, 0);
}

TEST_F(CopyRunTest, AFailedMoveKeepsTheSameNamedSourceFile) {
  makeImage(1440);
  images.write("old.txt", "floppy contents");
  ASSERT_EQ(runFatTool({"mcopy", "-i", image, (images.path() / "old.txt").string(), "::OLD.TXT"}).status, 0);
  source.write("OLD.TXT", "the only copy of the source");
  chmod(image.c_str(), 0444);  // write-protected: the floppy's file cannot be deleted
  options.filterMode = filterMasks;
  scripted->extended(f10).key('\r').key('m');
  scripted->then([] {
    EXPECT_EQ(rowText(20, 5, 70),
              "Error: Some files could not be moved; they stay on the destination.   ");
    EXPECT_EQ(rowText(23, 30, 20), "Hit ESCAPE to return");
  });
  scripted->key(0x1B).then([] {  // the run goes on with the options screen still hidden
    EXPECT_EQ(rowText(23, 17, 46), "Hit ESCAPE at any prompt to abort the process.");
    EXPECT_EQ(rowText(5, 3, 1), " ");  // no focus box
  });
  scripted->key(0x1B).key(0x1B).key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(source.read("OLD.TXT"), "the only copy of the source");
  EXPECT_EQ(otherSourceFiles(source, {"OLD.TXT"}), std::vector<std::string>{});
  EXPECT_EQ(floppyFile("OLD.TXT"), "floppy contents");
}

// No key is read while files are moved or copied; what is typed meanwhile (a stray Escape) is
// dropped, not acted on at the next prompt.
TEST_F(CopyRunTest, KeysTypedWhileFilesAreMovedOrCopiedAreDropped) {
  makeImage(1440);
  images.write("old.txt", "old contents");
  ASSERT_EQ(runFatTool({"mcopy", "-i", image, (images.path() / "old.txt").string(), "::OLD.TXT"}).status, 0);
  source.writeSized("NEW.DAT", 5000);
  startRun();
  scripted->key('m').typeAhead("\x1B\x1B").then([] {
    EXPECT_EQ(rowText(19, 5, 12), "Total files:");  // the summary, not aborted
  });
  scripted->key('n').typeAhead("\x1B\x1B").then([] {
    EXPECT_EQ(rowText(19, 5, 4), "TAB:");  // the options screen, still running
  });
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(scripted->typed.size(), 0u);
  EXPECT_EQ(floppyFiles(), (std::vector<std::string>{"NEW.DAT", "OLD.TXT"}));
}

// Every kind of host name lands on the floppy as mtools reads it back: plain 8.3 names as they
// are, lower-case 8.3 names in the case bits, the rest in long-name parts beside their aliases.
// With long names off, only the aliases are written.
TEST_F(CopyRunTest, FilesKeepTheirHostNamesOnTheFloppy) {
  const std::vector<std::string> hosts = {
      "A long name with spaces.txt", "MixedCase.Txt", "README.TXT", "readme.md",
      "\xC3\x9Cn\xC3\xAF""c\xC3\xB6""d\xC3\xA9.txt",  // Ünïcödé.txt
      "\xC3\x9C" "ber.txt",                              // Über.txt
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"};       // 日本語.txt
  // As mtools shows them in code page 437: one character of the alias for each of the name.
  const std::vector<std::string> aliases = {"ALONGN~1.TXT", "MIXEDC~1.TXT", "README.TXT",
                                            "README.MD", "\xC3\x9CN_C\xC3\x96" "D~1.TXT",
                                            "\xC3\x9C" "BER.TXT", "___~1.TXT"};
  // The short entries of the last three, byte for byte.
  const std::vector<std::string> entries = {"\x9AN_C\x99" "D~1TXT", "\x9A" "BER    TXT",
                                            "___~1   TXT"};
  for (bool longNames : {true, false}) {
    SCOPED_TRACE(longNames);
    startOver();
    makeImage(1440);
    mountImage(longNames);
    for (const std::string& host : hosts) source.write(host, "bytes of " + host);
    startRun();
    scripted->key('n').then([] { EXPECT_EQ(rowText(19, 5, 4), "TAB:"); });  // no error
    scripted->key(0x1B);
    EXPECT_EQ(runProgram(), 0);
    const std::vector<std::string>& shown = longNames ? hosts : aliases;
    std::vector<std::string> listed = floppyFiles();
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = shown;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    for (size_t i = 0; i < hosts.size(); ++i) {
      EXPECT_EQ(floppyFile(shown[i]), "bytes of " + hosts[i]) << shown[i];
      EXPECT_EQ(floppyFile(aliases[i]), "bytes of " + hosts[i]) << aliases[i];
    }
    std::vector<uint8_t> bytes = readImage(image);
    for (const std::string& entry : entries) {
      std::vector<uint8_t> wanted(entry.begin(), entry.end());
      EXPECT_NE(std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end()), bytes.end())
          << entry;
    }
    EXPECT_TRUE(std::filesystem::is_empty(source.path()));
    EXPECT_TRUE(fsckClean(image));
  }
}

// Names that differ only in case (in any alphabet) cannot stand side by side on one floppy:
// the first in table order keeps its long name, the others their aliases alone; of 8.3 twins
// the one that holds the DOS name keeps it. Twins on different disks each keep their names.
TEST_F(CopyRunTest, CaseTwinsKeepTheirLongNamesOncePerDisk) {
  makeImage(1440);
  const std::vector<std::string> hosts = {
      "ChangeLog.gz", "changelog.gz", "Notes.txt", "NOTES.txt", "\xC3\x9C" "ber.txt",
      "\xC3\xBC" "ber.txt", "other name.txt"};
  for (const std::string& host : hosts) source.write(host, "bytes of " + host);
  options.priority = priorityStandard;  // directory order: the DOS names in byte order
  startRun();
  scripted->key('n').then([] { EXPECT_EQ(rowText(19, 5, 4), "TAB:"); });  // no error
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  std::vector<std::string> listed = floppyFiles();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"CHANGE~2.GZ", "ChangeLog.gz", "NOTES.txt",
                                              "NOTES~1.TXT", "other name.txt",
                                              "\xC3\x9C" "BER~1.TXT", "\xC3\x9C" "ber.txt"}));
  EXPECT_EQ(floppyFile("ChangeLog.gz"), "bytes of ChangeLog.gz");
  EXPECT_EQ(floppyFile("CHANGE~2.GZ"), "bytes of changelog.gz");
  EXPECT_EQ(floppyFile("NOTES.txt"), "bytes of NOTES.txt");
  EXPECT_EQ(floppyFile("NOTES~1.TXT"), "bytes of Notes.txt");
  EXPECT_EQ(floppyFile("\xC3\x9C" "ber.txt"), "bytes of \xC3\x9C" "ber.txt");
  EXPECT_EQ(floppyFile("\xC3\x9C" "BER~1.TXT"), "bytes of \xC3\xBC" "ber.txt");
  EXPECT_TRUE(std::filesystem::is_empty(source.path()));
  // mtools sees each twin's name taken by what the disk holds: mcopy -D s skips them all.
  std::filesystem::path other = images.write("other", "other");
  std::vector<uint8_t> before = readImage(image);
  for (const char* name : {"changelog.gz", "CHANGELOG.GZ", "notes.txt", "\xC3\xBC" "ber.txt",
                           "\xC3\x9C" "BER.TXT"}) {
    ToolRun copied = runFatTool({"mcopy", "-D", "s", "-i", image, other.string(),
                                 std::string("::") + name});
    EXPECT_NE(copied.status, 0) << name << ": " << copied.output;
  }
  EXPECT_EQ(readImage(image), before);
}

TEST_F(CopyRunTest, CaseTwinsOnDifferentDisksBothKeepTheirLongNames) {
  makeImage(360);  // 708 free clusters of 512 bytes: room for one of the two
  source.writeSized("ChangeLog.gz", 300000);
  source.writeSized("changelog.gz", 300000);
  std::string first = (images.path() / "first.img").string();
  startRun();
  scripted->key('n').then([this, first] {
    EXPECT_EQ(rowText(19, 5, 4), "TAB:");
    std::filesystem::rename(image, first);  // the next disk
    ToolRun made = runFatTool({"mkfs.fat", "-C", image, "360"});
    EXPECT_EQ(made.status, 0) << made.output;
  });
  scripted->extended(f10).key('\r').key('n').then([] { EXPECT_EQ(rowText(19, 5, 4), "TAB:"); });
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  std::vector<std::string> names = floppyFiles();
  std::string firstListing = mdirBare(first);
  ASSERT_EQ(names.size(), 1u);
  std::string other = names[0] == "ChangeLog.gz" ? "changelog.gz" : "ChangeLog.gz";
  EXPECT_EQ(firstListing, "::/" + other + "\n");
  EXPECT_TRUE(fsckClean(first));
  EXPECT_TRUE(std::filesystem::is_empty(source.path()));
}

// With Leave, a file whose long name is on the disk in another case of any alphabet is not
// planned onto it: Ärger.txt there keeps ärger.txt off.
TEST_F(CopyRunTest, LeaveKeepsNamesOffTheDiskInAnyCaseOfAnyAlphabet) {
  makeImage(1440);
  std::filesystem::path file = images.write("floppy.txt", "on the floppy");
  ASSERT_EQ(runFatTool({"mcopy", "-i", image, file.string(), "::\xC3\x84rger.txt"}).status, 0);
  source.write("\xC3\xA4rger.txt", "in the folder");  // ärger.txt
  source.write("\xC3\x84RGER.TXT", "upper case");     // ÄRGER.TXT: the short name there
  source.writeSized("OTHER.TXT", 100);
  scripted->then([] {  // the tag list shows the DOS names' code page 437 bytes as they are
    EXPECT_EQ(rowText(14, 11, 12), "\xC3\x84RGER   .TXT");
    EXPECT_EQ(rowText(15, 11, 12), "\xC3\x84RGER~1 .TXT");
  });
  startRun();
  scripted->key('l').then([] { EXPECT_EQ(rowText(19, 5, 22), "Total files: 1   of 3 "); });
  scripted->key('n').key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  std::vector<std::string> listed = floppyFiles();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"OTHER.TXT", "\xC3\x84rger.txt"}));
  EXPECT_EQ(floppyFile("\xC3\x84rger.txt"), "on the floppy");
  EXPECT_EQ(source.read("\xC3\xA4rger.txt"), "in the folder");
  EXPECT_EQ(source.read("\xC3\x84RGER.TXT"), "upper case");
}

// The reverse: files that mcopy wrote with long names come into an empty folder under them.
TEST_F(CopyRunTest, MoveBringsFilesBackUnderTheirLongNames) {
  makeImage(1440);
  const std::vector<std::string> hosts = {"A long name with spaces.txt", "readme.md",
                                          "\xC3\x9Cn\xC3\xAF""c\xC3\xB6""d\xC3\xA9.txt",
                                          "PLAIN.TXT"};
  for (size_t i = 0; i < hosts.size(); ++i) {
    std::filesystem::path file = images.write("file" + std::to_string(i), "bytes " + hosts[i]);
    ASSERT_EQ(runFatTool({"mcopy", "-i", image, file.string(), "::" + hosts[i]}).status, 0);
  }
  options.filterMode = filterMasks;
  scripted->extended(f10).key('\r').key('m').key(0x1B).key(0x1B);  // Escape at the summary
  EXPECT_EQ(runProgram(), 0);
  std::vector<std::string> names = otherSourceFiles(source, {});
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = hosts;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  for (const std::string& host : hosts) EXPECT_EQ(source.read(host), "bytes " + host);
  EXPECT_TRUE(floppyFiles().empty());
  ASSERT_EQ(fileCount, 4);
  std::vector<std::string> entries;
  for (uint16_t file = 1; file <= fileCount; ++file) entries.push_back(entryPath(fileTable[file]));
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries,
            (std::vector<std::string>{"ALONGN~1.TXT", "PLAIN.TXT", "README.MD",
                                      "\x9A" "N_C\x99" "D~1.TXT"}));
}

// A round trip of a disk into an empty folder brings every file back, byte for byte, also a
// real 8.3 name that looks like an alias: LONGFI~1.TXT stands behind "longfile name.txt"
// (LONGFI~2 on the disk) in the directory, yet comes in first, so the long-named file cannot
// take LONGFI~1.TXT in the folder before it. The table's entries follow the directory.
TEST_F(CopyRunTest, MoveBringsEveryFileOfADiskBackIntoAnEmptyFolder) {
  makeImage(1440);
  struct Put {
    std::string name;   // as mcopy writes it
    std::string bytes;  // a size of its own for each file
  };
  std::vector<Put> puts;
  auto put = [&](const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + puts.size() * 13) % 251);
    std::filesystem::path file = images.write("put", bytes);
    ToolRun copied = runFatTool({"mcopy", "-i", image, file.string(), "::" + name});
    ASSERT_EQ(copied.status, 0) << name << ": " << copied.output;
    puts.push_back({name, bytes});
  };
  // A stand-in holds LONGFI~1.TXT while the long name is written, so that mcopy gives it
  // LONGFI~2; the stand-in's slot then goes to another file, the real LONGFI~1.TXT behind.
  put("LONGFI~1.TXT", 1);
  put("longfile name.txt", 1200);
  ASSERT_EQ(runFatTool({"mdel", "-i", image, "::LONGFI~1.TXT"}).status, 0);
  puts.erase(puts.begin());
  put("FIRST.DAT", 300);
  std::rotate(puts.begin(), puts.end() - 1, puts.end());
  put("LONGFI~1.TXT", 2100);
  for (int i = 0; i < 38; ++i) {
    std::string number = std::to_string(i);
    const std::string names[] = {"FILE" + number + ".DAT", "notes" + number + ".txt",
                                 "A report, part " + number + ".text"};
    put(names[i % 3], 40 + 611 * static_cast<size_t>(i));
  }
  ASSERT_EQ(puts.size(), 41u);

  options.filterMode = filterMasks;
  options.priority = priorityStandard;  // the table stays in the order the move made
  scripted->extended(f10).key('\r').key('m').then([] {
    EXPECT_EQ(rowText(20).find("could not be moved"), std::string::npos) << screenDump();
  });
  scripted->key(0x1B).key(0x1B);  // Escape at the summary
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(floppyFiles().empty());
  std::vector<std::string> expected;
  for (const Put& file : puts) expected.push_back(file.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folderListing(source.path()), expected);
  for (const Put& file : puts) EXPECT_TRUE(source.read(file.name) == file.bytes) << file.name;

  ASSERT_EQ(fileCount, 41);
  for (uint16_t file = 1; file <= fileCount; ++file) {
    EXPECT_EQ(fileTable[file].size, static_cast<int32_t>(puts[file - 1].bytes.size()))
        << "entry " << file << " is not " << puts[file - 1].name;
  }
  EXPECT_EQ(entryPath(fileTable[2]), "LONGFI~2.TXT");
  EXPECT_EQ(entryPath(fileTable[3]), "LONGFI~1.TXT");
}

namespace {

// The floppy as the move uses it: each read of file data from the disk (with the counter and the
// name on the progress rows as it happens), each write and each sync.
class MoveNotingMedium : public Medium {
 public:
  struct Event {
    char kind;  // 'r' a read of file data, 'w' a write, 's' a sync
    uint64_t offset = 0;
    std::string shown;  // of a read: the counter and the file on the progress rows
  };
  MoveNotingMedium(Medium& disk_, std::vector<Event>& events_) : disk(disk_), events(events_) {}
  uint64_t size() const override { return disk.size(); }
  bool writable() const override { return disk.writable(); }
  bool read(uint64_t offset, uint8_t* buffer, size_t count) override {
    return disk.read(offset, buffer, count);
  }
  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    events.push_back({'w', offset, ""});
    return disk.write(offset, buffer, count);
  }
  bool sync() override {
    events.push_back({'s', 0, ""});
    return disk.sync();
  }
  bool readStable(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) override {
    events.push_back({'r', offset, rowText(19, 63, 2) + rowText(20, 13, 10)});
    return disk.readStable(offset, buffer, count, ahead);
  }

 private:
  Medium& disk;
  std::vector<Event>& events;
};

}  // namespace

// A move reads the floppy's files in the order their data lies on the disk, one sweep, while
// the counter gives each its number in the search's order, as the table does; the floppy is
// written only once the files are in the folder: its FAT once, its directory in one write.
TEST_F(CopyRunTest, AMoveReadsTheDiskInOneSweepAndEmptiesItInOnePass) {
  makeImage(1440);
  const std::vector<std::pair<std::string, size_t>> puts = {
      {"FIRST.DAT", 5000}, {"SECOND.DAT", 3000}, {"THIRD.DAT", 4000}};
  for (const auto& [name, size] : puts) {
    std::filesystem::path file = images.write("put", std::string(size, name[0]));
    ASSERT_EQ(runFatTool({"mcopy", "-i", image, file.string(), "::" + name}).status, 0);
  }
  // The directory lists them the other way round: THIRD, SECOND, FIRST.
  std::vector<uint8_t> bytes = readImage(image);
  auto slot = [&bytes](int n) { return bytes.begin() + 19 * 512 + 32 * n; };
  std::swap_ranges(slot(0), slot(1), slot(2));
  writeImage(image, bytes);
  std::vector<MoveNotingMedium::Event> events;
  FloppyImage floppy;
  floppy.path = image;
  setDrive(0, std::make_unique<FatImageDrive>(floppy, [&events](Medium& disk) {
    return std::make_unique<MoveNotingMedium>(disk, events);
  }));
  options.filterMode = filterMasks;
  options.priority = priorityStandard;
  scripted->extended(f10).key('\r').key('m').key(0x1B).key(0x1B);  // Escape at the summary
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(floppyFiles().empty());
  for (const auto& [name, size] : puts) EXPECT_EQ(source.read(name), std::string(size, name[0]));
  ASSERT_EQ(fileCount, 3);
  EXPECT_EQ(entryPath(fileTable[1]), "THIRD.DAT") << "the table in the search's order";
  EXPECT_EQ(entryPath(fileTable[3]), "FIRST.DAT");

  std::vector<std::string> shown;
  uint64_t last = 0;
  size_t firstWrite = events.size();
  for (size_t i = 0; i < events.size(); ++i) {
    const MoveNotingMedium::Event& event = events[i];
    if (event.kind == 'r') {
      EXPECT_GE(event.offset, last) << "one sweep over the disk";
      EXPECT_LT(i, firstWrite) << "all read before anything is written";
      last = event.offset;
      if (shown.empty() || shown.back() != event.shown) shown.push_back(event.shown);
    } else if (event.kind == 'w' && firstWrite == events.size()) {
      firstWrite = i;
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"3 FIRST.DAT ", "2 SECOND.DAT", "1 THIRD.DAT "}));
  std::vector<std::string> writes;
  for (size_t i = firstWrite; i < events.size(); ++i) {
    const MoveNotingMedium::Event& event = events[i];
    writes.push_back(event.kind == 's' ? "sync" : event.offset < 19 * 512 ? "FAT" : "directory");
  }
  EXPECT_EQ(writes, (std::vector<std::string>{"directory", "sync", "FAT", "sync"}));
}

// Hostile long names on a floppy (a path, "..", control characters, a dot file, broken parts)
// never reach outside the folder: the file comes in under a safe name or its alias.
TEST_F(CopyRunTest, HostileLongNamesFallBackToAliases) {
  TempDir outside;
  makeImage(1440);
  const std::vector<std::string> planted = {"aaaaaaaaaaaa1", "bbbbbbbbbbbb2", "cccccccccccc3",
                                            "dddddddddddd4", "eeeeeeeeeeee5"};
  for (const std::string& name : planted) {
    std::filesystem::path file = images.write(name, "bytes " + name);
    ASSERT_EQ(runFatTool({"mcopy", "-i", image, file.string(), "::" + name}).status, 0);
  }
  // Rewrite the units of each name's part: 13 units, one part each.
  std::vector<uint8_t> bytes = readImage(image);
  auto rename = [&bytes](const std::string& from, const std::u16string& to) {
    std::u16string units(from.begin(), from.end());
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
      bool match = true;
      const size_t offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
      for (size_t k = 0; k < 13 && match; ++k) {
        match = bytes[at + offsets[k]] == units[k] && bytes[at + offsets[k] + 1] == 0;
      }
      if (!match || bytes[at + 11] != 0x0F) continue;
      for (size_t k = 0; k < 13; ++k) {
        char16_t unit = k < to.size() ? to[k] : k == to.size() ? 0 : 0xFFFF;
        bytes[at + offsets[k]] = static_cast<uint8_t>(unit);
        bytes[at + offsets[k] + 1] = static_cast<uint8_t>(unit >> 8);
      }
      return true;
    }
    return false;
  };
  std::string escape = "../" + outside.path().filename().string() + "/x";
  ASSERT_TRUE(rename("aaaaaaaaaaaa1", std::u16string(escape.begin(), escape.end()).substr(0, 12)));
  ASSERT_TRUE(rename("bbbbbbbbbbbb2", u".."));
  ASSERT_TRUE(rename("cccccccccccc3", u"bell\x07name"));
  ASSERT_TRUE(rename("dddddddddddd4", u".hidden"));
  ASSERT_TRUE(rename("eeeeeeeeeeee5", u"checksum"));
  for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {  // break the last one's checksum
    if (bytes[at + 11] == 0x0F && bytes[at + 1] == 'c' && bytes[at + 3] == 'h') bytes[at + 13] ^= 1;
  }
  writeImage(image, bytes);
  options.filterMode = filterMasks;
  scripted->extended(f10).key('\r').key('m').key(0x1B).key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  std::vector<std::string> names = otherSourceFiles(source, {});
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"AAAAAA~1", "BBBBBB~1", "CCCCCC~1", "DDDDDD~1",
                                             "EEEEEE~1"}));
  EXPECT_TRUE(floppyFiles().empty());
  // The part with the broken checksum belonged to no file: the Move's pass marked it deleted,
  // and fsck.fat finds nothing.
  ToolRun fsck = runFatTool({"fsck.fat", "-n", image});
  EXPECT_EQ(fsck.status, 0) << fsck.output;
  EXPECT_EQ(fsck.output.find("Orphaned"), std::string::npos) << fsck.output;
  std::filesystem::remove(image);
}

// Many small files: the plan fits the root directory, not only the clusters, so every planned
// file is copied. 300 files of one cluster and 100 of twenty onto a 1.44 MB disk (224 entries,
// 2847 clusters): all the large ones and as many small ones as the entries allow, the root's
// last entry left never used (its end mark); with the label prompt on, one entry less, and the
// label goes into it.
TEST_F(CopyRunTest, PlansFitTheRootDirectory) {
  for (int promptLabel : {0, 1}) {
    SCOPED_TRACE(promptLabel);
    startOver(true);
    makeImage(1440);
    for (int i = 0; i < 300; ++i) source.writeSized("S" + std::to_string(1000 + i) + ".DAT", 500);
    for (int i = 0; i < 100; ++i) source.writeSized("L" + std::to_string(1000 + i) + ".DAT", 10240);
    options.filterMode = filterMasks;
    options.promptLabel = static_cast<uint8_t>(promptLabel);
    uint16_t planned = promptLabel ? 222 : 223;
    scripted->extended(f10).key('\r').then([planned] {
      EXPECT_EQ(rowText(19, 5, 25), "Total files: " + std::to_string(planned) + " of 400  ");
      EXPECT_EQ(placedCount, planned);
    });
    scripted->key('n');
    if (promptLabel) scripted->type("MANY").key('\r');
    scripted->then([] { EXPECT_EQ(rowText(19, 5, 4), "TAB:"); });  // no file failed
    scripted->key(0x1B);
    EXPECT_EQ(runProgram(), 0);
    std::vector<std::string> copied = floppyFiles();
    EXPECT_EQ(copied.size(), planned);
    EXPECT_EQ(std::count_if(copied.begin(), copied.end(),
                            [](const std::string& name) { return name[0] == 'L'; }),
              100);
    EXPECT_EQ(otherSourceFiles(source, {}).size(), 400u - planned);
    if (promptLabel) {
      EXPECT_EQ(runFatTool({"mlabel", "-s", "-i", image, "::"}).output, " Volume label is MANY       \n");
    }
    EXPECT_EQ(rootEntryByte(223), 0x00) << "the end mark";
    EXPECT_TRUE(fsckClean(image));
  }
}

// A fresh 1.44 MB floppy (224 root entries in one run) gives its entries to the last one but
// its end mark: 260 files of 300 bytes with 8.3 names and 40 of 30000 bytes whose 30-letter
// names take four entries each: the 40 large and 63 small (223 entries, 217088 bytes left);
// 100 files whose 38-character names take four entries each: 55 of them.
TEST_F(CopyRunTest, AFreshFloppyGivesItsRootEntriesToTheLastOne) {
  struct Case {
    const char* what;
    int small;           // 8.3 names, 300 bytes
    int large;           // long names, `largeSize` bytes
    int largeSize;
    size_t nameLength;
    const char* summary;  // row 19 from column 5
    size_t copied;
    int copiedLarge;
  };
  const Case cases[] = {
      {"small and large files", 260, 40, 30000, 30,
       "Total files: 103 of 300  Free bytes on floppy: 217088   (85.10%  full)", 103, 40},
      {"long names only", 0, 100, 100, 38,
       "Total files: 55  of 100  Free bytes on floppy: 1429504  (1.93%   full)", 55, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startOver(true);
    makeImage(1440);
    for (int i = 0; i < c.small; ++i) {
      source.writeSized("S" + std::to_string(1000 + i) + ".DAT", 300);
    }
    for (int i = 0; i < c.large; ++i) {
      std::string name = "long named file " + std::to_string(100 + i) + " ";
      name.resize(c.nameLength - 4, 'x');
      source.writeSized(name + ".dat", c.largeSize);
    }
    options.filterMode = filterMasks;
    scripted->extended(f10).key('\r').then([&c] { EXPECT_EQ(rowText(19, 5, 70), c.summary); });
    scripted->key('n');
    scripted->then([] { EXPECT_EQ(rowText(19, 5, 4), "TAB:"); });  // no file failed
    scripted->key(0x1B);
    EXPECT_EQ(runProgram(), 0);
    std::vector<std::string> copied = floppyFiles();
    EXPECT_EQ(copied.size(), c.copied);
    EXPECT_EQ(std::count_if(copied.begin(), copied.end(),
                            [](const std::string& name) { return name[0] == 'l'; }),
              c.copiedLarge);
    EXPECT_TRUE(fsckClean(image));
  }
}

// A floppy whose 112 free root entries lie one by one between the entries of its files: the 50
// small files with 8.3 names take them, and the file whose long name needs entries side by
// side stays in the directory.
TEST_F(CopyRunTest, SingleFreeRootEntriesTakeFilesOfOneEntry) {
  makeImage(1440);
  std::vector<std::string> command{"mcopy", "-i", image};
  for (int i = 0; i < 224; ++i) {
    command.push_back(images.write("K" + std::to_string(1000 + i) + ".DAT", "k").string());
  }
  command.push_back("::");
  ASSERT_EQ(runFatTool(command).status, 0);
  std::vector<std::string> removal{"mdel", "-i", image};
  for (int i = 0; i < 224; i += 2) removal.push_back("::K" + std::to_string(1000 + i) + ".DAT");
  ASSERT_EQ(runFatTool(removal).status, 0);
  for (int i = 0; i < 50; ++i) source.writeSized("S" + std::to_string(1000 + i) + ".DAT", 100);
  source.writeSized("a file with a long name.txt", 100);
  options.filterMode = filterMasks;
  scripted->extended(f10).key('\r').key('l').then([] {
    EXPECT_EQ(rowText(19, 5, 25), "Total files: 50  of 51   ");
  });
  scripted->key('n');
  scripted->then([] { EXPECT_EQ(rowText(19, 5, 4), "TAB:"); });  // no file failed
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  std::vector<std::string> copied = floppyFiles();
  EXPECT_EQ(copied.size(), 162u);
  EXPECT_EQ(std::count_if(copied.begin(), copied.end(),
                          [](const std::string& name) { return name[0] == 'S'; }),
            50);
  EXPECT_EQ(otherSourceFiles(source, {}),
            (std::vector<std::string>{"a file with a long name.txt"}));
}

// A disk of a series (the run state names its number and the blank disks to come) is planned
// for the fewest disks: two files that fill a disk of 16 root entries exactly, with 8.3 names,
// and two small ones whose 100-character names take nine entries each. The literal plan, the
// two large files, leaves two disks for the small ones; one large and one small file on each
// disk need two.
TEST_F(CopyRunTest, ADiskOfASeriesIsPlannedForTheFewestDisks) {
  for (uint16_t diskNumber : {uint16_t{0}, uint16_t{1}}) {
    SCOPED_TRACE(diskNumber);
    startOver(true);
    makeImage(160, {"-r", "16", "-M", "0xFE"});
    DiskFreeSpace space = dosFreeSpace(1);
    const uint16_t clusters = space.freeClusters;
    const int32_t bytes = int32_t{space.sectorsPerCluster} * space.bytesPerSector;
    source.writeSized("LARGE1.DAT", clusters / 2 * bytes);
    source.writeSized("LARGE2.DAT", (clusters - clusters / 2) * bytes);
    for (const char* start : {"first ", "second "}) {
      std::string name = start;
      name.resize(96, 'x');
      source.writeSized(name + ".txt", 100);
    }
    options.filterMode = filterMasks;
    if (diskNumber != 0) {  // A: as the series a%d.img, that image its first disk
      std::string first = (images.path() / "a1.img").string();
      std::filesystem::rename(image, first);
      image = first;
      FloppyImage floppy;
      floppy.series = parseImagePattern((images.path() / "a%d.img").string());
      setDrive(0, std::make_unique<FatImageDrive>(floppy));
    }
    scripted->extended(f10).key('\r').then([diskNumber] {
      EXPECT_EQ(rowText(19, 5, 25), "Total files: 2   of 4    ");
      EXPECT_EQ(disksAfterThis, diskNumber == 0 ? 0 : 1);
    });
    scripted->key('n');
    scripted->then([] { EXPECT_EQ(rowText(19, 5, 4), "TAB:"); });  // no file failed
    scripted->key(0x1B);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(seriesDiskNumber, diskNumber) << "as the disk check found it";
    std::vector<std::string> copied = floppyFiles();
    EXPECT_EQ(std::count_if(copied.begin(), copied.end(),
                            [](const std::string& name) { return name.rfind("LARGE", 0) == 0; }),
              diskNumber == 0 ? 2 : 1);
    EXPECT_TRUE(fsckClean(image));
  }
}

// Long names take their parts too: 24 characters need two parts beside the short entry.
TEST_F(CopyRunTest, LongNamesCountTheirEntries) {
  makeImage(1440);
  for (int i = 0; i < 100; ++i) {
    source.writeSized("a long file name " + std::to_string(100 + i) + ".txt", 100);
  }
  scripted->key('i').extended(f10).key('\r').then([] {
    EXPECT_EQ(rowText(19, 5, 25), "Total files: 74  of 100  ");
  });
  scripted->key('n').then([] { EXPECT_EQ(rowText(19, 5, 4), "TAB:"); });
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  std::vector<std::string> copied = floppyFiles();
  EXPECT_EQ(copied.size(), 74u);
  for (const std::string& name : copied) EXPECT_EQ(name.substr(0, 17), "a long file name ");
  EXPECT_EQ(otherSourceFiles(source, {}).size(), 26u);
}

// The budget of root entries is safe for copies that each take the first run with room: any
// set of copies of at most `most` entries each that fits the budget finds its places.
TEST(RootEntryBudget, EveryPlanWithinItFindsRunsForItsCopies) {
  EXPECT_EQ(rootEntryBudget({224}, 1), 224);
  EXPECT_EQ(rootEntryBudget({224}, 3), 222);
  EXPECT_EQ(rootEntryBudget({1, 1, 1, 5}, 3), 3);
  EXPECT_EQ(rootEntryBudget({2, 2}, 3), 0);
  EXPECT_EQ(rootEntryBudget({}, 2), 0);
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint16_t> runs(1 + random() % 5);
    for (uint16_t& run : runs) run = static_cast<uint16_t>(1 + random() % 12);
    uint16_t most = static_cast<uint16_t>(1 + random() % 4);
    uint32_t budget = rootEntryBudget(runs, most);
    std::vector<uint16_t> copies;
    uint32_t total = 0;
    for (;;) {
      uint16_t size = static_cast<uint16_t>(1 + random() % most);
      if (total + size > budget) break;
      copies.push_back(size);
      total += size;
    }
    std::vector<uint16_t> left = runs;
    for (uint16_t size : copies) {
      auto run = std::find_if(left.begin(), left.end(), [size](uint16_t n) { return n >= size; });
      ASSERT_NE(run, left.end()) << "budget " << budget << ", most " << most;
      *run = static_cast<uint16_t>(*run - size);
    }
  }
}

TEST_F(CopyRunTest, VolumeLabelIsWrittenAfterCopying) {
  makeImage(1440);
  source.writeSized("ONE.DAT", 100);
  options.promptLabel = 1;
  startRun();
  scripted->key('n');
  scripted->then([] {
    EXPECT_EQ(rowText(19, 5, 70),
              "Enter the destination volume label (ENTER=No label   ):               ");
  });
  scripted->type("MY DISK 12345").then([] {  // the twelfth and thirteenth are ignored
    EXPECT_EQ(rowText(19, 61, 12), "MY DISK 123 ");
  });
  scripted->key('\b').key('4').key('\r');
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_STREQ(options.volumeLabel, "MY DISK 124");
  EXPECT_EQ(runFatTool({"mlabel", "-s", "-i", image, "::"}).output, " Volume label is MY DISK 124\n");
  EXPECT_EQ(floppyFiles(), (std::vector<std::string>{"ONE.DAT"}));
}

// A file that grew past the room left on the disk fails, and one that vanished is dropped;
// the rest are copied, and the next disk takes the failed one.
TEST_F(CopyRunTest, FilesThatFailKeepTheirSourcesForTheNextDisk) {
  makeImage(360);  // 354 clusters of 1024 bytes
  for (int i = 0; i < 10; ++i) source.writeSized("F" + std::to_string(1000 + i) + ".DAT", 10000);
  options.filterMode = filterMasks;
  options.priority = priorityStandard;  // copied in the order of the folder
  scripted->extended(f10).key('\r');
  scripted->then([this] {
    std::filesystem::remove(source.path() / "F1000.DAT");
    source.writeSized("F1005.DAT", 350000);  // 342 clusters: more than four copies leave
  });
  scripted->key('n');
  scripted->then([] {  // both counts, each on its own row
    EXPECT_EQ(rowText(19, 5, 70),
              "Error: 1 planned file was no longer in the source directory.          ");
    EXPECT_EQ(rowText(20, 5, 70),
              "Error: 1 planned file could not be copied; its source is kept.        ");
  });
  scripted->key(0x1B).key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(floppyFiles().size(), 8u);
  EXPECT_EQ(otherSourceFiles(source, {}), std::vector<std::string>{"F1005.DAT"});
  EXPECT_EQ(fileCount, 1);

  // The next disk takes the rest.
  std::filesystem::rename(image, images.path() / "disk1.img");
  makeImage(360);
  scripted = &resetProgram();
  setDrive(2, makeHostDrive(source.path(), root.path()));
  mountImage();
  options.filterMode = filterMasks;
  scripted->extended(f10).key('\r').key('n').key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(floppyFiles(), std::vector<std::string>{"F1005.DAT"});
  EXPECT_EQ(floppyFile("F1005.DAT"), std::string(350000, 'x'));
  EXPECT_TRUE(std::filesystem::is_empty(source.path()));
  EXPECT_TRUE(fsckClean(images.path() / "disk1.img"));
}

// The counts of files that vanished or failed, in the singular for one file, one blank after
// "Error:", each message 70 cells in colorHighlight; with both, the vanished ones stand on row 19.
TEST_F(CopyRunTest, FileFailureCountsSpeakOfOneFileInTheSingular) {
  struct Case {
    int gone;
    int failed;
    const char* row19;  // nullptr: the row keeps the progress line
    const char* row20;
  };
  const Case cases[] = {
      {1, 1, "Error: 1 planned file was no longer in the source directory.",
       "Error: 1 planned file could not be copied; its source is kept."},
      {2, 2, "Error: 2 planned files were no longer in the source directory.",
       "Error: 2 planned files could not be copied; their sources are kept."},
      {1, 0, nullptr, "Error: 1 planned file was no longer in the source directory."},
      {0, 1, nullptr, "Error: 1 planned file could not be copied; its source is kept."},
  };
  // The 70 cells of a message row from column 5: the text, then blanks, all white on blue.
  auto expectMessage = [](int row, std::string text) {
    text.resize(70, ' ');
    std::string characters;
    std::string attributes;
    for (int column = 5; column < 75; ++column) {
      characters += static_cast<char>(cellChar(row, column));
      if (cellAttr(row, column) != 0x1F) attributes += "column " + std::to_string(column) + " ";
    }
    EXPECT_EQ(characters, text) << "row " << row;
    EXPECT_EQ(attributes, "") << "row " << row << " has cells in another colour";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gone) + " gone, " + std::to_string(c.failed) + " failed");
    startOver(true);
    makeImage(360);  // 354 clusters of 1024 bytes
    for (int i = 0; i < 10; ++i) source.writeSized("F" + std::to_string(1000 + i) + ".DAT", 10000);
    options.filterMode = filterMasks;
    options.priority = priorityStandard;
    scripted->extended(f10).key('\r');
    scripted->then([this, c] {  // at the summary: files vanish, and files grow past the room
      for (int i = 0; i < c.gone; ++i) {
        std::filesystem::remove(source.path() / ("F" + std::to_string(1000 + i) + ".DAT"));
      }
      for (int i = 0; i < c.failed; ++i) {
        source.writeSized("F" + std::to_string(1005 + i) + ".DAT", 350000);
      }
    });
    scripted->key('n').then([&] {
      if (c.row19) expectMessage(19, c.row19);
      expectMessage(20, c.row20);
    });
    scripted->key(0x1B).key(0x1B);
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(floppyFiles().size(), static_cast<size_t>(10 - c.gone - c.failed));
  }
}

TEST_F(CopyRunTest, WriteProtectedImageCopiesNothingAndDeletesNothing) {
  makeImage(1440);
  source.writeSized("ONE.DAT", 100);
  chmod(image.c_str(), 0444);
  startRun();
  scripted->key('n').then([] {
    EXPECT_EQ(rowText(20, 5, 12), "Error: 1 pla");
  });
  scripted->key(0x1B).key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(std::filesystem::exists(source.path() / "ONE.DAT"));
  EXPECT_TRUE(floppyFiles().empty());
}

TEST_F(CopyRunTest, SourceThatVanishedOrChangedAfterTheScan) {
  makeImage(1440);
  source.writeSized("GONE.DAT", 1000);
  source.writeSized("GROWN.DAT", 1000);
  source.writeSized("SHRUNK.DAT", 5000);
  startRun();
  scripted->then([this] {  // at the summary: the directory changes behind the table's back
    std::filesystem::remove(source.path() / "GONE.DAT");
    source.write("GROWN.DAT", std::string(70000, 'g'));
    source.write("SHRUNK.DAT", "short");
  });
  scripted->key('n').then([] {
    EXPECT_EQ(rowText(20, 5, 70),
              "Error: 1 planned file was no longer in the source directory.          ");
    EXPECT_EQ(fileCount, 0);  // the vanished entry left the table too
  });
  scripted->key(0x1B).key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(floppyFiles(), (std::vector<std::string>{"SHRUNK.DAT", "GROWN.DAT"}));  // Large first
  EXPECT_EQ(floppyFile("GROWN.DAT"), std::string(70000, 'g'));  // copied to its real end
  EXPECT_EQ(floppyFile("SHRUNK.DAT"), "short");
  EXPECT_FALSE(std::filesystem::exists(source.path() / "GROWN.DAT"));
}

}  // namespace
