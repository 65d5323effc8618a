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

namespace {

std::optional<std::string> homeOf(const std::string& user) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int error = user.empty() ? getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)
                           : getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (error != 0 || !found || !found->pw_dir) return std::nullopt;
  return std::string(found->pw_dir);
}

std::optional<std::string> nonEmpty(const FloppyMappingInputs& inputs, const std::string& name) {
  std::optional<std::string> value = inputs.variable(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The user's home: $HOME, else the user database.
std::optional<std::string> home(const FloppyMappingInputs& inputs) {
  if (std::optional<std::string> value = nonEmpty(inputs, "HOME")) return value;
  return inputs.userHome("");
}

std::string absolute(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.string();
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
  if (std::optional<std::string> folder = home(inputs)) {
    if (std::optional<std::string> text = inputs.readFile(*folder + "/.mtoolsrc")) {
      texts.push_back(*text);
    }
  }
  if (std::optional<std::string> file = inputs.variable("MTOOLSRC")) {
    if (std::optional<std::string> text = inputs.readFile(*file)) texts.push_back(*text);
  }
  return texts;
}

}  // namespace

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
    return stat(path.c_str(), &status) == 0;
  };
  return inputs;
}

std::string expandMtoolsPath(std::string_view path, const FloppyMappingInputs& inputs) {
  std::string result;
  size_t at = 0;
  if (!path.empty() && path[0] == '~') {
    size_t slash = path.find('/');
    std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos
                                                                     : slash - 1));
    std::optional<std::string> folder = user.empty() ? home(inputs) : inputs.userHome(user);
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
    if (std::optional<std::string> value = inputs.variable(name)) result += *value;
    at = next;
  }
  return result;
}

std::array<std::optional<FloppyImage>, 4> mapFloppyDrives(const FloppyMappingInputs& inputs) {
  std::array<std::optional<FloppyImage>, 4> images;
  std::vector<MtoolsDrive> descriptions = combineMtoolsConfigs(mtoolsTexts(inputs));
  for (size_t drive = 0; drive < images.size(); ++drive) {
    char letter = static_cast<char>('A' + drive);
    if (std::optional<std::string> path = nonEmpty(inputs, std::string("DISKCRAM_") + letter)) {
      FloppyImage image;
      image.path = absolute(*path);
      image.blankWhenMissing = true;
      images[drive] = image;
      continue;
    }
    for (const MtoolsDrive& description : descriptions) {
      if (description.letter != letter) continue;
      // Partitioned devices are hard-disk media: not a floppy this program writes.
      if (description.partition != 0) continue;
      std::string file = expandMtoolsPath(description.file, inputs);
      if (file.empty() || !inputs.exists(file)) continue;
      FloppyImage image;
      image.path = absolute(file);
      image.offset = description.offset;
      image.exclusive = description.exclusive;
      image.synchronous = description.synchronous;
      image.noDelay = description.noDelay;
      images[drive] = image;
      break;
    }
    if (images[drive] || drive != 0) continue;
    std::string data;
    std::optional<std::string> xdg = nonEmpty(inputs, "XDG_DATA_HOME");
    if (xdg && xdg->front() == '/') {
      data = *xdg;
    } else if (std::optional<std::string> folder = home(inputs)) {
      data = *folder + "/.local/share";
    } else {
      continue;
    }
    FloppyImage image;
    image.path = data + "/diskcram/a.img";
    image.blankWhenMissing = true;
    image.createFolder = true;
    images[drive] = image;
  }
  return images;
}

void setUpFloppyDrives() {
  std::array<std::optional<FloppyImage>, 4> images = mapFloppyDrives(systemMappingInputs());
  for (size_t drive = 0; drive < images.size(); ++drive) {
    setDrive(static_cast<uint8_t>(drive),
             images[drive] ? std::make_unique<FatImageDrive>(*images[drive]) : nullptr);
  }
}
