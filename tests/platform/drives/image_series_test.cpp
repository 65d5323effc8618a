// A floppy drive with a numbered series of images, through the DOS services the system calls:
// which image each disk check takes, blank disks of every standard size and the user's umask,
// patterns that name no image, the images written as the program's end reports them, and the
// image of the last check, which the window title names. Every image judged by mtools and fsck.fat.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/drives/floppy_mapping.h"
#include "platform/fat/volume_fixture.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// These tests map drive A: to numbered images in a temporary folder and act on it through DOS
// calls, then look at the host files directly or with mtools and fsck.fat. A disk check picks the
// image, and the writes that follow go to that image until a later check moves on. The drive table
// and the DOS state are global, so the fixture resets both around a test. Drive numbers start at 0
// in setDrive and the absolute sector calls, but at 1 in dosAllocationInfo and dosFreeSpace, so A:
// is 0 in one place and 1 in the other.
class ImageSeriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAT_TOOLS();
    resetDos();
    // The folder has to exist before a series is mapped: mapSeries does not ask for it to be
    // created, and a pattern in a missing folder leaves the drive not ready.
    fs::create_directories(disks());
  }
  void TearDown() override {
    resetDos();
    // The mapped drives are global and would outlive the fixture, so A: to D: are emptied here,
    // while temp still exists.
    for (uint8_t drive = 0; drive < 4; ++drive) setDrive(drive, nullptr);
  }

  fs::path disks() const { return temp.path() / "disks"; }
  // Pads to two digits as %02d does, so 3 gives disk03.img and 10 gives disk10.img.
  fs::path disk(int number) const {
    std::string name = "disk" + std::string(number < 10 ? "0" : "") + std::to_string(number);
    return disks() / (name + ".img");
  }

  // A: as the series disks/disk%02d.img, named relative to the temporary folder.
  void mapSeries(uint32_t kilobytes = 1440, std::string pattern = "disks/disk%02d.img") {
    FloppyImage floppy;
    // The trailing slash belongs to the prefix that is cut from reported names, which leaves
    // disks/disk01.img without a leading slash.
    floppy.relativeTo = temp.path().string() + "/";
    floppy.series = parseImagePattern(floppy.relativeTo + pattern);
    floppy.blankWhenMissing = true;
    floppy.blankKilobytes = kilobytes;
    setDrive(0, std::make_unique<FatImageDrive>(floppy));
  }

  // The host file lies beside the disks folder, not in it, so imagesThere does not list it. An
  // ASSERT failure here ends this helper, not the test that called it.
  void mcopy(const fs::path& image, const std::string& name, const std::string& data) {
    fs::path source = temp.write("mcopy-source", data);
    ToolRun run = runFatTool({"mcopy", "-i", image.string(), source.string(), "::" + name});
    ASSERT_EQ(run.status, 0) << run.output;
  }
  std::string mlabelShown(const fs::path& image) {
    return runFatTool({"mlabel", "-s", "-i", image.string(), "::"}).output;
  }
  void mformat(const fs::path& image) {
    ToolRun run = runFatTool({"mformat", "-C", "-i", image.string(), "-f", "1440", "::"});
    ASSERT_EQ(run.status, 0) << run.output;
  }

  // The images of the folder, by name.
  std::vector<std::string> imagesThere() const { return folderListing(disks()); }

  TempDir temp;
};

// The data must stay below 65536 bytes, since one dosWrite takes a 16-bit count. A longer string
// would have its count cut short and the comparison with its real size would give false.
bool dosWriteFile(const std::string& path, const std::string& data) {
  int handle = dosCreate(path);
  if (handle < 0) return false;
  bool written = dosWrite(handle, data.data(), static_cast<uint16_t>(data.size())) ==
                 static_cast<int>(data.size());
  // dosClose stands first so that the handle is closed even when the write fell short.
  return dosClose(handle) && written;
}

// The hidden file by which this process claims disk `number` of disks/disk%02d.img.
std::string claimOf(int number) {
  return ".disk" + std::string(number < 10 ? "0" : "") + std::to_string(number) + ".img." +
         std::to_string(getpid()) + ".claim";
}

// A disk check as the copy run makes it: the media byte, then the free space.
uint16_t checkA() {
  // The 0xFFFF for a drive that is not ready differs from the free counts expected here. The two
  // calls agree on the image, because the one taken by the first still holds no file at the
  // second.
  if (dosAllocationInfo(1) == 0xFF) return 0xFFFF;
  return dosFreeSpace(1).freeClusters;
}

TEST_F(ImageSeriesTest, EachCheckKeepsItsImageUntilItHoldsAFileThenTakesTheLowestFree) {
  mapSeries();
  EXPECT_EQ(checkA(), 2847);
  EXPECT_EQ(imagesThere(), std::vector<std::string>{claimOf(1)})
      << "a blank disk, made at its first write, and claimed until then";
  EXPECT_EQ(dosLastCheckedImage(), "A: disks/disk01.img");
  EXPECT_EQ(checkA(), 2847);
  EXPECT_EQ(dosLastCheckedImage(), "A: disks/disk01.img") << "an empty disk is kept";

  // What a run writes after its check goes to the image that check took.
  ASSERT_TRUE(dosWriteFile("A:ONE.TXT", "first disk"));
  EXPECT_EQ(imagesThere(), (std::vector<std::string>{claimOf(1), "disk01.img"}))
      << "claimed until the run ends";
  EXPECT_EQ(mdirBare(disk(1)), "::/ONE.TXT\n");
  EXPECT_EQ(checkA(), 2847) << "the next run's check: a new blank disk";
  EXPECT_EQ(dosLastCheckedImage(), "A: disks/disk02.img");
  FindData find;
  EXPECT_FALSE(dosFindFirst("A:*.*", 0, find));
  ASSERT_TRUE(dosWriteFile("A:TWO.TXT", "second disk"));
  EXPECT_EQ(imagesThere(), (std::vector<std::string>{claimOf(2), "disk01.img", "disk02.img"}));
  dosResetDisk();  // the run ends
  EXPECT_EQ(imagesThere(), (std::vector<std::string>{"disk01.img", "disk02.img"}));
  EXPECT_EQ(mdirBare(disk(2)), "::/TWO.TXT\n");
  EXPECT_EQ(mdirBare(disk(1)), "::/ONE.TXT\n");
  EXPECT_TRUE(fsckClean(disk(1)));
  EXPECT_TRUE(fsckClean(disk(2)));
}

TEST_F(ImageSeriesTest, AStartTakesUpTheSeriesWhereItStands) {
  mformat(disk(1));
  mcopy(disk(1), "FULL.TXT", "on disk 1");
  // Disk 2 is missing. Disk 3 holds a hidden file only, which no search of *.* shows, and a
  // label to know it by. Disk 4 holds a file, in a folder: a disk holds files when any of its
  // folders does.
  ToolRun made =
      runFatTool({"mformat", "-C", "-i", disk(3).string(), "-f", "1440", "-v", "THREE", "::"});
  ASSERT_EQ(made.status, 0) << made.output;
  mcopy(disk(3), "HIDDEN.SYS", "hidden");
  ASSERT_EQ(runFatTool({"mattrib", "-i", disk(3).string(), "+h", "::HIDDEN.SYS"}).status, 0);
  mformat(disk(4));
  ASSERT_EQ(runFatTool({"mmd", "-i", disk(4).string(), "::SUB"}).status, 0);
  mcopy(disk(4), "SUB/FULL.TXT", "on disk 4");

  mapSeries();
  EXPECT_EQ(checkA(), 2847);
  EXPECT_EQ(dosLastCheckedImage(), "A: disks/disk02.img");
  ASSERT_TRUE(dosWriteFile("A:NEW2.TXT", "2"));
  dosResetDisk();
  EXPECT_EQ(imagesThere(),
            (std::vector<std::string>{"disk01.img", "disk02.img", "disk03.img", "disk04.img"}));
  EXPECT_EQ(mdirBare(disk(2)), "::/NEW2.TXT\n");

  EXPECT_EQ(checkA(), 2846) << "disk 3, its hidden file taking a cluster";
  ASSERT_TRUE(dosWriteFile("A:NEW3.TXT", "3"));
  EXPECT_EQ(mlabelShown(disk(3)), " Volume label is THREE      \n")
      << "the user's disk, not a new one";
  EXPECT_EQ(mtype(disk(3), "::NEW3.TXT"), "3");

  EXPECT_EQ(checkA(), 2847);
  EXPECT_EQ(dosLastCheckedImage(), "A: disks/disk05.img") << "past the full disk 4";
  EXPECT_EQ(imagesThere().back(), "disk04.img") << "disk 5 is made at its first write";
  EXPECT_EQ(mdirBare(disk(4)), "::/SUB/\n");
  for (int number = 1; number <= 4; ++number) EXPECT_TRUE(fsckClean(disk(number))) << number;
}

TEST_F(ImageSeriesTest, LockedWriteProtectedDamagedAndForeignImagesArePassedOver) {
  mformat(disk(1));
  mformat(disk(2));
  fs::permissions(disk(2), fs::perms::owner_read | fs::perms::group_read);
  // The size is that of a real 1440 KB floppy, 1440 * 1024 bytes, so the contents alone must give
  // the image away.
  temp.write("disks/disk03.img", std::string(1474560, 'j'));  // no FAT volume at all
  // Disk 4 holds no file a search shows, but its hidden file's chain ends before its size: a
  // damaged disk, never written.
  mformat(disk(4));
  // At 512 bytes a cluster, 1500 bytes need three clusters. Ending the chain at the first one
  // below leaves 512 bytes for a size of 1500.
  mcopy(disk(4), "HIDDEN.SYS", std::string(1500, 'h'));
  ASSERT_EQ(runFatTool({"mattrib", "-i", disk(4).string(), "+h", "::HIDDEN.SYS"}).status, 0);
  std::vector<uint8_t> bytes = readImage(disk(4));
  RawVolume raw(bytes);
  raw.setNext(bytes, entryCluster(bytes, raw.entryOffset(bytes, "HIDDEN  SYS")), raw.endOfChain());
  writeImage(disk(4), bytes);
  // A flock lock belongs to the open file description, so this second open in the same process
  // conflicts with the drive just as another program's would.
  int other = ::open(disk(1).c_str(), O_RDWR | O_CLOEXEC);  // another program writing disk 1
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);

  mapSeries();
  // Disk 1 is locked, disk 2 is read-only, disk 3 has no volume and disk 4 is damaged, so the
  // choice falls on the missing disk 5.
  EXPECT_EQ(checkA(), 2847);
  EXPECT_EQ(dosLastCheckedImage(), "A: disks/disk05.img");
  ASSERT_EQ(flock(other, LOCK_UN), 0);
  EXPECT_EQ(checkA(), 2847);
  EXPECT_EQ(dosLastCheckedImage(), "A: disks/disk05.img")
      << "the image taken stays the drive's while it is free, even with a lower one free again";

  // The user put something else where disk 5 was to be made: the drive chooses afresh.
  temp.write("disks/disk05.img", "not a disk");
  EXPECT_EQ(checkA(), 2847);
  // Disk 1 was unlocked above and is still empty, which makes it the lowest usable number when the
  // drive chooses again.
  EXPECT_EQ(dosLastCheckedImage(), "A: disks/disk01.img");
  // With the junk file gone, number 5 is missing again and can serve as a blank disk when the
  // drive has to leave disk 1 below.
  fs::remove(disk(5));
  // LOCK_NB makes the call fail at once. A blocking request would wait for a lock held by this
  // same thread and hang the test.
  EXPECT_NE(flock(other, LOCK_SH | LOCK_NB), 0) << "the image taken is locked until the run ends";
  dosResetDisk();  // the run ends
  // This request does block, so it depends on dosResetDisk having let go of disk 1.
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  EXPECT_EQ(checkA(), 2847) << "locked by another program: the drive moves on";
  EXPECT_EQ(dosLastCheckedImage(), "A: disks/disk05.img");
  ::close(other);
  EXPECT_FALSE(fs::exists(disk(5))) << "a blank disk is made at its first write only";
  EXPECT_EQ(readImage(disk(4)), bytes) << "the damaged disk untouched";
}

TEST_F(ImageSeriesTest, PatternsThatNameNoImageAreNotReadyAndCreateNothing) {
  // Among the faults are two numbers in one name, a number in the folder part, padding with spaces
  // (number 1 would give "disk 1.img"), a width of ten digits, a conversion that is no number and
  // a bare percent sign. The last pattern is well formed, but its folder does not exist.
  const char* patterns[] = {"disks/disk%02d%d.img", "disks/set%d/disk%02d.img",
                            "disks/disk%2d.img",    "disks/disk%010d.img",
                            "disks/disk%s.img",     "disks/disk%",
                            "disks/nowhere/disk%02d.img"};
  for (const char* pattern : patterns) {
    // Mapping again replaces the drive, so a pattern is tried without an image left over from the
    // one before.
    mapSeries(1440, pattern);
    EXPECT_EQ(dosAllocationInfo(1), 0xFF) << pattern;
    EXPECT_EQ(dosFreeSpace(1).sectorsPerCluster, 0xFFFF) << pattern;
    EXPECT_EQ(dosCreate("A:NEW.TXT"), -1) << pattern;
    EXPECT_EQ(dosLastCheckedImage(), "") << "no image to name: " << pattern;
    EXPECT_EQ(imagesThere(), std::vector<std::string>{}) << pattern;
  }
}

TEST_F(ImageSeriesTest, BlankDisksOfEveryStandardSize) {
  struct Size {
    uint32_t kilobytes;
    const char* geometry;  // what minfo gives mformat to make the disk again
    uint16_t clusters;
  };
  // The cluster counts follow from the layout. For 160 KB, 320 sectors less 1 boot, 2 FAT and 4
  // root sectors leave 313. For 2880 KB, 5760 less 1, 18 and 15 leave 5726 sectors, which make
  // 2863 clusters of two.
  const Size sizes[] = {{160, "-t 40 -h 1 -s 8", 313},   {180, "-t 40 -h 1 -s 9", 351},
                        {320, "-t 40 -h 2 -s 8", 315},   {360, "-t 40 -h 2 -s 9", 354},
                        {720, "-t 80 -h 2 -s 9", 713},   {1200, "-t 80 -h 2 -s 15", 2371},
                        {1440, "-t 80 -h 2 -s 18", 2847}, {2880, "-t 80 -h 2 -s 36", 2863}};
  for (const Size& size : sizes) {
    std::string name = std::to_string(size.kilobytes);
    SCOPED_TRACE(name + " KB");
    // The size in the name gives a format its own series, so 160-1.img is missing, and therefore
    // blank, when its turn comes.
    mapSeries(size.kilobytes, "disks/" + name + "-%d.img");
    EXPECT_EQ(dosFreeSpace(1).totalClusters, size.clusters);
    fs::path image = disks() / (name + "-1.img");
    EXPECT_FALSE(fs::exists(image)) << "a blank disk is made at its first write";
    ASSERT_TRUE(dosWriteFile("A:ONE.TXT", "1"));
    EXPECT_EQ(fs::file_size(image), size.kilobytes * 1024u);
    EXPECT_TRUE(fsckClean(image));
    ToolRun info = runFatTool({"minfo", "-i", image.string(), "::"});
    EXPECT_EQ(info.status, 0) << info.output;
    // The space after the geometry ends its last number, so "-s 1" followed by more digits could
    // not pass for a shorter value.
    EXPECT_NE(info.output.find(std::string("mformat ") + size.geometry + " "), std::string::npos)
        << info.output;
    // A kilobyte is two sectors of 512 bytes, so 1440 KB must show as 2880 sectors.
    EXPECT_NE(info.output.find("small size: " + std::to_string(size.kilobytes * 2) + " sectors"),
              std::string::npos)
        << info.output;
  }
  // One image, not a series, is made in the format asked for as well.
  FloppyImage one;
  one.path = (disks() / "single.img").string();
  one.blankWhenMissing = true;
  one.blankKilobytes = 720;
  setDrive(1, std::make_unique<FatImageDrive>(one));
  EXPECT_EQ(dosFreeSpace(2).totalClusters, 713);
  ASSERT_TRUE(dosWriteFile("B:ONE.TXT", "1"));
  EXPECT_EQ(fs::file_size(one.path), 737280u);
  EXPECT_TRUE(fsckClean(one.path));
}

TEST_F(ImageSeriesTest, BlankDisksAreMadeWithTheUsersUmask) {
  const std::pair<mode_t, fs::perms> masks[] = {
      {022, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read},
      {077, fs::perms::owner_read | fs::perms::owner_write},
      {002, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write | fs::perms::others_read}};
  mode_t saved = umask(022);
  int number = 0;
  for (auto [mask, expected] : masks) {
    umask(mask);
    ++number;
    mapSeries(1440, "disks/mask" + std::to_string(number) + "-%d.img");
    EXPECT_EQ(checkA(), 2847);
    ASSERT_TRUE(dosWriteFile("A:ONE.TXT", "1"));
    EXPECT_EQ(fs::status(disks() / ("mask" + std::to_string(number) + "-1.img")).permissions(),
              expected)
        << std::oct << mask;
  }
  umask(saved);
  dosResetDisk();
  EXPECT_EQ(imagesThere().size(), 3u) << "no temporary or claim left behind";
}

TEST_F(ImageSeriesTest, TheImagesWrittenAreReportedWithWhatTheyHoldNow) {
  mapSeries();
  EXPECT_EQ(checkA(), 2847);
  ASSERT_TRUE(dosWriteFile("A:ONE.TXT", "0123456789"));
  ASSERT_TRUE(dosWriteFile("A:TWO.TXT", std::string(20000, '2')));
  EXPECT_EQ(checkA(), 2847);
  ASSERT_TRUE(dosWriteFile("A:THREE.TXT", "333"));
  EXPECT_EQ(checkA(), 2847) << "disk 3: checked and read, never written";
  FindData find;
  EXPECT_FALSE(dosFindFirst("A:*.*", 0, find));

  // A second drive whose only write is its label.
  FloppyImage other;
  other.path = (disks() / "label.img").string();
  other.relativeTo = temp.path().string() + "/";
  other.blankWhenMissing = true;
  setDrive(3, std::make_unique<FatImageDrive>(other));
  EXPECT_EQ(dosAllocationInfo(4), 0xF0);
  ASSERT_TRUE(dosWriteVolumeLabel(3, "LABEL"));

  mcopy(disk(1), "LATER.TXT", "copied in afterwards");
  auto describe = [] {
    std::string text;
    for (const WrittenFloppy& written : floppiesWritten()) {
      text += driveLetter(written.drive) + " " + written.image.name + " ";
      text += written.image.readable ? std::to_string(written.image.files) + " files " +
                                           std::to_string(written.image.bytes) + " bytes\n"
                                     : "unreadable\n";
    }
    return text;
  };
  EXPECT_EQ(describe(),
            "A: disks/disk01.img 3 files 20030 bytes\n"
            "A: disks/disk02.img 1 files 3 bytes\n"
            "D: disks/label.img 0 files 0 bytes\n");
  fs::remove(disk(2));
  EXPECT_EQ(describe(),
            "A: disks/disk01.img 3 files 20030 bytes\n"
            "A: disks/disk02.img unreadable\n"
            "D: disks/label.img 0 files 0 bytes\n");
}

}  // namespace
