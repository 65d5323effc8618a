// The terminal's title while the program runs: the image that the last disk check took, and
// "Disk-Cram" alone where that check found none.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "frame/window_title.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/drives/host_drive.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace {

class WindowTitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAT_TOOLS();
    resetDos();
    std::filesystem::create_directories(temp.path() / "disks");
    setDrive(2, makeHostDrive(temp.path(), temp.path()));
  }
  void TearDown() override {
    resetDos();
    for (uint8_t drive = 0; drive < 4; ++drive) setDrive(drive, nullptr);
  }

  // `drive` as the series disks/disk%02d.img (or another pattern), named relative to the folder.
  void mapSeries(uint8_t drive, const std::string& pattern = "disks/disk%02d.img") {
    FloppyImage floppy;
    floppy.relativeTo = temp.path().string() + "/";
    floppy.series = parseImagePattern(floppy.relativeTo + pattern);
    floppy.blankWhenMissing = true;
    setDrive(drive, std::make_unique<FatImageDrive>(floppy));
  }

  TempDir temp;
};

// A disk check as the copy run makes it: the media byte, then the free space.
void check(uint8_t drive) {
  if (dosAllocationInfo(static_cast<uint8_t>(drive + 1)) != 0xFF) {
    dosFreeSpace(static_cast<uint8_t>(drive + 1));
  }
}

TEST_F(WindowTitleTest, NamesTheImageOfTheLastCheck) {
  EXPECT_EQ(windowTitleNow(), "Disk-Cram") << "before any check";
  mapSeries(0);
  check(0);
  EXPECT_EQ(windowTitleNow(), "Disk-Cram - A: disks/disk01.img");
  int handle = dosCreate("A:ONE.TXT");
  ASSERT_GE(handle, 0);
  ASSERT_EQ(dosWrite(handle, "1", 1), 1);
  ASSERT_TRUE(dosClose(handle));
  check(0);
  EXPECT_EQ(windowTitleNow(), "Disk-Cram - A: disks/disk02.img");

  // A check of another drive that finds no image: the title names none.
  mapSeries(1, "disks/disk%s.img");
  check(1);
  EXPECT_EQ(windowTitleNow(), "Disk-Cram");
  check(0);
  EXPECT_EQ(windowTitleNow(), "Disk-Cram - A: disks/disk02.img");
  check(3);  // D: has no drive at all
  EXPECT_EQ(windowTitleNow(), "Disk-Cram");
  check(0);
  check(2);  // the folder C:
  EXPECT_EQ(windowTitleNow(), "Disk-Cram");
}

}  // namespace
