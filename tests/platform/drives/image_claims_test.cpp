// Two instances of the program on one floppy, through the DOS services the system calls: a
// second drive on the same images stands for the other instance (a claim of this process that a
// drive did not make is another's), a claim of a running process for one that is not there. A
// blank disk is claimed from its check to the end of the run; a series passes over claimed and
// locked disks, a single image is in use; what killed runs left beside the images (half-made
// blank images, claims) is removed at the next check by the process id in its name.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/fat_image_drive.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A process id that no process has any more: a child that has ended and been reaped.
pid_t endedProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

std::string disk(int number) {
  return "disk" + std::string(number < 10 ? "0" : "") + std::to_string(number) + ".img";
}
std::string claimName(const std::string& image, pid_t owner) {
  return "." + image + "." + std::to_string(owner) + ".claim";
}

bool dosWriteFile(const std::string& path, const std::string& data) {
  int handle = dosCreate(path);
  if (handle < 0) return false;
  bool written = dosWrite(handle, data.data(), static_cast<uint16_t>(data.size())) ==
                 static_cast<int>(data.size());
  return dosClose(handle) && written;
}

class ImageClaimsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAT_TOOLS();
    resetDos();
    fs::create_directories(disks());
  }
  void TearDown() override {
    resetDos();
    for (uint8_t drive = 0; drive < 4; ++drive) setDrive(drive, nullptr);
  }

  fs::path disks() const { return temp.path() / "disks"; }

  // Drive `drive` (0 = A:) on the series disks/disk%02d.img, or on the one image disks/`single`.
  void mapDrive(uint8_t drive, const std::string& single = "") {
    FloppyImage floppy;
    floppy.relativeTo = temp.path().string() + "/";
    floppy.series = parseImagePattern(disks().string() + "/" + (single.empty() ? "disk%02d.img"
                                                                                : single));
    if (!single.empty()) floppy.path = floppy.series.before;
    floppy.blankWhenMissing = true;
    setDrive(drive, std::make_unique<FatImageDrive>(floppy));
  }

  // The disk check of a run on drive `drive` (1 = A:): the image it took, or "" with the
  // extended error when it took none.
  std::string check(uint8_t drive) {
    if (dosAllocationInfo(drive) == 0xFF) return "";
    if (dosFreeSpace(drive).sectorsPerCluster == 0xFFFF) return "";
    std::string checked = dosLastCheckedImage();
    return checked.substr(checked.rfind('/') + 1);
  }

  void mformat(const std::string& image) {
    ToolRun run =
        runFatTool({"mformat", "-C", "-i", (disks() / image).string(), "-f", "1440", "::"});
    ASSERT_EQ(run.status, 0) << run.output;
  }

  std::vector<std::string> there() const { return folderListing(disks()); }

  TempDir temp;
};

TEST_F(ImageClaimsTest, TwoDrivesOnOneSeriesTakeTwoDisksAndEachFillsItsOwn) {
  mapDrive(0);
  mapDrive(1);
  const std::string mine = claimName(disk(1), getpid());
  const std::string theirs = claimName(disk(2), getpid());
  EXPECT_EQ(check(1), disk(1));
  EXPECT_EQ(there(), std::vector<std::string>{mine}) << "claimed, not made";
  EXPECT_EQ(check(2), disk(2)) << "B passes over the disk A claimed";
  EXPECT_EQ(there(), (std::vector<std::string>{mine, theirs}));
  EXPECT_EQ(check(1), disk(1)) << "A's second check keeps its own claim";
  EXPECT_EQ(check(2), disk(2));

  ASSERT_TRUE(dosWriteFile("B:TWO.TXT", "for B"));
  ASSERT_TRUE(dosWriteFile("A:ONE.TXT", "for A"));
  // Made locked: no other program can take it between its making and the end of the run.
  int other = ::open((disks() / disk(1)).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_SH | LOCK_NB), 0);
  dosResetDisk();  // both runs end
  EXPECT_EQ(flock(other, LOCK_SH | LOCK_NB), 0);
  ::close(other);
  EXPECT_EQ(there(), (std::vector<std::string>{disk(1), disk(2)})) << "the claims go with the run";
  EXPECT_EQ(mdirBare(disks() / disk(1)), "::/ONE.TXT\n");
  EXPECT_EQ(mdirBare(disks() / disk(2)), "::/TWO.TXT\n");
  EXPECT_TRUE(fsckClean(disks() / disk(1)));
  EXPECT_TRUE(fsckClean(disks() / disk(2)));

  // A run that writes nothing gives its blank disk up at its end: another instance may take it.
  EXPECT_EQ(check(1), disk(3));
  dosResetDisk();
  mapDrive(3);
  EXPECT_EQ(check(4), disk(3)) << "given up by A's run";
  EXPECT_EQ(check(1), disk(4)) << "A chooses afresh";
  dosResetDisk();
  EXPECT_EQ(there(), (std::vector<std::string>{disk(1), disk(2)})) << "no image made";
}

TEST_F(ImageClaimsTest, AnEmptyImageBothOpenBeforeEitherWritesGoesToOne) {
  // The other instance has opened the empty disk 1 at its check (a shared lock) and is about to
  // take it for writing: a check meanwhile cannot take it, and lets the other have it.
  mformat(disk(1));
  int other = ::open((disks() / disk(1)).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  mapDrive(0);
  EXPECT_EQ(check(1), disk(2)) << "the series passes over it";
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "and the other takes it";
  dosResetDisk();

  ASSERT_EQ(flock(other, LOCK_SH), 0);
  mapDrive(0, disk(1));
  EXPECT_EQ(check(1), "");
  EXPECT_EQ(dosExtendedError(), errorSharingViolation) << "the single image is in use";
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  EXPECT_EQ(check(1), disk(1));
  EXPECT_EQ(dosExtendedError(), 0);
}

TEST_F(ImageClaimsTest, ASingleBlankDiskAnotherProgramClaimedIsInUse) {
  mapDrive(0, "single.img");
  mapDrive(1, "single.img");
  EXPECT_EQ(check(1), "single.img");
  EXPECT_EQ(check(2), "");
  EXPECT_EQ(dosExtendedError(), errorSharingViolation);
  EXPECT_LT(dosCreate("B:NEW.TXT"), 0);
  ASSERT_TRUE(dosWriteFile("A:ONE.TXT", "A's"));
  EXPECT_EQ(check(2), "") << "made by A, still A's until its run ends";
  EXPECT_EQ(dosExtendedError(), errorSharingViolation);
  dosResetDisk();
  EXPECT_EQ(check(2), "single.img");
  EXPECT_EQ(dosExtendedError(), 0);
  dosResetDisk();

  // A claim of another running process: nothing is made, and the drive says why.
  fs::remove(disks() / "single.img");
  std::string running = claimName("single.img", getppid());
  temp.write("disks/" + running, std::to_string(getppid()) + "\n");
  mapDrive(0, "single.img");
  EXPECT_EQ(check(1), "");
  EXPECT_EQ(dosExtendedError(), errorSharingViolation);
  EXPECT_LT(dosCreate("A:NEW.TXT"), 0);
  EXPECT_EQ(there(), std::vector<std::string>{running});
}

TEST_F(ImageClaimsTest, TheCheckRemovesWhatKilledRunsLeftBesideTheImagesAndNothingElse) {
  const pid_t ended = endedProcess();
  const pid_t running = getppid();
  auto temporary = [](const std::string& image, pid_t owner) {
    return "." + image + "." + std::to_string(owner) + "-0.tmp";
  };
  // Of processes that have ended: a half-made blank disk 1, a claim of disk 2; of one that still
  // runs: the claim of disk 3 and the blank disk it is making. Beside them files that only look
  // alike: another image's, no process id, a folder.
  std::vector<std::string> stale = {temporary(disk(1), ended), claimName(disk(2), ended),
                                    claimName("single.img", ended),
                                    temporary("single.img", ended)};
  std::vector<std::string> kept = {claimName(disk(3), running), temporary(disk(3), running),
                                   temporary("other.img", ended), claimName("other.img", ended),
                                   ".disk05.img.x-0.tmp", ".disk06.img.claim", "disk07.img.tmp"};
  for (const std::string& name : stale) temp.write("disks/" + name, std::string(1474560, 0));
  for (const std::string& name : kept) temp.write("disks/" + name, "kept");
  fs::create_directory(disks() / temporary(disk(8), ended));

  mapDrive(0);
  EXPECT_EQ(check(1), disk(1)) << "taken again, the half-made one removed";
  ASSERT_TRUE(dosWriteFile("A:ONE.TXT", "1"));
  dosResetDisk();
  EXPECT_EQ(check(1), disk(2)) << "the claim of an ended process holds nothing";
  ASSERT_TRUE(dosWriteFile("A:TWO.TXT", "2"));
  dosResetDisk();
  EXPECT_EQ(check(1), disk(4)) << "past the disk a running process claimed";
  mapDrive(1, "single.img");
  EXPECT_EQ(check(2), "single.img") << "a single image's folder is tidied the same way";

  std::vector<std::string> expected = kept;
  expected.insert(expected.end(),
                  {disk(1), disk(2), temporary(disk(8), ended), claimName(disk(4), getpid()),
                   claimName("single.img", getpid())});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(there(), expected);
  EXPECT_TRUE(fsckClean(disks() / disk(1)));
  EXPECT_TRUE(fsckClean(disks() / disk(2)));
}

}  // namespace
