// The configuration file: its exact bytes, loading it back, the files that are rejected at
// start, and the save error display.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "settings/options.h"
#include "platform/dos.h"
#include "platform/drives/host_drive.h"
#include "support/program.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace {

// The length is passed because the last byte is a NUL: built from a plain C string, the header
// would end before it and be 29 bytes. The 28 characters of text, 1Ah and the NUL make 30, so the
// settings start at offset 30.
const std::string header("Disk-Cram Configuration File\x1A\0", 30);
// Offsets the tests below rely on: 30 is the destination drive, 33 to 36 the mask with its NUL, 37
// the NUL of an empty label, 44 the priority and 50 the highlight colour.
const std::string defaultFile =
    header + std::string("\x00\x01\x01*.*\0\0\x02\x02\x02\x02\x02\x02\x01\x00\x01\x0E\x0A\x0F\x0F", 21);

class OptionsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first because it takes every drive away; a drive set before it would be gone
    // again.
    scripted = &resetProgram();
    setDrive(2, makeHostDrive(source.path(), root.path()));
  }

  std::filesystem::path configFile() const { return root.path() / "DISKCRAM.CFG"; }

  // Both folders belong to the fixture, so they outlive the test body and are removed after it.
  // The drive is given their paths, not the folders themselves.
  TempDir source;
  TempDir root;
  ScriptedFrontend* scripted = nullptr;
};

TEST_F(OptionsFileTest, DefaultsSaveAsTheFiftyOneByteFile) {
  ASSERT_EQ(defaultFile.size(), 51u);
  saveOptions();
  EXPECT_EQ(root.read("DISKCRAM.CFG"), defaultFile);
}

TEST_F(OptionsFileTest, SavedValuesLoadBackAndTheLastSaveWins) {
  options.destDrive = 1;
  std::strcpy(options.fileMask, "*.COM");
  std::strcpy(options.volumeLabel, "BACKUP 1");
  options.priority = 0;
  options.colorText = 3;
  options.previewFiles = false;
  saveOptions();
  options.colorHighlight = 12;
  saveOptions();
  std::string bytes = root.read("DISKCRAM.CFG");
  // The default file has 51 bytes with a mask of 3 characters and an empty label, so 48 bytes do
  // not depend on text. "*.COM" adds 5 and "BACKUP 1" adds 8, which gives 61; a second save that
  // appended would give more.
  EXPECT_EQ(bytes.size(), 48u + 5 + 8);

  // Back to defaults first, so that the values checked below can have come from nowhere but the
  // file.
  options = Options{};
  int handle = dosOpen("\\DISKCRAM.CFG");
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(loadOptions(handle));
  EXPECT_EQ(options.destDrive, 1);
  EXPECT_STREQ(options.fileMask, "*.COM");
  EXPECT_STREQ(options.volumeLabel, "BACKUP 1");
  EXPECT_EQ(options.priority, 0);
  EXPECT_EQ(options.colorText, 3);
  EXPECT_EQ(options.colorHighlight, 12);
  EXPECT_TRUE(options.previewFiles);  // never saved
}

TEST_F(OptionsFileTest, AnyHeaderTextLoadsWhenTheLayoutIsRight) {
  // An 11-byte header replaces the 30-byte one, so the settings must be found by the header's NUL
  // and not at a fixed offset. Bytes 30 to 49 are the defaults, and the final 4 stands in the
  // place of the highlight colour.
  root.write("DISKCRAM.CFG", std::string("old header\0", 11) + defaultFile.substr(30, 20) + "\x04");
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(options.colorHighlight, 4);
  EXPECT_TRUE(std::filesystem::exists(configFile()));
}

TEST_F(OptionsFileTest, RejectedFilesAreDeletedWithTheirMessage) {
  std::string outOfRange = defaultFile;
  // The sum follows the layout: 30 for the header, three single bytes, 4 for "*.*" and its NUL, 1
  // for the empty label and 6 more bytes, which is offset 44.
  outOfRange[30 + 1 + 1 + 1 + 4 + 1 + 6] = 3;  // priority 3
  std::string badColour = defaultFile;
  badColour[50] = 16;
  // Thirteen letters leave no NUL inside the mask's field, although one follows straight after;
  // the rest of the file is well formed, so the mask is its one fault.
  std::string longMask = header + std::string("\x00\x01\x01", 3) + "ABCDEFGHIJKLM" +
                         std::string("\0\0\x02\x02\x02\x02\x02\x02\x01\x00\x01\x0E\x0A\x0F\x0F", 15);
  struct Case {
    const char* what;
    std::string bytes;
    uint8_t destDrive;  // fields before the fault keep the file's values
    const char* fileMask;
  };
  const Case cases[] = {
      {"short", defaultFile.substr(0, 45), 0, "*.*"},
      {"empty", "", 0, "*.*"},
      {"header without NUL within 40 bytes", std::string(60, 'H'), 0, "*.*"},
      {"mask without NUL in its field", longMask, 0, "*.*"},
      {"code out of range", outOfRange, 0, "*.*"},
      {"colour out of range", badColour, 0, "*.*"},
      {"drive out of range", header + std::string("\x07", 1), 0, "*.*"},
  };
  for (const Case& c : cases) {
    // Each case starts from default options and a new script. The reset also removes drive C:,
    // which is why it is set again.
    scripted = &resetProgram();
    setDrive(2, makeHostDrive(source.path(), root.path()));
    std::string bytes = c.bytes;
    // The cut at 45 bytes falls after the priority and before the colours, so the drive has been
    // read by the time the data runs out.
    if (std::string(c.what) == "short") bytes[30] = 2;  // C:, kept although the file fails later
    root.write("DISKCRAM.CFG", bytes);
    // Set inside the check and tested after the run: if the program never asked for a key at the
    // message, the flag stays false and the case fails.
    bool sawMessage = false;
    scripted->then([&] {
      // The message is on the taken-over screen, and the program waits for a key there.
      sawMessage = screenDump().find("Error in configuration file; you will have to make a new one.") !=
                   std::string::npos;
      EXPECT_NE(screenDump().find("Hit a key..."), std::string::npos) << c.what;
    });
    // The script feeds 0 and then 44h. If the wait took just the 0, the 44h would reach the
    // options screen as a key of its own.
    scripted->extended(0x44);  // a two-byte key is read whole
    scripted->then([&] {
      EXPECT_EQ(rowText(2, 18, 14), "DISK-CRAM v1.0") << c.what;
    });
    scripted->key(0x1B);
    EXPECT_EQ(runProgram(), 0) << c.what;
    EXPECT_TRUE(sawMessage) << c.what;
    EXPECT_FALSE(std::filesystem::exists(configFile())) << c.what;
    // The bad priority 3 and the bad colour 16 must not be left in the options after the file is
    // refused.
    EXPECT_LE(options.priority, 2) << c.what;
    EXPECT_LE(options.colorHighlight, 15) << c.what;
    EXPECT_STREQ(options.fileMask, c.fileMask) << c.what;
    if (std::string(c.what) == "short") {
      EXPECT_EQ(options.destDrive, 2);
    }
  }
  // The next save writes a new file.
  saveOptions();
  EXPECT_TRUE(std::filesystem::exists(configFile()));
}

TEST_F(OptionsFileTest, SaveErrorDisplayWhenTheRootCannotBeCreated) {
  // The root folder's place is taken by a file: the folder cannot be created.
  TempDir blocked;
  blocked.write("diskcram", "not a folder");
  setDrive(2, makeHostDrive(source.path(), blocked.path() / "diskcram"));
  scripted->extended(0x3C).then([] {  // F2
    EXPECT_EQ(rowText(23, 10, 61), "  Error: Unable to create file C:\\DISKCRAM.CFG Hit ESCAPE... ");
    // Column 12 is the "E" of "Error:", after the two blanks that start at column 10.
    EXPECT_EQ(cellAttr(23, 12), 0x1F);
  });
  // The second byte equals the Escape key's code. Were it left unread, it would answer the next
  // prompt at once and this check would find another row 23.
  scripted->extended(0x1B).then([] {  // any key, read whole, then "Hit ESCAPE to return"
    EXPECT_EQ(rowText(23, 1, 78),
              "                             Hit ESCAPE to return                             ");
  });
  // The 'x' must be ignored here: Escape alone leaves this prompt and brings the normal help rows
  // back.
  scripted->key('x').key(0x1B).then([] {
    EXPECT_EQ(rowText(23, 1, 78),
              "ESCAPE: Exit  F2: Save options  F4: Background color  F5-F8: Foreground colors");
    EXPECT_EQ(rowText(20, 5, 10), "Use ← → to");
  });
  // The space answers the error message, and the Escape after it answers "Hit ESCAPE to return".
  // The last Escape, below, ends the program.
  scripted->key(0x13).key(' ').key(0x1B);  // Ctrl-S fails the same way
  scripted->key(0x1B);
  EXPECT_EQ(runProgram(), 0);
  // An empty script proves that every key was asked for and every check above has run.
  EXPECT_TRUE(scripted->script.empty());
}

}  // namespace
