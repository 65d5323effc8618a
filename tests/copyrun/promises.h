#pragma once
// What a run that was cut short must leave, judged the same way after a kill of the real program
// and after a cut of the program in-process: each file on the floppy, in the folder under its own
// path, or both, intact; every file of the floppy whole under its long name; fsck.fat finding no
// more than lost clusters and long-name parts no reader shows. With the files the tests make.
// Files are named by their paths from the folder and the floppy's root ("docs/readme.txt"); a
// folder is no file, so an empty one left anywhere breaks nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct Original {
  std::string name;  // its path, '/' between the folders
  std::string bytes;
};

// Bytes of their own for each seed, so that no two files are alike.
std::string distinctBytes(uint32_t seed, size_t size);
// STEM001.EXT and so on, of sizes around the 512-byte clusters of a 1.44 MB floppy; with
// `longEvery`, each file of that many (the middle one) has a long name of two to six parts
// instead, "stem file 007 ... .ext", so that some straddle two sectors of the root directory.
std::vector<Original> makeOriginals(const std::string& stem, const std::string& extension,
                                    size_t count, uint32_t firstSeed, size_t longEvery = 0);
// Writes the files beneath `folder`, making the folders of their paths.
void writeFiles(const std::filesystem::path& folder, const std::vector<Original>& files);
// A freshly formatted 1.44 MB image holding `files`, as bytes: made by mformat or by mkfs.fat.
std::vector<uint8_t> imageHolding(const std::vector<Original>& files, bool withMformat);

// What a run left: the floppy's files as mtools read them, the folder's files, fsck's report.
struct Seen {
  std::map<std::string, std::optional<std::string>> floppy;  // nothing: listed, not readable
  std::map<std::string, std::string> folder;
  int fsckStatus = -1;
  std::string fsckReport;
};

std::string readFile(const std::filesystem::path& path);
// Every entry beneath the folder but its folders, by its path, with its bytes.
std::map<std::string, std::string> folderFiles(const std::filesystem::path& folder);
// The files of the image's folders as mtools read them, the folder's files, fsck.fat's report.
Seen look(const std::filesystem::path& image, const std::filesystem::path& folder);

// Every way the state breaks the promise (a file lost, one only under another name, one with
// wrong contents, a floppy file no one put there, damage fsck reports); `unfinishedCopies`
// counts the empty copies on the floppy; `clean` asks fsck.fat to find nothing at all.
std::vector<std::string> brokenPromises(const Seen& seen, const std::vector<Original>& originals,
                                        int* unfinishedCopies = nullptr, bool clean = false);
// The paths in the folder that none of the originals has: temporary files of the run cut short,
// in any of its folders.
std::vector<std::string> strangers(const std::map<std::string, std::string>& folder,
                                   const std::vector<Original>& originals);
// The files of `originals` that a whole run left elsewhere than it puts them: on the floppy after
// a copy of the folder's files `inFolder` (their sources deleted), in the folder after a move of
// the floppy's files `onFloppy`.
std::vector<std::string> misplacedFiles(const Seen& seen, const std::vector<Original>& onFloppy,
                                        const std::vector<Original>& inFolder);
// The files of `originals` in the folder `before` a next start that it removed or changed.
std::vector<std::string> filesTouched(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after,
                                      const std::vector<Original>& originals);
