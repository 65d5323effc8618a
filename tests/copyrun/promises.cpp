#include "copyrun/promises.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "support/fat_tools.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

// Bytes of their own for each seed, so that no two files are alike.
std::string distinctBytes(uint32_t seed, size_t size) {
  std::mt19937 random(seed * 2654435761u + 1);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

namespace {

// Sizes around the 512-byte clusters of a 1.44 MB floppy: below, at and just past one, two,
// three and four clusters.
size_t sizeNear(size_t n) {
  static const size_t sizes[] = {1,    37,   300,  511,  512,  513,  900,  1023,
                                 1024, 1025, 1400, 1535, 1536, 1537, 2047, 2049};
  return sizes[n % std::size(sizes)] + (n / std::size(sizes)) * 3;
}

}  // namespace

// STEM001.EXT and so on; with `longEvery`, each file of that many (the middle one) has a long
// name of two to six parts instead, "stem file 007 ... .ext", so that some straddle two sectors
// of the root directory.
std::vector<Original> makeOriginals(const std::string& stem, const std::string& extension,
                                    size_t count, uint32_t firstSeed, size_t longEvery) {
  std::vector<Original> files;
  for (size_t n = 0; n < count; ++n) {
    std::string number = std::to_string(n + 1);
    number = std::string(3 - std::min<size_t>(3, number.size()), '0') + number;
    std::string name = stem + number + "." + extension;
    if (longEvery != 0 && n % longEvery == longEvery / 2) {
      std::string lower = stem + " file " + number + " with a long name";
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      name = lower + std::string(n % 5 * 13, 'x') + "." + extension;
    }
    files.push_back({name, distinctBytes(firstSeed + static_cast<uint32_t>(n), sizeNear(n))});
  }
  return files;
}

void writeFiles(const fs::path& folder, const std::vector<Original>& files) {
  for (const Original& file : files) {
    fs::create_directories((folder / file.name).parent_path());
    std::ofstream out(folder / file.name, std::ios::binary | std::ios::trunc);
    out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.name);
  }
}

// A freshly formatted 1.44 MB image holding `files`, as bytes.
std::vector<uint8_t> imageHolding(const std::vector<Original>& files, bool withMformat) {
  TempDir staging;
  fs::path image = staging.path() / "floppy.img";
  ToolRun made = withMformat
                     ? runFatTool({"mformat", "-C", "-f", "1440", "-i", image.string(), "::"})
                     : runFatTool({"mkfs.fat", "-C", image.string(), "1440"});
  if (made.status != 0) throw std::runtime_error("formatting failed: " + made.output);
  fs::path staged = staging.path() / "files";
  writeFiles(staged, files);
  // The folders first, each before its sub-folders; then one mcopy for each folder's files.
  std::map<std::string, std::vector<std::string>> folders;  // "" for the root
  for (const Original& file : files) {
    std::string folder = fs::path(file.name).parent_path().generic_string();
    folders[folder].push_back((staged / file.name).string());
    for (fs::path above = folder; !above.empty(); above = above.parent_path()) {
      folders.try_emplace(above.generic_string());
    }
  }
  for (const auto& [folder, paths] : folders) {
    if (!folder.empty()) {
      ToolRun folderMade = runFatTool({"mmd", "-i", image.string(), "::" + folder});
      if (folderMade.status != 0) throw std::runtime_error("mmd failed: " + folderMade.output);
    }
    if (paths.empty()) continue;
    std::vector<std::string> copy = {"mcopy", "-i", image.string()};
    copy.insert(copy.end(), paths.begin(), paths.end());
    copy.push_back("::" + folder + (folder.empty() ? "" : "/"));
    ToolRun copied = runFatTool(copy);
    if (copied.status != 0) throw std::runtime_error("mcopy failed: " + copied.output);
  }
  return readImage(image);
}


std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> folderFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.symlink_status().type() == fs::file_type::directory) continue;  // walked into
    files[entry.path().lexically_relative(folder).generic_string()] =
        entry.is_regular_file() ? readFile(entry.path()) : std::string("<not a regular file>");
  }
  return files;
}

Seen look(const fs::path& image, const fs::path& folder) {
  Seen seen;
  seen.folder = folderFiles(folder);
  if (!fs::exists(image)) {  // a blank disk not made yet: nothing on it, nothing to judge
    seen.fsckStatus = 0;
    return seen;
  }
  // Every file of every folder, by its path; a folder ("::/docs/") is no file.
  ToolRun listing = runFatTool({"mdir", "-/", "-b", "-i", image.string(), "::"});
  std::istringstream lines(listing.output);
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("::/", 0) == 0 && !line.ends_with('/')) names.push_back(line.substr(3));
  }
  // All files with one mcopy; when it fails (it stops at the first file it cannot read), each
  // file with an mcopy of its own, so that a file mtools cannot read counts as unreadable.
  TempDir out;
  bool allRead =
      !names.empty() &&
      runFatTool({"mcopy", "-s", "-n", "-i", image.string(), "::*", out.path().string() + "/"})
              .status == 0;
  for (const std::string& name : names) {
    fs::path copy = out.path() / name;
    if (!allRead) fs::create_directories(copy.parent_path());
    bool read = allRead ||
                runFatTool({"mcopy", "-n", "-i", image.string(), "::" + name, copy.string()})
                        .status == 0;
    seen.floppy[name] = read && fs::is_regular_file(copy) ? std::optional(readFile(copy))
                                                          : std::nullopt;
  }
  ToolRun fsck = runFatTool({"fsck.fat", "-n", image.string()});
  seen.fsckStatus = fsck.status;
  seen.fsckReport = fsck.output;
  return seen;
}

namespace {

// The lines of fsck.fat's report that say something is wrong beyond clusters nothing points to:
// clusters lost, the two FATs differing while one update of a chain has reached only the first,
// or long-name parts without their short entry, is what a killed write may leave; a cross-link,
// a chain of the wrong length, a damaged entry or a long-name fragment out of its sequence is
// not.
std::vector<std::string> fsckFaults(const std::string& report) {
  static const char* const harmless[] = {
      "fsck.fat ",                                      // the version line
      "Checking we can access the last sector",         // -v only, but harmless
      "Leaving filesystem unchanged.",
      "FATs differ but appear to be intact", "Using first FAT",
      "Reclaimed ", "unused cluster",
      "Free cluster summary",
      "Perform changes",
      // Long-name parts whose short entry is not there (yet or any more): no reader shows them.
      "Orphaned long file name part", "  Auto-deleting.",
  };
  std::vector<std::string> faults;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line.find(": ") != std::string::npos && line.find(" files, ") != std::string::npos &&
        line.find(" clusters") != std::string::npos) {
      continue;  // "img: 3 files, 10/2847 clusters"
    }
    bool known = false;
    for (const char* text : harmless) known = known || line.find(text) != std::string::npos;
    if (!known) faults.push_back(line);
  }
  return faults;
}

}  // namespace

// Every way the state breaks the promise: a file lost, one only under another name (a floppy
// file without its long name too), one with wrong contents (an empty copy of a file that is not
// empty, as well: a disk's entries are written only once its copies are whole), a floppy file no
// one put there, damage fsck reports. `unfinishedCopies` counts the empty copies.
std::vector<std::string> brokenPromises(const Seen& seen, const std::vector<Original>& originals,
                                        int* unfinishedCopies, bool clean) {
  std::vector<std::string> broken;
  std::set<std::string> known;
  int unfinished = 0;
  for (const Original& file : originals) {
    known.insert(file.name);
    auto onFloppy = seen.floppy.find(file.name);
    auto inFolder = seen.folder.find(file.name);
    bool floppyIntact = onFloppy != seen.floppy.end() && onFloppy->second == file.bytes;
    bool folderIntact = inFolder != seen.folder.end() && inFolder->second == file.bytes;
    if (inFolder != seen.folder.end() && !folderIntact) {
      broken.push_back(file.name + " in the folder has " + std::to_string(inFolder->second.size()) +
                       " bytes that are not its " + std::to_string(file.bytes.size()));
    }
    if (onFloppy != seen.floppy.end() && !floppyIntact) {
      const std::optional<std::string>& bytes = onFloppy->second;
      if (bytes && bytes->empty()) {
        ++unfinished;
        broken.push_back(file.name + " on the floppy is empty: an unfinished copy");
      } else if (!bytes) {
        broken.push_back(file.name + " on the floppy cannot be read");
      } else {
        broken.push_back(file.name + " on the floppy has " + std::to_string(bytes->size()) +
                         " bytes that are not its " + std::to_string(file.bytes.size()));
      }
    }
    if (!floppyIntact && !folderIntact) {
      std::string elsewhere;
      for (const auto& [name, bytes] : seen.folder) {
        if (bytes == file.bytes && name != file.name) elsewhere += " folder:" + name;
      }
      for (const auto& [name, bytes] : seen.floppy) {
        if (bytes == file.bytes && name != file.name) elsewhere += " floppy:" + name;
      }
      broken.push_back(file.name + " is lost" +
                       (elsewhere.empty() ? std::string(": no intact copy anywhere")
                                          : ": intact only as" + elsewhere));
    }
  }
  if (unfinishedCopies) *unfinishedCopies = unfinished;
  for (const auto& [name, bytes] : seen.floppy) {
    if (!known.count(name)) {
      broken.push_back("the floppy holds " + name + ", which no one put there");
    }
  }
  for (const std::string& fault : fsckFaults(seen.fsckReport)) {
    broken.push_back("fsck.fat: " + fault);
  }
  if (clean && seen.fsckStatus != 0) {
    broken.push_back("fsck.fat -n exited " + std::to_string(seen.fsckStatus) + ":\n" +
                     seen.fsckReport);
  }
  return broken;
}


// The paths in the folder that none of the originals has: temporary files of the killed process.
std::vector<std::string> strangers(const std::map<std::string, std::string>& folder,
                                   const std::vector<Original>& originals) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : folder) {
    bool original = std::any_of(originals.begin(), originals.end(),
                                [&](const Original& file) { return file.name == name; });
    if (!original) names.push_back(name);
  }
  return names;
}

std::vector<std::string> misplacedFiles(const Seen& seen, const std::vector<Original>& onFloppy,
                                        const std::vector<Original>& inFolder) {
  std::vector<std::string> misplaced;
  for (const Original& file : onFloppy) {
    if (seen.floppy.count(file.name)) misplaced.push_back(file.name + " not moved");
  }
  for (const Original& file : inFolder) {
    if (!onFloppy.empty()) continue;  // a move keeps the folder's own files where they are
    if (!seen.floppy.count(file.name)) misplaced.push_back(file.name + " not copied");
    if (seen.folder.count(file.name)) {
      misplaced.push_back(file.name + " not deleted after its copy");
    }
  }
  return misplaced;
}

std::vector<std::string> filesTouched(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after,
                                      const std::vector<Original>& originals) {
  std::vector<std::string> touched;
  for (const Original& file : originals) {
    auto was = before.find(file.name);
    auto now = after.find(file.name);
    if (was != before.end() && (now == after.end() || now->second != was->second)) {
      touched.push_back("the next start removed or changed " + file.name);
    }
  }
  return touched;
}
