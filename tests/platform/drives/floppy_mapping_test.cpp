// Where A: to D: come from: the environment, the mtools configuration as mtools reads it, and
// the default series of A:; numbered series of images and the format of blank disks.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "platform/dos.h"
#include "platform/drives/blank_image.h"
#include "platform/drives/drive.h"
#include "platform/drives/floppy_mapping.h"
#include "platform/drives/mtools_config.h"
#include "support/temp_dir.h"

namespace {

// Puts a parse result into one line so that the tables can compare texts: no result is "refused",
// a file without drives is "". Offsets and partitions of 0 and flags not set are left out, so an
// expected text without them also demands these defaults.
std::string describe(const std::optional<std::vector<MtoolsStatement>>& statements) {
  if (!statements) return "refused";
  std::string text;
  for (const MtoolsStatement& s : *statements) {
    // Indexed by the value of MtoolsAction, so the words must follow the order of its members; a
    // new one without a word here would read past the end.
    const char* action[] = {"drive", "drive+", "+drive", "clear"};
    text += std::string(action[static_cast<int>(s.action)]) + " " + s.drive.letter;
    if (s.action != MtoolsAction::clear) text += " \"" + s.drive.file + "\"";
    if (s.drive.offset) text += " offset=" + std::to_string(s.drive.offset);
    if (s.drive.partition) text += " partition=" + std::to_string(s.drive.partition);
    if (s.drive.exclusive) text += " exclusive";
    if (s.drive.synchronous) text += " sync";
    if (s.drive.noDelay) text += " nodelay";
    text += "; ";
  }
  return text;
}

// The order is kept in the text because it matters: mapFloppyDrives takes the first description of
// a letter whose file exists.
std::string files(const std::vector<MtoolsDrive>& drives) {
  std::string text;
  for (const MtoolsDrive& drive : drives) text += std::string(1, drive.letter) + "=" + drive.file + " ";
  return text;
}

// A stand-in environment: variables, users' homes and files held in maps.
struct FakeSystem {
  std::map<std::string, std::string> variables;
  std::map<std::string, std::string> homes;
  std::map<std::string, std::string> fileTexts;
  std::set<std::string> existing;

  // The functions hold a pointer to this object and look into its maps when called: the object
  // must outlive them, and later changes to the maps show through them.
  FloppyMappingInputs inputs() const {
    FloppyMappingInputs in;
    in.variable = [this](const std::string& name) -> std::optional<std::string> {
      auto found = variables.find(name);
      if (found == variables.end()) return std::nullopt;
      return found->second;
    };
    in.userHome = [this](const std::string& user) -> std::optional<std::string> {
      auto found = homes.find(user);
      if (found == homes.end()) return std::nullopt;
      return found->second;
    };
    in.readFile = [this](const std::string& path) -> std::optional<std::string> {
      auto found = fileTexts.find(path);
      if (found == fileTexts.end()) return std::nullopt;
      return found->second;
    };
    in.exists = [this](const std::string& path) {
      return existing.count(path) > 0 || fileTexts.count(path) > 0;
    };
    return in;
  }
};

}  // namespace

TEST(MtoolsConfig, ReadsStatementsAsMtoolsDoes) {
  // Keywords may be in either case, and letters come out as capitals. 0x1000 is read as
  // hexadecimal, 4096; 12k gives 12, the k dropped, while 12#x is refused. A # inside quotes
  // belongs to the path. In the form with a letter, a path and bare numbers, the fifth number is
  // the offset: 4096 for b. Settings such as use_xdf are checked, so that 2 is refused, but leave
  // nothing in the result.
  const std::pair<const char*, std::string> cases[] = {
      {"drive a: file=\"/img/a.img\"", "drive A \"/img/a.img\"; "},
      {"DRIVE A: FILE=\"/x\" EXCLUSIVE Sync nodelay", "drive A \"/x\" exclusive sync nodelay; "},
      {"drive+ b: file=\"b\"\n+drive c: file=\"c\" offset=4096",
       "drive+ B \"b\"; +drive C \"c\" offset=4096; "},
      {"drive a: file=\"/a\" offset=0x1000 partition=1",
       "drive A \"/a\" offset=4096 partition=1; "},
      {"# comment\ndrive a: file=\"/a#b c\" # trailing\n\n", "drive A \"/a#b c\"; "},
      {"drive a:\n  file=\"/dev/fd0\" 1.44m mformat_only use_xdf=1 filter=0",
       "drive A \"/dev/fd0\"; "},
      {"drive a: file=\"/a\" offset=12k", "drive A \"/a\" offset=12; "},
      {"drive 1: file=\"/a\"", "drive 1 \"/a\"; "},
      {"drive a: file=\"/a\" drive b: file=\"/b\"", "drive A \"/a\"; drive B \"/b\"; "},
      {"clear_drive a\nclear_drive b", "clear A; clear B; "},
      {"clear_drive a:", "refused"},
      {"drive a: file=\"/a\" exclusive=0", "refused"},
      {"drive a: file=\"/a\" offset=12#x", "refused"},
      {"MTOOLS_SKIP_CHECK=1\nmtools_lower_case=0\nMTOOLS_DATE_STRING=\"dd-mm-yyyy\"", ""},
      {"drive a: file=\"/a\" mtools_no_vfat=1", "drive A \"/a\"; "},
      {"A /dev/fd0 12 80 2 18\nb /img 12 0 0 0 4096", "drive A \"/dev/fd0\"; drive B \"/img\" offset=4096; "},
      {"", ""},
      {"drive a: file=\"/a\" colour=red", "refused"},
      {"bogus\ndrive a: file=\"/a\"", "refused"},
      {"file=\"/a\"", "refused"},
      {"drive a: file=\"/a", "refused"},
      {"drive a: file=\"/a\nb\"", "refused"},
      {"drive a file=\"/a\"", "refused"},
      {"drive ab: file=\"/a\"", "refused"},
      {"drive a:", "refused"},
      {"drive a: drive b: file=\"/b\"", "refused"},
      {"drive a: file=/unquoted", "refused"},
      {"drive a: file=\"/a\" use_xdf=2", "refused"},
      {"A /dev/fd0 12 80", "refused"},
  };
  // An unknown word or a missing quote refuses the whole text, the good drives in it included:
  // bogus before a sound description of A: gives no drive at all.
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(describe(parseMtoolsConfig(text)), expected) << text;
  }
}

TEST(MtoolsConfig, LaterFilesReplaceAddToOrClearEarlierDrives) {
  const std::string first =
      "drive a: file=\"/1a\"\ndrive a: file=\"/1a2\"\ndrive b: file=\"/1b\"\ndrive c: file=\"/1c\"";
  EXPECT_EQ(files(combineMtoolsConfigs({first})), "A=/1a A=/1a2 B=/1b C=/1c ")
      << "several descriptions of one drive in one file are all kept";
  // A plain drive in a later file removes both earlier descriptions of A: and is added at the end,
  // not in their place.
  EXPECT_EQ(files(combineMtoolsConfigs({first, "drive a: file=\"/2a\""})),
            "B=/1b C=/1c A=/2a ");
  // drive+ adds at the end and +drive at the front, and nothing is removed: B: is now tried as
  // /2b0, then /1b, then /2b.
  EXPECT_EQ(files(combineMtoolsConfigs({first, "drive+ b: file=\"/2b\" +drive b: file=\"/2b0\""})),
            "B=/2b0 A=/1a A=/1a2 B=/1b C=/1c B=/2b ");
  EXPECT_EQ(files(combineMtoolsConfigs({first, "clear_drive a clear_drive c"})), "B=/1b ");
  EXPECT_EQ(files(combineMtoolsConfigs({first, "drive a: file=\"/2a\" unknown_keyword"})),
            "A=/1a A=/1a2 B=/1b C=/1c ")
      << "a refused file changes nothing";
  EXPECT_EQ(files(combineMtoolsConfigs({first, "drive a: file=\"/2a\"", "drive a: file=\"/3a\""})),
            "B=/1b C=/1c A=/3a ");
}

TEST(FloppyMapping, ExpandsTildeAndVariablesWithoutAShell) {
  FakeSystem system;
  system.variables = {{"HOME", "/home/me"}, {"IMAGES", "/srv/images"}, {"EMPTY", ""}};
  system.homes = {{"bob", "/home/bob"}};
  FloppyMappingInputs inputs = system.inputs();
  // A variable's name ends at the first character that cannot belong to it, so $EMPTY.img loses
  // just $EMPTY; braces end it where a letter follows. Unset variables vanish, but an unknown
  // user, a $ without a name and an unclosed brace stay as written. A tilde counts at the start
  // alone, and $( ) is plain text, with no command run.
  const std::pair<const char*, const char*> cases[] = {
      {"~/a.img", "/home/me/a.img"},
      {"~", "/home/me"},
      {"~bob/disk.img", "/home/bob/disk.img"},
      {"~nobody/disk.img", "~nobody/disk.img"},
      {"$IMAGES/a.img", "/srv/images/a.img"},
      {"${IMAGES}x/$HOME", "/srv/imagesx//home/me"},
      {"/a/$UNSET/b", "/a//b"},
      {"/a$EMPTY.img", "/a.img"},
      {"/cost$", "/cost$"},
      {"/a/${UNCLOSED", "/a/${UNCLOSED"},
      {"/no/~/tilde", "/no/~/tilde"},
      {"$(rm -rf x)", "$(rm -rf x)"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(expandMtoolsPath(path, inputs), expected) << path;
  }
}

TEST(FloppyMapping, EnvironmentThenMtoolsThenTheDefaultImage) {
  FakeSystem system;
  system.variables = {{"HOME", "/home/me"},
                      {"DISKCRAM_B", "/env/b.img"},
                      {"MTOOLSRC", "/home/me/custom.rc"},
                      {"XDG_DATA_HOME", "/data"}};
  // The files are read in this order: the system's, ~/.mtoolsrc, then the one MTOOLSRC names. The
  // one in /etc/default counts just when /etc/mtools.conf is missing, so its C: must not show at
  // first.
  system.fileTexts["/etc/mtools.conf"] =
      "drive a: file=\"/dev/fd0\" exclusive\ndrive b: file=\"/dev/fd1\"\n"
      "drive d: file=\"/disk.img\" partition=1";
  system.fileTexts["/etc/default/mtools.conf"] = "drive c: file=\"/never/read.img\"";
  system.fileTexts["/home/me/.mtoolsrc"] =
      "drive a: file=\"~/missing.img\"\ndrive a: file=\"~/floppy.img\" offset=512 sync\n"
      "drive c: file=\"/home/me/c-from-rc.img\"";
  system.fileTexts["/home/me/custom.rc"] = "drive c: file=\"$HOME/c.img\" exclusive";
  // /dev/fd1 and /disk.img are listed although they must not be chosen: the environment and the
  // partition rule them out, not a missing file.
  system.existing = {"/home/me/floppy.img", "/home/me/c.img", "/home/me/c-from-rc.img",
                     "/disk.img", "/never/read.img", "/dev/fd1"};

  // A: has lost /dev/fd0 to ~/.mtoolsrc, whose first description names a missing file, so the
  // second is used with its offset and sync; exclusive went with the description that was
  // replaced.
  std::array<std::optional<FloppyImage>, 4> images = mapFloppyDrives(system.inputs());
  ASSERT_TRUE(images[0]);
  EXPECT_EQ(images[0]->path, "/home/me/floppy.img") << "the first description whose file exists";
  EXPECT_EQ(images[0]->offset, 512u);
  EXPECT_TRUE(images[0]->synchronous);
  EXPECT_FALSE(images[0]->exclusive);
  EXPECT_FALSE(images[0]->blankWhenMissing);
  ASSERT_TRUE(images[1]);
  EXPECT_EQ(images[1]->path, "/env/b.img") << "the environment comes first";
  // An image named by the environment may be made when it is missing, one from mtools not; the
  // folder is made for the default series but not for a path the user gave.
  EXPECT_TRUE(images[1]->blankWhenMissing);
  EXPECT_FALSE(images[1]->createFolder);
  ASSERT_TRUE(images[2]);
  EXPECT_EQ(images[2]->path, "/home/me/c.img") << "$MTOOLSRC is read last";
  EXPECT_TRUE(images[2]->exclusive);
  EXPECT_FALSE(images[3]) << "a partitioned device is no floppy";

  // No usable description of A: leaves the default series, created with its folder.
  system.fileTexts.erase("/home/me/.mtoolsrc");
  // Now /etc/default/mtools.conf is read, and the image it gives for C: exists, but the file of
  // $MTOOLSRC still replaces it; neither of them describes A:.
  system.fileTexts.erase("/etc/mtools.conf");
  images = mapFloppyDrives(system.inputs());
  ASSERT_TRUE(images[0]);
  EXPECT_TRUE(images[0]->series.numbered);
  EXPECT_EQ(seriesImagePath(images[0]->series, 1), "/data/diskcram/disk01.img");
  EXPECT_TRUE(images[0]->blankWhenMissing);
  EXPECT_TRUE(images[0]->createFolder);
  ASSERT_TRUE(images[2]);
  EXPECT_EQ(images[2]->path, "/home/me/c.img");
  EXPECT_FALSE(images[1] && images[1]->path == "/dev/fd1");

  // The mapping is made afresh at each call, so taking variables away step by step shows what
  // comes next in line.
  system.variables.erase("XDG_DATA_HOME");
  EXPECT_EQ(seriesImagePath(mapFloppyDrives(system.inputs())[0]->series, 12),
            "/home/me/.local/share/diskcram/disk12.img");
  system.variables["XDG_DATA_HOME"] = "relative/data";
  EXPECT_EQ(seriesImagePath(mapFloppyDrives(system.inputs())[0]->series, 1),
            "/home/me/.local/share/diskcram/disk01.img")
      << "a relative XDG_DATA_HOME is ignored";
  system.variables.erase("MTOOLSRC");
  system.variables.erase("DISKCRAM_B");
  images = mapFloppyDrives(system.inputs());
  EXPECT_FALSE(images[1]);
  ASSERT_TRUE(images[2]);
  EXPECT_EQ(images[2]->path, "/never/read.img") << "the old system file when the new one is gone";
}

TEST(FloppyMapping, SetUpFillsTheDriveTableFromTheEnvironment) {
  TempDir temp;
  // This test changes the real environment of the test program, so the old values are kept; no
  // value means the variable was unset and must be unset again, not set to nothing.
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : {"DISKCRAM_A", "DISKCRAM_B", "DISKCRAM_C", "DISKCRAM_D"}) {
    const char* value = std::getenv(name);
    saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  int made = createBlankImage((temp.path() / "a.img").string(), false);
  ASSERT_GE(made, 0);
  ::close(made);
  setenv("DISKCRAM_A", (temp.path() / "a.img").c_str(), 1);
  setenv("DISKCRAM_B", (temp.path() / "b.img").c_str(), 1);
  setenv("DISKCRAM_C", (temp.path() / "missing" / "c.img").c_str(), 1);
  setenv("DISKCRAM_D", (temp.path() / "d.img").c_str(), 1);
  resetDos();
  // Works from the variables set above and so must follow them; it makes no image itself, as the
  // missing b.img shows.
  setUpFloppyDrives();
  EXPECT_EQ(dosAllocationInfo(1), 0xF0);
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "b.img"));
  // 2880 sectors less 1 for the boot sector, 18 for two FATs and 14 for the root directory are
  // 2847, at one sector a cluster: a disk of 1440 KB.
  EXPECT_EQ(dosFreeSpace(2).totalClusters, 2847) << "B: a blank disk at its first check";
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "b.img")) << "made at the first write";
  int handle = dosCreate("B:ONE.TXT");
  ASSERT_GE(handle, 0);
  ASSERT_TRUE(dosClose(handle));
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "b.img"));
  EXPECT_EQ(dosAllocationInfo(3), 0xFF) << "C: names a folder that does not exist";
  EXPECT_NE(driveAt(3), nullptr);
  for (const auto& [name, value] : saved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  // The drives still point to images in the temporary folder; they are taken out of the table so
  // that later tests do not meet them.
  for (uint8_t drive = 0; drive < 4; ++drive) setDrive(drive, nullptr);
  resetDos();
}

TEST(ImagePattern, ANumberMakesASeriesAndAnythingElseNoImage) {
  struct Case {
    const char* path;
    const char* parsed;  // "before|width|after" of a series, the path of one image, or "refused"
  };
  // A number is %d, with width 0, or %0 and one digit from 1 to 9 before the d, and may stand once
  // in a name. %% is a percent sign and is taken first, so %%d.img is one image named %d.img. Two
  // numbers, %2d without its zero, a width of two digits, other letters and a single % are
  // refused.
  const Case cases[] = {
      {"disks/disk%02d.img", "disks/disk|2|.img"},
      {"/srv/%d.img", "/srv/|0|.img"},
      {"%09dx", "|9|x"},
      {"d%01d", "d|1|"},
      {"sets/%03d/disk.img", "sets/|3|/disk.img"},
      {"100%%/disk%d.img", "100%/disk|0|.img"},
      {"disk%d-%%.img", "disk|0|-%.img"},
      {"floppy.img", "floppy.img"},
      {"50%%.img", "50%.img"},
      {"%%d.img", "%d.img"},
      {"disk%02d%d.img", "refused"},
      {"set%d/disk%d.img", "refused"},
      {"disk%2d.img", "refused"},
      {"disk%010d.img", "refused"},
      {"disk%00d.img", "refused"},
      {"disk%0d.img", "refused"},
      {"disk%s.img", "refused"},
      {"disk%x.img", "refused"},
      {"disk%", "refused"},
      {"disk%02", "refused"},
      {"50%.img", "refused"},
  };
  for (const Case& c : cases) {
    ImagePattern pattern = parseImagePattern(c.path);
    std::string parsed = !pattern.valid ? "refused"
                         : pattern.numbered
                             ? pattern.before + "|" + std::to_string(pattern.width) + "|" +
                                   pattern.after
                             : pattern.before;
    EXPECT_EQ(parsed, c.parsed) << c.path;
  }
  // The width is a least one: 9 is padded to 09, while 100 keeps its three digits.
  const std::pair<unsigned, const char*> numbers[] = {{1, "d01.img"}, {9, "d09.img"},
                                                      {10, "d10.img"}, {100, "d100.img"}};
  ImagePattern twoDigits = parseImagePattern("d%02d.img");
  for (auto [number, path] : numbers) EXPECT_EQ(seriesImagePath(twoDigits, number), path);
  EXPECT_EQ(seriesImagePath(parseImagePattern("d%d.img"), 7), "d7.img");
  EXPECT_EQ(seriesImagePath(parseImagePattern("d%05d.img"), 123), "d00123.img");
}

TEST(FloppyMapping, VariablesNameSeriesAndTheMtoolsPathIsTakenLiterally) {
  FakeSystem system;
  system.variables = {{"HOME", "/home/me"},
                      {"DISKCRAM_A", "disks/disk%02d.img"},
                      {"DISKCRAM_B", "/floppies/%d.img"},
                      {"DISKCRAM_C", "disk%2d.img"}};
  system.fileTexts["/etc/mtools.conf"] = "drive d: file=\"/img/disk%02d.img\"";
  // The file that exists bears the very name with %02d in it, so D: is found just when the path is
  // not taken as a pattern.
  system.existing = {"/img/disk%02d.img"};
  std::string start = std::filesystem::current_path().string() + "/";
  std::array<std::optional<FloppyImage>, 4> images = mapFloppyDrives(system.inputs());

  ASSERT_TRUE(images[0]);
  EXPECT_TRUE(images[0]->series.numbered);
  EXPECT_EQ(seriesImagePath(images[0]->series, 3), start + "disks/disk03.img")
      << "a relative series is taken from the folder the program starts in";
  EXPECT_EQ(images[0]->relativeTo, start);
  FloppyImage third = *images[0];
  // A series has no path of its own until a number is chosen; with disk 3 filled in, imageName can
  // take the start folder off the front.
  third.path = seriesImagePath(third.series, 3);
  EXPECT_EQ(imageName(third), "disks/disk03.img") << "named as the user wrote it";

  ASSERT_TRUE(images[1]);
  EXPECT_EQ(seriesImagePath(images[1]->series, 10), "/floppies/10.img");
  FloppyImage tenth = *images[1];
  tenth.path = seriesImagePath(tenth.series, 10);
  EXPECT_EQ(imageName(tenth), "/floppies/10.img") << "outside the start and home folders";
  tenth.path = "/home/me/floppies/10.img";
  EXPECT_EQ(imageName(tenth), "~/floppies/10.img") << "the home folder as ~";
  tenth.path = start + "floppies/10.img";
  EXPECT_EQ(imageName(tenth), "floppies/10.img") << "inside the start folder, however named";
  // The drive keeps an entry, with an invalid series and an empty path, so a wrong pattern can be
  // told from a drive that is not set up.
  ASSERT_TRUE(images[2]);
  EXPECT_FALSE(images[2]->series.valid) << "a bad width: the drive is there, never ready";
  EXPECT_TRUE(images[2]->path.empty());

  ASSERT_TRUE(images[3]);
  EXPECT_EQ(images[3]->path, "/img/disk%02d.img");
  EXPECT_FALSE(images[3]->series.numbered);
  EXPECT_FALSE(images[3]->blankWhenMissing);
  EXPECT_EQ(imageName(*images[3]), "/img/disk%02d.img");

  // Without a number the path is complete at once: %% becomes %, and the start folder goes in
  // front and is taken off again in the name.
  system.variables["DISKCRAM_A"] = "plain%%.img";
  images = mapFloppyDrives(system.inputs());
  EXPECT_EQ(images[0]->path, start + "plain%.img");
  EXPECT_FALSE(images[0]->series.numbered);
  EXPECT_EQ(imageName(*images[0]), "plain%.img");
}

TEST(FloppyMapping, FormatVariablesChooseTheSizeOfBlankDisks) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::array<uint32_t, 4> kilobytes;  // of A: to D:
    std::string wrong;                  // the variable the start's message names, or ""
  };
  // A drive's own variable comes before DISKCRAM_FORMAT, and that before 1440; one that is empty
  // or wrong is passed over, so D: with 01440 takes the 720 of DISKCRAM_FORMAT. The text must
  // match a size exactly: 01440 and a 720 after a space are refused although they could be read as
  // numbers.
  const Case cases[] = {
      {{}, {1440, 1440, 1440, 1440}, ""},
      {{{"DISKCRAM_FORMAT", "720"}}, {720, 720, 720, 720}, ""},
      {{{"DISKCRAM_FORMAT", "2880"}, {"DISKCRAM_B_FORMAT", "160"}}, {2880, 160, 2880, 2880}, ""},
      {{{"DISKCRAM_D_FORMAT", "1200"}, {"DISKCRAM_A_FORMAT", "360"}}, {360, 1440, 1440, 1200}, ""},
      {{{"DISKCRAM_FORMAT", ""}, {"DISKCRAM_C_FORMAT", "180"}}, {1440, 1440, 180, 1440}, ""},
      {{{"DISKCRAM_FORMAT", "320"}}, {320, 320, 320, 320}, ""},
      {{{"DISKCRAM_FORMAT", "1000"}}, {1440, 1440, 1440, 1440}, "DISKCRAM_FORMAT=1000"},
      {{{"DISKCRAM_B_FORMAT", "1.44M"}}, {1440, 1440, 1440, 1440}, "DISKCRAM_B_FORMAT=1.44M"},
      {{{"DISKCRAM_FORMAT", "720"}, {"DISKCRAM_D_FORMAT", "01440"}},
       {720, 720, 720, 720},
       "DISKCRAM_D_FORMAT=01440"},
      {{{"DISKCRAM_A_FORMAT", " 720"}}, {1440, 1440, 1440, 1440}, "DISKCRAM_A_FORMAT= 720"},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.variables = c.variables;
    system.variables["HOME"] = "/home/me";
    for (const char* drive : {"DISKCRAM_A", "DISKCRAM_B", "DISKCRAM_C", "DISKCRAM_D"}) {
      // The images come from the environment, as no mtools file is set up here; B: to D: would
      // otherwise have no image whose size could be checked.
      system.variables[drive] = std::string("/f/") + drive + ".img";
    }
    std::string described;
    for (const auto& [name, value] : c.variables) described += name + "=" + value + " ";
    std::string problem =
        c.wrong.empty() ? ""
                        : c.wrong + " is not the size of a floppy.\n" +
                              "The sizes in KB: 160, 180, 320, 360, 720, 1200, 1440 and 2880.";
    // No problem is compared as an empty text. A wrong value is reported and yet does not keep the
    // drives from being mapped below.
    EXPECT_EQ(floppyFormatProblem(system.inputs()).value_or(""), problem) << described;
    std::array<std::optional<FloppyImage>, 4> images = mapFloppyDrives(system.inputs());
    for (size_t drive = 0; drive < 4; ++drive) {
      ASSERT_TRUE(images[drive]);
      EXPECT_EQ(images[drive]->blankKilobytes, c.kilobytes[drive]) << described << drive;
    }
  }
}
