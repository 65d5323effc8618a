#pragma once
// The independent readers of the images the FAT code writes: mtools and dosfstools, run
// directly (no shell) with a configuration of their own, and a few images made with them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct ToolRun {
  int status = -1;     // exit status; -1 when the tool could not be run
  std::string output;  // standard output and standard error together
};

// Runs a program with arguments; mtools get MTOOLSRC pointing at a configuration of no drives,
// so only the image named on the command line ("-i image") is seen, and short names read in
// code page 437. Long names and the output are UTF-8.
ToolRun runFatTool(const std::vector<std::string>& arguments);
bool haveFatTools();

// Skips the test when mtools or dosfstools are missing.
#define REQUIRE_FAT_TOOLS()                                                              \
  do {                                                                                    \
    if (!haveFatTools()) GTEST_SKIP() << "mtools and dosfstools (mformat, mkfs.fat) are " \
                                         "not installed";                                 \
  } while (0)

// fsck.fat -n: true when it finds nothing to repair; its report goes to the failure message.
::testing::AssertionResult fsckClean(const std::filesystem::path& image);
// mtype of one file ("::NAME.EXT").
std::string mtype(const std::filesystem::path& image, const std::string& name);
// The bare listing of mdir -b: one "::/NAME.EXT" per line.
std::string mdirBare(const std::filesystem::path& image);
// A file as mdir -a lists it (hidden files too): its short name as NAME.EXT (case bits
// applied), its size, the date and minute of its last write ("2024-03-01", "12:00"), and the
// long name beside it ("" when mdir shows none).
struct MdirEntry {
  std::string shortName;
  uint64_t bytes = 0;
  std::string date;
  std::string time;
  std::string longName;
};
std::vector<MdirEntry> mdirEntries(const std::filesystem::path& image);
// The volume serial number as mdir shows it ("1234-ABCD"), "" when it shows none.
std::string mdirSerial(const std::filesystem::path& image);
// The attribute letters mattrib shows for a file, e.g. "A  R" trimmed to the letters: "AR".
std::string mattribLetters(const std::filesystem::path& image, const std::string& name);

std::vector<uint8_t> readImage(const std::filesystem::path& image);
void writeImage(const std::filesystem::path& image, const std::vector<uint8_t>& bytes);

// What DOSBox's DIR /W lists of the floppy image in its drive A:, run headless; nothing where
// DOSBox is not installed (it is a further reader, not one the set-up installs).
std::optional<std::string> dosboxListing(const std::filesystem::path& image);
