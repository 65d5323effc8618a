// The volume label written into the root directory, on images labelled and changed by mtools.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "copyrun/volume_label.h"
#include "platform/dos.h"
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

// Entries behind the end mark were never in use, whatever they hold: a label that takes the end
// mark moves it behind itself, as a new file does, so that none of them comes back.
TEST_F(VolumeLabelTest, ALabelAtTheEndMarkKeepsOldEntriesBehindItOutOfTheListing) {
  dir.write("empty", "");
  for (const char* name : {"ONE.TXT", "TWO.TXT", "THREE.TXT", "FOUR.TXT"}) {
    mtools({"mcopy", "-i", image, (dir.path() / "empty").string(), std::string("::") + name});
  }
  std::string bytes = dir.read("a.img");
  bytes[(1 + 2 * 3) * 512 + 32] = '\0';  // entry 1 becomes the end mark, old ones behind it
  dir.write("a.img", bytes);
  ASSERT_EQ(mdirBare(image), "::/ONE.TXT\n");

  int handle = dosCreate("A:NEW.TXT");  // takes entry 1; entry 2 becomes the end mark
  ASSERT_GE(handle, 0);
  ASSERT_EQ(dosWrite(handle, "new", 3), 3);
  ASSERT_TRUE(dosClose(handle));
  writeVolumeLabel("LABEL");  // takes entry 2
  EXPECT_EQ(label(), " Volume label is LABEL      \n");
  EXPECT_EQ(labelEntryIndex(), 2);
  EXPECT_EQ(mdirBare(image), "::/ONE.TXT\n::/NEW.TXT\n") << "FOUR.TXT must stay behind the end";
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
  promptVolumeLabel();
  EXPECT_EQ(label(), " Volume label is LASTTIME   \n");  // ENTER alone writes the label shown

  scripted->type("NEW").extended(0x4B).key(0x1B);  // Left arrow erases, Escape abandons
  promptVolumeLabel();
  EXPECT_STREQ(options.volumeLabel, "LASTTIME");
  EXPECT_EQ(label(), " Volume label is LASTTIME   \n");
  EXPECT_TRUE(cursorHidden(videoState()));

  options.volumeLabel[0] = '\0';
  scripted->key('\r');
  promptVolumeLabel();
  EXPECT_EQ(rowText(19, 47, 8), "No label");
  EXPECT_EQ(label(), " Volume label is LASTTIME   \n");  // nothing written for "No label"
}

}  // namespace
