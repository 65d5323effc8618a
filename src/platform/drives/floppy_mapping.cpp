/*
 * Works out which host image or numbered series stands behind each of the four floppy drives, puts
 * the drives into the drive table and later collects what they wrote. Variables, files and users
 * are looked up through FloppyMappingInputs, so mapFloppyDrives follows whatever the caller
 * supplies, while the start folder comes from the process itself. setUpFloppyDrives passes the
 * real environment. floppiesWritten reads the drive table back, so it depends on setUpFloppyDrives
 * having filled it.
 */
#include "platform/drives/floppy_mapping.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/drives/drive.h"
#include "platform/drives/mtools_config.h"
#include "platform/fat/format.h"

namespace {

std::optional<std::string> homeOf(const std::string& user) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit, so 16384 bytes stand in; the cast must not
  // see that -1.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int error = user.empty() ? getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)
                           : getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
  // An unknown user is no error to these calls: they return 0 and leave found null, so both are
  // checked. The copy below is needed because pw_dir points into the local buffer.
  if (error != 0 || !found || !found->pw_dir) return std::nullopt;
  return std::string(found->pw_dir);
}

// A variable set to an empty text counts as unset here, so callers may use front() on a value they
// get.
std::optional<std::string> nonEmpty(const FloppyMappingInputs& inputs, const std::string& name) {
  std::optional<std::string> value = inputs.variable(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The image or series a DISKCRAM_x variable names; a relative one from the start folder.
FloppyImage namedImage(const std::string& path) {
  FloppyImage image;
  image.series = parseImagePattern(path);
  image.blankWhenMissing = true;
  // A bad pattern still gives an image: the drive counts as mapped, no later source replaces it,
  // and FatImageDrive::chooseImage turns it down.
  if (!image.series.valid) return image;
  if (image.series.before.empty() || image.series.before.front() != '/') {
    image.relativeTo = startFolder();
    image.series.before.insert(0, image.relativeTo);
  }
  if (!image.series.numbered) image.path = image.series.before;
  return image;
}

std::string formatVariable(char letter) {
  return letter == 0 ? "DISKCRAM_FORMAT" : std::string("DISKCRAM_") + letter + "_FORMAT";
}

// The value of a format variable as a standard size; nothing when unset, 0 when not one.
std::optional<uint32_t> formatValue(const FloppyMappingInputs& inputs, char letter) {
  std::optional<std::string> value = nonEmpty(inputs, formatVariable(letter));
  if (!value) return std::nullopt;
  for (const FloppyFormat& format : standardFloppyFormats()) {
    // The text must match exactly: "720" gives 720, while "0720" or "720K" match no size and give
    // 0.
    if (*value == std::to_string(format.kilobytes)) return format.kilobytes;
  }
  return 0;
}

// The format of the drive's blank disks: its own variable, else DISKCRAM_FORMAT, else 1.44 MB.
uint32_t blankKilobytes(const FloppyMappingInputs& inputs, char letter) {
  // The null character selects DISKCRAM_FORMAT. A value of 0 is passed over like an unset one:
  // with DISKCRAM_A_FORMAT=999 and DISKCRAM_FORMAT=720, drive A gets 720.
  for (char variable : {letter, '\0'}) {
    std::optional<uint32_t> value = formatValue(inputs, variable);
    if (value && *value != 0) return *value;
  }
  return 1440;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The mtools configuration files in mtools' reading order, as texts.
std::vector<std::string> mtoolsTexts(const FloppyMappingInputs& inputs) {
  std::vector<std::string> texts;
  for (const std::string& file : inputs.systemConfigs) {
    if (std::optional<std::string> text = inputs.readFile(file)) {
      texts.push_back(*text);
      break;
    }
  }
  if (std::optional<std::string> folder = homeFolder(inputs)) {
    if (std::optional<std::string> text = inputs.readFile(*folder + "/.mtoolsrc")) {
      texts.push_back(*text);
    }
  }
  if (std::optional<std::string> file = inputs.variable("MTOOLSRC")) {
    if (std::optional<std::string> text = inputs.readFile(*file)) texts.push_back(*text);
  }
  return texts;
}

// $XDG_DATA_HOME/diskcram/disk%02d.img, created with its folder.
std::optional<FloppyImage> defaultSeries(const FloppyMappingInputs& inputs) {
  std::optional<std::string> data = dataFolder(inputs);
  if (!data) return std::nullopt;
  FloppyImage image;
  image.series.numbered = true;
  image.series.before = *data + "/disk";
  image.series.after = ".img";
  image.series.width = 2;
  image.blankWhenMissing = true;
  image.createFolder = true;
  return image;
}

}  // namespace

std::optional<std::string> homeFolder(const FloppyMappingInputs& inputs) {
  if (std::optional<std::string> value = nonEmpty(inputs, "HOME")) return value;
  // The empty user name makes homeOf look up the account of the process's real user id.
  return inputs.userHome("");
}

std::string startFolder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).string();
  if (error) return {};
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string shownHome(const FloppyMappingInputs& inputs) {
  std::optional<std::string> home = homeFolder(inputs);
  if (!home || home->empty()) return "";
  return *home + (home->back() == '/' ? "" : "/");
}

std::optional<std::string> dataFolder(const FloppyMappingInputs& inputs) {
  std::optional<std::string> xdg = nonEmpty(inputs, "XDG_DATA_HOME");
  if (xdg && xdg->front() == '/') return *xdg + "/diskcram";
  std::optional<std::string> home = homeFolder(inputs);
  if (!home) return std::nullopt;
  return *home + "/.local/share/diskcram";
}

FloppyMappingInputs systemMappingInputs() {
  FloppyMappingInputs inputs;
  inputs.variable = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  inputs.userHome = homeOf;
  inputs.readFile = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return text;
  };
  inputs.exists = [](const std::string& path) {
    struct stat status {};
    // stat follows links and takes any kind of file, so a device node counts as existing too.
    return stat(path.c_str(), &status) == 0;
  };
  return inputs;
}

// Expands in one pass from left to right: values put in are not scanned again, so a $ or ~ inside
// one stays as it is. With DISK=a, "${DISK}/b.img" has its closing brace at 6, takes the 4
// characters from 2 as the name, goes on at 7 and gives "a/b.img".
std::string expandMtoolsPath(std::string_view path, const FloppyMappingInputs& inputs) {
  std::string result;
  size_t at = 0;
  if (!path.empty() && path[0] == '~') {
    size_t slash = path.find('/');
    std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos
                                                                     : slash - 1));
    std::optional<std::string> folder = user.empty() ? homeFolder(inputs) : inputs.userHome(user);
    // For "~ann/x" the user is "ann" and copying goes on at the slash, index 4; without a known
    // home, at stays 0 and the ~ is copied as written.
    if (folder) {
      result = *folder;
      at = slash == std::string_view::npos ? path.size() : slash;
    }
  }
  while (at < path.size()) {
    char c = path[at];
    if (c != '$') {
      result += c;
      ++at;
      continue;
    }
    std::string name;
    size_t next = at + 1;
    if (next < path.size() && path[next] == '{') {
      size_t close = path.find('}', next);
      // An unclosed brace ends the expansion: the rest, $ included, is copied unchanged.
      if (close == std::string_view::npos) {
        result += path.substr(at);
        break;
      }
      name = std::string(path.substr(next + 1, close - next - 1));
      next = close + 1;
    } else {
      while (next < path.size() && isNameChar(path[next])) name += path[next++];
    }
    if (name.empty()) {
      result += c;  // a lone '$' stands for itself
      ++at;
      continue;
    }
    // An unset variable adds nothing, yet its name is skipped.
    if (std::optional<std::string> value = inputs.variable(name)) result += *value;
    at = next;
  }
  return result;
}

std::array<std::optional<FloppyImage>, 4> mapFloppyDrives(const FloppyMappingInputs& inputs) {
  std::array<std::optional<FloppyImage>, 4> images;
  std::vector<MtoolsDrive> descriptions = combineMtoolsConfigs(mtoolsTexts(inputs));
  for (size_t drive = 0; drive < images.size(); ++drive) {
    char letter = driveLetter(static_cast<uint8_t>(drive))[0];
    if (std::optional<std::string> path = nonEmpty(inputs, std::string("DISKCRAM_") + letter)) {
      images[drive] = namedImage(*path);
    }
    for (const MtoolsDrive& description : descriptions) {
      if (images[drive]) break;
      if (description.letter != letter) continue;
      // Partitioned devices are hard-disk media: not a floppy this program writes.
      if (description.partition != 0) continue;
      std::string file = expandMtoolsPath(description.file, inputs);
      // A description whose file is missing does not end the search; a later one for the same
      // letter may still match.
      if (file.empty() || !inputs.exists(file)) continue;
      // Taken literally, as mtools takes it: a % is no number.
      FloppyImage image;
      image.path = file.front() == '/' ? file : startFolder() + file;
      image.offset = description.offset;
      image.exclusive = description.exclusive;
      image.synchronous = description.synchronous;
      image.noDelay = description.noDelay;
      images[drive] = image;
      break;
    }
    // defaultSeries gives nothing when neither a data folder nor a home is known, and then A:
    // stays empty too.
    if (!images[drive] && drive == 0) images[drive] = defaultSeries(inputs);
    if (images[drive]) {
      images[drive]->blankKilobytes = blankKilobytes(inputs, letter);
    }
  }
  // DISKCRAM_LFN=0: floppies for DOS machines that know short names only.
  bool longNames = inputs.variable("DISKCRAM_LFN").value_or("") != "0";
  std::string home = shownHome(inputs);
  // Done after the choice, so that images from all three sources get these settings.
  for (std::optional<FloppyImage>& image : images) {
    if (!image) continue;
    image->longNames = longNames;
    image->relativeTo = startFolder();
    image->homeFolder = home;
  }
  return images;
}

std::optional<std::string> floppyFormatProblem(const FloppyMappingInputs& inputs) {
  for (char letter : {'\0', 'A', 'B', 'C', 'D'}) {
    // An unset variable gives an empty optional, which does not equal 0; a match thus means the
    // variable has a value to show.
    if (formatValue(inputs, letter) == 0u) {
      return formatVariable(letter) + "=" + *inputs.variable(formatVariable(letter)) +
             " is not the size of a floppy.\n"
             "The sizes in KB: 160, 180, 320, 360, 720, 1200, 1440 and 2880.";
    }
  }
  return std::nullopt;
}

std::optional<std::string> floppyFormatProblem() {
  return floppyFormatProblem(systemMappingInputs());
}

std::vector<std::string> setUpFloppyDrives() {
  std::array<std::optional<FloppyImage>, 4> images = mapFloppyDrives(systemMappingInputs());
  std::vector<std::string> folders;
  for (size_t drive = 0; drive < images.size(); ++drive) {
    // A drive with an invalid pattern is still put in the table but has no folder to report.
    if (images[drive] && images[drive]->series.valid) {
      const ImagePattern& series = images[drive]->series;
      std::string path = series.numbered ? seriesImagePath(series, 1) : images[drive]->path;
      std::filesystem::path folder = std::filesystem::path(path).parent_path();
      folders.push_back(folder.empty() ? "." : folder.string());
    }
    setDrive(static_cast<uint8_t>(drive),
             images[drive] ? std::make_unique<FatImageDrive>(*images[drive]) : nullptr);
  }
  return folders;
}

std::vector<WrittenFloppy> floppiesWritten() {
  std::vector<WrittenFloppy> written;
  for (uint8_t drive = 0; drive < 4; ++drive) {
    // The cast gives null for an empty slot and for a drive of another kind; both are skipped.
    auto* floppy = dynamic_cast<FatImageDrive*>(driveAt(drive));
    if (!floppy) continue;
    // imagesWritten lets go of the drive's current image first, then opens the written ones anew,
    // so this belongs at the end of the run.
    for (ImageHeld& held : floppy->imagesWritten()) {
      written.push_back({drive, std::move(held)});
    }
  }
  return written;
}
