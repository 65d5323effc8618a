// The catalogue of the disks: its CSV read and written as RFC 4180 says, a disk's rows replaced
// by its files as they are now, where the catalogue is, the file updated under its lock (kept
// aside when it does not parse, never failing the caller), and the temporary files of processes
// that no longer run removed.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/drives/disk_index.h"
#include "platform/drives/disk_index_rows.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string sumA(64, 'a');
const std::string sumB(64, 'b');
const std::string sumC(64, 'c');

// The long name comes last here so that it can be left out; in DiskIndexRow it stands between the
// DOS name and the size.
DiskIndexRow row(const std::string& disk, const std::string& serial, const std::string& label,
                 const std::string& dosName, uint64_t bytes, const std::string& written,
                 const std::string& sha256, const std::string& longName = "") {
  return {disk, serial, label, dosName, longName, bytes, written, sha256};
}

// A listed file: what a drive gives of it.
DiskIndexRow file(const std::string& dosName, uint64_t bytes, const std::string& written,
                  const std::string& longName = "") {
  // Disk, serial, label and sum stay empty: the listing carries the first three once for the whole
  // disk, and replaceDiskRows fills them into the rows it makes.
  return row("", "", "", dosName, bytes, written, "", longName);
}

TEST(DiskIndexCsv, FieldsWithCommasQuotesAndLineBreaksAreQuotedAndReadBack) {
  std::vector<DiskIndexRow> rows = {
      row("/home/me/disks/disk01.img", "C4C9-4B1E", "", "CHANGE~4.GZ", 856370,
          "2024-03-01 12:00:58", sumA, "ChangeLog, old.gz"),
      row("/dev/fd0", "", "MY \"BEST\"", "ÜBER.TXT", 0, "1980-01-01 00:00:00", "",
          "line\nbreak and\r\nCRLF"),
  };
  std::string text = formatDiskIndex(rows);
  // Fields are quoted just where they hold a comma, a quote or a line break, and a quote inside is
  // doubled: MY "BEST" becomes "MY ""BEST""". Empty fields stay bare, and line breaks inside
  // quotes keep their bytes.
  EXPECT_EQ(text,
            "disk,serial,label,dos_name,long_name,bytes,written,sha256\n"
            "/home/me/disks/disk01.img,C4C9-4B1E,,CHANGE~4.GZ,\"ChangeLog, old.gz\",856370,"
            "2024-03-01 12:00:58," + sumA + "\n"
            "/dev/fd0,,\"MY \"\"BEST\"\"\",ÜBER.TXT,\"line\nbreak and\r\nCRLF\",0,"
            "1980-01-01 00:00:00,\n");
  EXPECT_EQ(parseDiskIndex(text), rows);
  // No rows still make a text with the header, since wholly empty text is refused; it reads back
  // as an empty list, which is not the same as no result.
  EXPECT_EQ(parseDiskIndex(formatDiskIndex({})), std::vector<DiskIndexRow>{});
}

TEST(DiskIndexCsv, ASpreadsheetsLineEndsAndAMissingLastOneAreRead) {
  // The last line ends right after a comma: its eighth field, the sum, is there but empty. The
  // other rows end in CRLF, and the carriage return must not stick to the sum before it.
  std::string saved =
      "disk,serial,label,dos_name,long_name,bytes,written,sha256\r\n"
      "/a.img,1234-5678,,A.TXT,,5,2024-01-01 10:00:00," + sumA + "\r\n"
      "/a.img,1234-5678,,B.TXT,\"b, c.txt\",6,2024-01-01 10:00:02,";
  EXPECT_EQ(parseDiskIndex(saved),
            (std::vector<DiskIndexRow>{
                row("/a.img", "1234-5678", "", "A.TXT", 5, "2024-01-01 10:00:00", sumA),
                row("/a.img", "1234-5678", "", "B.TXT", 6, "2024-01-01 10:00:02", "",
                    "b, c.txt")}));
}

TEST(DiskIndexCsv, TextsThatAreNoCatalogueDoNotParse) {
  const std::string header = "disk,serial,label,dos_name,long_name,bytes,written,sha256\n";
  const std::string good = "/a.img,,,A.TXT,,5,2024-01-01 10:00:00,\n";
  // The untouched header and row must parse first; otherwise the refusals below would prove
  // nothing.
  ASSERT_TRUE(parseDiskIndex(header + good));
  // One bad row refuses the whole text, even beside a good one, rather than being skipped. The
  // size made of nines is past 18446744073709551615, the largest in 64 bits. Outside quotes a
  // carriage return is accepted just as part of a CRLF.
  const std::pair<const char*, std::string> cases[] = {
      {"nothing at all", ""},
      {"another header", "disk,serial,label,name,long_name,bytes,written,sha256\n" + good},
      {"a header without its last field", "disk,serial,label,dos_name,long_name,bytes,written\n"},
      {"a field too few", header + "/a.img,,,A.TXT,5,2024-01-01 10:00:00,\n"},
      {"a field too many", header + "/a.img,,,A.TXT,,5,2024-01-01 10:00:00,,\n"},
      {"an empty line", header + good + "\n" + good},
      {"a quote never closed", header + "\"/a.img,,,A.TXT,,5,2024-01-01 10:00:00,\n"},
      {"a quote inside a plain field", header + "/a\".img,,,A.TXT,,5,2024-01-01 10:00:00,\n"},
      {"text after a closing quote", header + "\"/a\"x,,,A.TXT,,5,2024-01-01 10:00:00,\n"},
      {"a lone carriage return", header + "/a.img,,,A.TXT,,5,2024-01-01 10:00:00,\r" + good},
      {"a size that is no number", header + "/a.img,,,A.TXT,,5 KB,2024-01-01 10:00:00,\n"},
      {"a size past 64 bits", header + "/a.img,,,A.TXT,,99999999999999999999,x,\n"},
      {"a sum in upper case", header + "/a.img,,,A.TXT,,5,x," + std::string(64, 'A') + "\n"},
      {"a sum cut short", header + "/a.img,,,A.TXT,,5,x," + std::string(63, 'a') + "\n"},
      {"bytes that are not UTF-8", header + "/a.img,,,\xff.TXT,,5,x,\n"},
  };
  for (const auto& [what, text] : cases) EXPECT_FALSE(parseDiskIndex(text)) << what;
}

TEST(DiskIndexRows, SerialsAndStampsAsDosShowsThem) {
  EXPECT_EQ(serialText(0xC4C94B1E), "C4C9-4B1E");
  EXPECT_EQ(serialText(0x0000000A), "0000-000A");
  // 2024-03-01 is year 44, month 3, day 1; 12:00:58 is hour 12, minute 0, 29 two-second steps.
  EXPECT_EQ(stampText(static_cast<uint16_t>(44 << 9 | 3 << 5 | 1),
                      static_cast<uint16_t>(12 << 11 | 29)),
            "2024-03-01 12:00:58");
  EXPECT_EQ(stampText(0x21, 0), "1980-01-01 00:00:00");
}

// A catalogue of three disks: two images and a device; the second image is the one updated.
class ReplaceDiskRows : public ::testing::Test {
 protected:
  // The rows of disk02.img stand apart, at 1 and 3 with the device between them, which shows where
  // the rows that replace them go.
  std::vector<DiskIndexRow> rows = {
      row("/d/disk01.img", "1111-1111", "", "A.TXT", 10, "2024-01-01 10:00:00", sumA),
      row("/d/disk02.img", "2222-2222", "OLD", "B.TXT", 20, "2024-01-02 10:00:00", sumB),
      row("/dev/fd0", "3333-3333", "BOX1", "C.TXT", 30, "2024-01-03 10:00:00", sumC),
      row("/d/disk02.img", "2222-2222", "OLD", "GONE.TXT", 5, "2024-01-02 10:00:00", sumA),
  };

  // Lists disk02.img under the label NEW while its old rows say OLD: for an image, path and serial
  // number are enough to find its rows, and the rows made take the new label.
  DiskListing image(const std::string& serial, std::vector<DiskIndexRow> files) const {
    return {"/d/disk02.img", serial, "NEW", false, "", std::move(files)};
  }
};

TEST_F(ReplaceDiskRows, TheDisksRowsTakeTheFirstOnesPlaceAndOtherDisksKeepTheirs) {
  std::vector<DiskIndexRow> result = replaceDiskRows(
      rows,
      image("2222-2222", {file("B.TXT", 20, "2024-01-02 10:00:00"),
                          file("NEW.TXT", 7, "2024-01-09 08:00:00", "New, file.txt")}),
      {{"NEW.TXT", sumC}});
  // Old rows 1 and 3 go, and the two new ones stand at 1 and 2, before the device's row. GONE.TXT
  // is no longer listed and so has no row; the sum of NEW.TXT comes from the pass, as no old row
  // knows that file.
  EXPECT_EQ(result, (std::vector<DiskIndexRow>{
                        rows[0],
                        // an earlier row of the same file (name, size and time) gives its sum
                        row("/d/disk02.img", "2222-2222", "NEW", "B.TXT", 20,
                            "2024-01-02 10:00:00", sumB),
                        row("/d/disk02.img", "2222-2222", "NEW", "NEW.TXT", 7,
                            "2024-01-09 08:00:00", sumC, "New, file.txt"),
                        rows[2]}));
}

TEST_F(ReplaceDiskRows, AFileChangedSinceItsRowHasNoSumUnlessThePassWroteIt) {
  struct Case {
    const char* what;
    DiskIndexRow listed;
    std::vector<WrittenSum> sums;
    std::string sha256;
  };
  // B.TXT was 20 bytes at 10:00:00 with sumB. One byte more or the next two-second step loses that
  // sum, and a sum from the pass wins over it even when nothing else differs. 0x9A is Ü in code
  // page 437: the pass gives names in DOS bytes and the rows hold UTF-8, so the two must be
  // brought to one form to match. The literal is split because B and E would otherwise be read as
  // part of the hex escape.
  const Case cases[] = {
      {"same name, size and time", file("B.TXT", 20, "2024-01-02 10:00:00"), {}, sumB},
      {"another size", file("B.TXT", 21, "2024-01-02 10:00:00"), {}, ""},
      {"another time", file("B.TXT", 20, "2024-01-02 10:00:02"), {}, ""},
      {"written by the pass", file("B.TXT", 20, "2024-01-02 10:00:00"), {{"B.TXT", sumC}}, sumC},
      {"a name of code page 437 bytes", file("ÜBER.TXT", 4, "2024-01-02 10:00:00"),
       {{"\x9A" "BER.TXT", sumA}}, sumA},
  };
  for (const Case& c : cases) {
    std::vector<DiskIndexRow> result =
        replaceDiskRows(rows, image("2222-2222", {c.listed}), c.sums);
    ASSERT_EQ(result.size(), 3u) << c.what;
    EXPECT_EQ(result[1].sha256, c.sha256) << c.what;
  }
}

// An image made anew (another serial number) is another disk: the old rows go, with their sums.
TEST_F(ReplaceDiskRows, AnImageMadeAnewDropsTheRowsOfTheDiskThatWasThere) {
  // B.TXT has the name, size and time of the old row, so it is the serial number that keeps sumB
  // from being carried over to a file that may hold other bytes.
  std::vector<DiskIndexRow> result =
      replaceDiskRows(rows, image("9999-9999", {file("B.TXT", 20, "2024-01-02 10:00:00")}), {});
  EXPECT_EQ(result, (std::vector<DiskIndexRow>{
                        rows[0],
                        row("/d/disk02.img", "9999-9999", "NEW", "B.TXT", 20,
                            "2024-01-02 10:00:00", ""),
                        rows[2]}));
  EXPECT_EQ(replaceDiskRows(rows, image("2222-2222", {}), {}),
            (std::vector<DiskIndexRow>{rows[0], rows[2]}))
      << "an emptied disk keeps no row";
}

// The floppies of a box, in turn in one drive: each known by its serial number and label.
TEST_F(ReplaceDiskRows, FloppiesInOneDeviceKeepTheirOwnRows) {
  // True marks a device, whose path many floppies share; the text after it is the label its
  // earlier rows are sought by, here the same as the label now on the disk.
  DiskListing second{"/dev/fd0", "4444-4444", "BOX2", true, "BOX2",
                     {file("D.TXT", 40, "2024-01-04 10:00:00")}};
  // No row has this serial number, so the four old rows stay and the new one is added at the end:
  // five, with the row of BOX1 still at 2.
  std::vector<DiskIndexRow> result = replaceDiskRows(rows, second, {{"D.TXT", sumA}});
  ASSERT_EQ(result.size(), 5u);
  EXPECT_EQ(result[2], rows[2]);
  EXPECT_EQ(result[4],
            row("/dev/fd0", "4444-4444", "BOX2", "D.TXT", 40, "2024-01-04 10:00:00", sumA));

  // The first floppy again, labelled anew since its check: its rows under the old label are its
  // own, and the file keeps its sum.
  DiskListing first{"/dev/fd0", "3333-3333", "RELABELLED", true, "BOX1",
                    {file("C.TXT", 30, "2024-01-03 10:00:00")}};
  // Rows are sought by BOX1 and written with RELABELLED. No sums are passed, so sumC can come from
  // nowhere but the old row.
  result = replaceDiskRows(result, first, {});
  ASSERT_EQ(result.size(), 5u);
  EXPECT_EQ(result[2],
            row("/dev/fd0", "3333-3333", "RELABELLED", "C.TXT", 30, "2024-01-03 10:00:00", sumC));
  EXPECT_EQ(result[4].serial, "4444-4444");

  // Another floppy of the same serial number and label shares them, as DOS could not tell them
  // apart either.
  DiskListing twin{"/dev/fd0", "4444-4444", "BOX2", true, "BOX2", {}};
  // The twin lists no files, so the one row of BOX2 goes: five less one.
  EXPECT_EQ(replaceDiskRows(result, twin, {}).size(), 4u);
}

// A relative DISKCRAM_CATALOGUE is taken from the folder the program started in; the end names
// the catalogue from there when it lies inside it, else from the home as images are named.
TEST(DiskIndexPlace, TheVariableElseTheDataFolderShownFromTheHome) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::optional<std::pair<fs::path, std::string>> place;
  };
  const fs::path here = fs::current_path();
  // An absolute XDG_DATA_HOME replaces .local/share under HOME, and a relative one is passed over.
  // /home/meadow starts with the letters of /home/me without lying inside it, so it is shown in
  // full: the comparison must go by whole folder names. DISKCRAM_CATALOGUE set to nothing gives no
  // place even with HOME set, unlike leaving it unset.
  const Case cases[] = {
      {{{"HOME", "/home/me"}},
       {{"/home/me/.local/share/diskcram/catalogue.csv", "~/.local/share/diskcram/catalogue.csv"}}},
      {{{"HOME", "/home/me/"}, {"XDG_DATA_HOME", "/data"}},
       {{"/data/diskcram/catalogue.csv", "/data/diskcram/catalogue.csv"}}},
      {{{"HOME", "/home/me"}, {"XDG_DATA_HOME", "relative"}},
       {{"/home/me/.local/share/diskcram/catalogue.csv", "~/.local/share/diskcram/catalogue.csv"}}},
      {{{"HOME", "/home/me"}, {"DISKCRAM_CATALOGUE", "/home/me/disks.csv"}},
       {{"/home/me/disks.csv", "~/disks.csv"}}},
      {{{"HOME", "/home/me"}, {"DISKCRAM_CATALOGUE", "/home/meadow/disks.csv"}},
       {{"/home/meadow/disks.csv", "/home/meadow/disks.csv"}}},
      {{{"HOME", "/home/me"}, {"DISKCRAM_CATALOGUE", "box/disks.csv"}},
       {{here / "box/disks.csv", "box/disks.csv"}}},
      {{{"HOME", "/home/me"}, {"DISKCRAM_CATALOGUE", (here / "in/here.csv").string()}},
       {{here / "in/here.csv", "in/here.csv"}}},
      {{{"HOME", "/home/me"}, {"DISKCRAM_CATALOGUE", ""}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    FloppyMappingInputs inputs;
    inputs.variable = [&c](const std::string& name) -> std::optional<std::string> {
      auto found = c.variables.find(name);
      if (found == c.variables.end()) return std::nullopt;
      return found->second;
    };
    inputs.userHome = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    std::optional<DiskIndexPlace> place = diskIndexPlace(inputs);
    std::string what = c.variables.count("DISKCRAM_CATALOGUE")
                           ? "DISKCRAM_CATALOGUE=" + c.variables.at("DISKCRAM_CATALOGUE")
                           : c.variables.count("XDG_DATA_HOME") ? c.variables.at("XDG_DATA_HOME")
                                                                : "no variable";
    ASSERT_EQ(place.has_value(), c.place.has_value()) << what;
    if (!place) continue;
    EXPECT_EQ(place->file, c.place->first) << what;
    EXPECT_EQ(place->shown, c.place->second) << what;
  }
}

class DiskIndexFile : public ::testing::Test {
 protected:
  void SetUp() override { use(temp.path() / "data" / "diskcram" / "catalogue.csv"); }
  // The place is held outside the fixture, so it is taken back here; otherwise updates made by
  // later tests would go to this one's catalogue.
  void TearDown() override { useDiskIndex(std::nullopt); }

  void use(const fs::path& file) {
    catalogue = file;
    useDiskIndex(DiskIndexPlace{file, "shown/catalogue.csv"});
  }

  // The serial number is the same for all disks made here, so the path alone tells two images
  // apart.
  static DiskListing disk(const std::string& path, std::vector<DiskIndexRow> files) {
    return {path, "1234-5678", "", false, "", std::move(files)};
  }

  TempDir temp;
  fs::path catalogue;
};

TEST_F(DiskIndexFile, UpdatesMakeTheFolderAndKeepEveryDisksRows) {
  EXPECT_EQ(diskIndexReport().outcome, DiskIndexOutcome::untouched);
  updateDiskIndex(disk("/d/disk01.img", {file("A.TXT", 1, "2024-01-01 10:00:00")}),
                  {{"A.TXT", sumA}});
  updateDiskIndex(disk("/d/disk02.img", {file("B.TXT", 2, "2024-01-01 10:00:00")}), {});
  // A.TXT is listed again without a sum from this pass; its size and time are unchanged, so sumA
  // is carried over from the file the first update wrote. The disk's rows keep their place before
  // those of disk02.img.
  updateDiskIndex(disk("/d/disk01.img", {file("A.TXT", 1, "2024-01-01 10:00:00"),
                                         file("C.TXT", 3, "2024-01-01 10:00:04")}),
                  {{"C.TXT", sumC}});
  EXPECT_EQ(diskIndexReport().outcome, DiskIndexOutcome::written);
  EXPECT_EQ(diskIndexReport().shown, "shown/catalogue.csv");
  EXPECT_EQ(temp.read("data/diskcram/catalogue.csv"),
            "disk,serial,label,dos_name,long_name,bytes,written,sha256\n"
            "/d/disk01.img,1234-5678,,A.TXT,,1,2024-01-01 10:00:00," + sumA + "\n"
            "/d/disk01.img,1234-5678,,C.TXT,,3,2024-01-01 10:00:04," + sumC + "\n"
            "/d/disk02.img,1234-5678,,B.TXT,,2,2024-01-01 10:00:00,\n");
  // Beside it only its lock: the temporary files were renamed into place.
  EXPECT_EQ(folderListing(catalogue.parent_path()),
            (std::vector<std::string>{"catalogue.csv", "catalogue.csv.lock"}));
}

TEST_F(DiskIndexFile, OneThatDoesNotParseIsKeptAsideAndANewOneBegun) {
  fs::create_directories(catalogue.parent_path());
  const std::string edited = "my own notes, not a catalogue\n";
  temp.write("data/diskcram/catalogue.csv", edited);
  // The first update moves the notes to the .bad file and writes a new catalogue; the second finds
  // one that parses and has no files to add. The report still says begunAnew, so a later success
  // does not hide that the user's file was moved.
  updateDiskIndex(disk("/d/disk01.img", {file("A.TXT", 1, "2024-01-01 10:00:00")}), {});
  updateDiskIndex(disk("/d/disk02.img", {}), {});
  EXPECT_EQ(diskIndexReport().outcome, DiskIndexOutcome::begunAnew);
  EXPECT_EQ(diskIndexReport().badName, "catalogue.csv.bad");
  EXPECT_EQ(temp.read("data/diskcram/catalogue.csv.bad"), edited);
  EXPECT_EQ(parseDiskIndex(temp.read("data/diskcram/catalogue.csv")),
            (std::vector<DiskIndexRow>{
                row("/d/disk01.img", "1234-5678", "", "A.TXT", 1, "2024-01-01 10:00:00", "")}));
}

// The caller goes on whatever becomes of the catalogue: the report keeps the worst outcome of
// the run, with the reason the system gave.
TEST_F(DiskIndexFile, ACatalogueThatCannotBeWrittenIsReportedWithItsReason) {
  // A plain file stands where the catalogue's folder should be, so neither the folder nor anything
  // in it can be made; the system's text for that error is the reason checked below.
  fs::path folder = temp.write("in the way", "a file where the folder should be");
  use(folder / "catalogue.csv");
  updateDiskIndex(disk("/d/disk01.img", {}), {});
  EXPECT_EQ(diskIndexReport().outcome, DiskIndexOutcome::notWritten);
  EXPECT_EQ(diskIndexReport().reason, "Not a directory");

  fs::remove(folder);
  updateDiskIndex(disk("/d/disk01.img", {file("A.TXT", 1, "2024-01-01 10:00:00")}), {});
  EXPECT_TRUE(parseDiskIndex(temp.read("in the way/catalogue.csv"))) << "written the next time";
  EXPECT_EQ(diskIndexReport().outcome, DiskIndexOutcome::notWritten) << "the failure still told";
  EXPECT_EQ(diskIndexReport().reason, "Not a directory");
}

TEST_F(DiskIndexFile, TheTemporaryFilesOfProcessesThatNoLongerRunAreRemoved) {
  // A child that has ended and been waited for leaves a process number that no longer runs.
  // Without the wait it would remain as a zombie, which the system still counts as an existing
  // process.
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  pid_t living = fork();
  ASSERT_GE(living, 0);
  if (living == 0) {
    pause();
    _exit(0);
  }
  fs::create_directories(catalogue.parent_path());
  // Names that must survive: the catalogue itself, a temporary file of a running process, one
  // whose middle part is no number, and one that belongs to another file although its process is
  // dead.
  const std::vector<std::string> kept = {
      "catalogue.csv",
      "catalogue.csv." + std::to_string(living) + ".tmp",  // an update under way elsewhere
      "catalogue.csv.12x.tmp",
      "other.csv." + std::to_string(dead) + ".tmp",
  };
  for (const std::string& name : kept) temp.write("data/diskcram/" + name, "x");
  temp.write("data/diskcram/catalogue.csv." + std::to_string(dead) + ".tmp", "half written");
  removeStaleIndexTemporaries(catalogue);
  kill(living, SIGKILL);
  waitpid(living, nullptr, 0);
  std::vector<std::string> sorted = kept;
  // Where the living process's number falls beside 12x depends on that number, so the expected
  // order is found at run time.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(folderListing(catalogue.parent_path()), sorted);
}

}  // namespace
