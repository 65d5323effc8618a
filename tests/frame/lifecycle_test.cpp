// The program's start and end, run in-process on the scripted front end with the host folder of
// a temporary directory as C:.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "frame/lifecycle.h"
#include "settings/run_state.h"
#include "settings/options.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/host_drive.h"
#include "platform/video.h"
#include "support/program.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace {

const std::string syntaxText =
    "\a\n\nSyntax:\n\nDISKCRAM [/v] [/s]\n\n/v: Disable file previewing\n/s: Include "
    "subdirectories\n\n";
const std::string bannerFirst = "\nDisk-Cram v1.0: The Maximal-Fill File Copier   June 19, 1991\n";

// C: as a folder of one file that tells when it is searched.
class WatchedFolder final : public Drive {
 public:
  explicit WatchedFolder(std::function<void()> onSearch) : searched(std::move(onSearch)) {}
  std::optional<DiskFreeSpace> check() override { return std::nullopt; }
  std::vector<FindEntry> find(std::string_view, uint8_t) override {
    searched();
    return {{attrArchive, 1200, "NOTES.TXT", "", 0}};
  }
  std::unique_ptr<DriveFile> open(std::string_view) override { return nullptr; }
  std::unique_ptr<DriveFile> create(std::string_view) override { return nullptr; }
  bool remove(std::string_view) override { return false; }
  int getAttributes(std::string_view) override { return -1; }
  bool setAttributes(std::string_view, uint16_t) override { return false; }

 private:
  std::function<void()> searched;
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted = &resetProgram();
    setDrive(2, makeHostDrive(source.path(), root.path()));
  }

  TempDir source;
  TempDir root;
  ScriptedFrontend* scripted = nullptr;
};

TEST_F(LifecycleTest, ArgumentsMemoryAndVersionDecideTheExitStatus) {
  struct Case {
    std::vector<std::string> arguments;
    size_t memory;
    uint8_t version;
    int status;
    std::string afterBanner;  // what follows the two banner lines on standard output
  };
  const Case cases[] = {
      {{"/x"}, 600 * 1024, 5, 2, syntaxText},
      {{"-v"}, 600 * 1024, 5, 2, syntaxText},
      {{"/?"}, 600 * 1024, 5, 2, syntaxText},
      {{"/vv"}, 600 * 1024, 5, 2, syntaxText},
      {{"/x"}, 3 * 12002 - 1, 5, 3, "\nError: Cannot allocate enough memory.\n\n"},  // memory first
      {{}, 12002, 5, 3, "\nError: Cannot allocate enough memory.\n\n"},
      {{"/x"}, 600 * 1024, 1, 2, syntaxText},  // the argument before the version
      {{}, 600 * 1024, 1, 1,
       "\n\nError: Wrong DOS version.  Version 2.00 or greater required.\n\n"},
  };
  for (const Case& c : cases) {
    scripted = &resetProgram();
    dosMachine().memoryLeft = c.memory;
    dosMachine().version = c.version;
    setDrive(2, makeHostDrive(source.path(), root.path()));
    EXPECT_EQ(runProgram(c.arguments), c.status) << c.afterBanner;
    ASSERT_EQ(scripted->console.rfind(bannerFirst, 0), 0u) << scripted->console;
    size_t secondEnd = scripted->console.find('\n', bannerFirst.size());
    EXPECT_EQ(scripted->console.substr(secondEnd + 1), c.afterBanner);
    EXPECT_FALSE(videoState().touched);  // the screen was never taken over
  }
}

// The first argument is a switch in either case; a second counts only where it is the other
// switch; anything else after the first is ignored.
TEST_F(LifecycleTest, SwitchesInAnyCaseAndFurtherArgumentsIgnored) {
  struct Case {
    std::vector<std::string> arguments;
    bool preview;
    bool subfolders;
  };
  const Case cases[] = {
      {{}, true, false},
      {{"/v", "extra"}, false, false},
      {{"/V"}, false, false},
      {{"/S"}, true, true},
      {{"/s", "/V"}, false, true},
      {{"/v", "/s", "/x"}, false, true},
      {{"/s", "/S"}, true, true},
      {{"/s", "extra", "/v"}, true, true},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    scripted = &resetProgram();
    setDrive(2, makeHostDrive(source.path(), root.path()));
    scripted->key(0x1B);
    EXPECT_EQ(runProgram(c.arguments), 0) << shown;
    EXPECT_EQ(options.previewFiles, c.preview) << shown;
    EXPECT_EQ(options.includeSubfolders, c.subfolders) << shown;
  }
}

TEST_F(LifecycleTest, EndRestoresTheConsoleSeenAfterTheBanner) {
  source.writeSized("NOTES.TXT", 1200);
  source.writeSized("B.DAT", 10);
  source.write("EMPTY.TXT", "");
  scripted->then([&] {
    // While the options screen runs: bright backgrounds, cursor hidden, break handler in place.
    EXPECT_FALSE(videoState().blink);
    EXPECT_TRUE(cursorHidden(videoState()));
    EXPECT_FALSE(dosMachine().breakChecking);
    ASSERT_NE(dosMachine().breakVector, nullptr);
    EXPECT_NE(dosMachine().breakVector(), 0);
    EXPECT_EQ(rowText(2, 18, 14), "DISK-CRAM v1.0");
    // Tags is the default filter: the scanned files are listed in the byte order of their
    // names, the empty one is not.
    EXPECT_EQ(rowText(13, 11, 18), "B       .DAT  10  ");
    EXPECT_EQ(rowText(14, 11, 18), "NOTES   .TXT  1200");
    EXPECT_EQ(fileCount, 2);
    EXPECT_EQ(currentDrive, 2);
    EXPECT_EQ(rowText(20, 5, 10), "Use ← → to");
  });
  scripted->key(0x03);  // Ctrl-C is an ordinary key at the options screen
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  // The screen as the banner left it, and the cursor behind the banner.
  EXPECT_EQ(rowText(1, 0, 60), "Disk-Cram v1.0: The Maximal-Fill File Copier   June 19, 1991");
  EXPECT_EQ(rowText(2, 0, 13), "Free software");
  EXPECT_EQ(cellAttr(1, 0), 0x07);
  EXPECT_EQ(rowText(5, 0, 80), std::string(80, ' '));
  EXPECT_EQ(cellAttr(5, 0), 0x07);
  EXPECT_EQ(videoState().cursorRow, 3);
  EXPECT_EQ(videoState().cursorColumn, 0);
  EXPECT_TRUE(videoState().blink);
  EXPECT_EQ(videoState().cursorStart, 0x0C);  // the shape showCursor sets
  EXPECT_EQ(videoState().cursorEnd, 0x0D);
}

// The scan reads the whole folder in one search: the options screen and the scan's message are
// on the terminal before it, and they are its first frame (the console found at start, saved
// for the end, is never shown as a frame of its own).
TEST_F(LifecycleTest, TheOptionsScreenAndTheScansMessageAreShownBeforeTheFolderIsSearched) {
  struct Frame {
    std::string message;
    std::string legend;
  };
  std::vector<Frame> frames;
  scripted->onPresent = [&](const VideoState&) {
    frames.push_back({rowText(20, 5, 45), rowText(23, 1, 78)});
  };
  size_t framesBeforeSearch = 0;
  setDrive(2, std::make_unique<WatchedFolder>([&] { framesBeforeSearch = frames.size(); }));
  scripted->clock = 1000000;  // as a terminal's clock, long after any frame
  scripted->then([] { EXPECT_EQ(rowText(13, 11, 18), "NOTES   .TXT  1200"); });
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);

  ASSERT_EQ(framesBeforeSearch, 1u);
  EXPECT_EQ(frames[0].message, "Getting file information from source drive...");
  EXPECT_EQ(frames[0].legend,
            "ESCAPE: Exit  F2: Save options  F4: Background color  F5-F8: Foreground colors");
}

TEST_F(LifecycleTest, VgaStartFadesOrSlidesAndEndRestoresThePalette) {
  scripted->vga = true;
  std::vector<uint8_t> before(videoState().dac.components.begin(),
                              videoState().dac.components.end());
  bool blackWhileDrawn = false;
  scripted->then([&] {
    EXPECT_TRUE(vgaPresent);
    // The palette is back up when the command loop runs, whichever effect brought it.
    EXPECT_EQ(videoState().dac.components[3], before[3]);
    EXPECT_EQ(videoState().crtc.offset, 0x28);
    blackWhileDrawn = true;
  });
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(blackWhileDrawn);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), videoState().dac.components.begin()));
  // The fades and the slide-in are paced by the 70 Hz retrace: about half a second or more.
  EXPECT_GT(scripted->clock, 900000u);
}

}  // namespace
