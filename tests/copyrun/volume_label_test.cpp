// The volume label written by sector reads and writes, on images labelled and changed by mtools.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "copyrun/volume_label.h"
#include "settings/options.h"
#include "platform/drives/fat_image_drive.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "support/program.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/fat_tools.h"

namespace {

class VolumeLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_FAT_TOOLS();
    scripted = &resetProgram();
    videoState().touched = true;
    image = (dir.path() / "a.img").string();
    ToolRun made = runFatTool({"mkfs.fat", "-C", image, "720"});
    ASSERT_EQ(made.status, 0) << made.output;
    FloppyImage floppy;
    floppy.path = image;
    setDrive(0, std::make_unique<FatImageDrive>(floppy));
  }

  void TearDown() override {
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_TRUE(fsckClean(image));
  }

  std::string label() { return runFatTool({"mlabel", "-s", "-i", image, "::"}).output; }
  void mtools(const std::vector<std::string>& arguments) {
    ToolRun result = runFatTool(arguments);
    ASSERT_EQ(result.status, 0) << arguments[0] << "\n" << result.output;
  }

  // The root directory entry that holds the label: its index among the entries.
  int labelEntryIndex() {
    std::string bytes = dir.read("a.img");
    size_t root = (1 + 2 * 3) * 512;  // 720K: one reserved sector, two FATs of three sectors
    for (int index = 0; index < 112; ++index) {
      uint8_t attribute = static_cast<uint8_t>(bytes[root + index * 32 + 11]);
      if ((attribute & 0x08) && attribute != 0x0F && bytes[root + index * 32] != '\xE5') return index;
    }
    return -1;
  }

  TempDir dir;
  std::string image;
  ScriptedFrontend* scripted = nullptr;
};

TEST_F(VolumeLabelTest, AnExistingLabelIsReplacedInItsOwnEntry) {
  dir.write("f.txt", "x");
  mtools({"mcopy", "-i", image, (dir.path() / "f.txt").string(), "::ONE.TXT"});
  mtools({"mlabel", "-i", image, "::OLDLABEL"});
  int before = labelEntryIndex();
  writeVolumeLabel("ELEVENCHARS");
  EXPECT_EQ(label(), " Volume label is ELEVENCHARS\n");
  EXPECT_EQ(labelEntryIndex(), before);
}

TEST_F(VolumeLabelTest, ANewLabelTakesTheFirstNeverUsedEntryBehindDeletedOnes) {
  dir.write("f.txt", "x");
  for (const char* name : {"ONE.TXT", "TWO.TXT", "THREE.TXT"}) {
    mtools({"mcopy", "-i", image, (dir.path() / "f.txt").string(), std::string("::") + name});
  }
  mtools({"mdel", "-i", image, "::ONE.TXT"});
  writeVolumeLabel("SHORT");
  EXPECT_EQ(label(), " Volume label is SHORT      \n");
  EXPECT_EQ(labelEntryIndex(), 3);  // behind the deleted entry 0 and the two live files
  EXPECT_NE(mdirBare(image).find("TWO.TXT"), std::string::npos);
}

TEST_F(VolumeLabelTest, PromptOffersTheLastLabelAndEscapeWritesNothing) {
  std::strcpy(options.volumeLabel, "LASTTIME");
  scripted->then([] {
    EXPECT_EQ(rowText(19, 5, 70),
              "Enter the destination volume label (ENTER=LASTTIME   ):               ");
    EXPECT_FALSE(cursorHidden(videoState()));
    EXPECT_EQ(videoState().cursorColumn, 61);
  });
  scripted->key('\r');
  EXPECT_EQ(promptVolumeLabel(), 0);
  EXPECT_EQ(label(), " Volume label is LASTTIME   \n");  // ENTER alone writes the label shown

  scripted->type("NEW").extended(0x4B).key(0x1B);  // Left arrow erases, Escape abandons
  EXPECT_EQ(promptVolumeLabel(), 0xFFFF);
  EXPECT_STREQ(options.volumeLabel, "LASTTIME");
  EXPECT_EQ(label(), " Volume label is LASTTIME   \n");
  EXPECT_TRUE(cursorHidden(videoState()));

  options.volumeLabel[0] = '\0';
  scripted->key('\r');
  EXPECT_EQ(promptVolumeLabel(), 0);
  EXPECT_EQ(rowText(19, 47, 8), "No label");
  EXPECT_EQ(label(), " Volume label is LASTTIME   \n");  // nothing written for "No label"
}

}  // namespace
