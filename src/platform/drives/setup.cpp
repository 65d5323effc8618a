#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/drives/disk_index.h"
#include "platform/drives/drive.h"
#include "platform/drives/floppy_mapping.h"
#include "platform/drives/host_drive.h"

namespace {

// $XDG_CONFIG_HOME/diskcram, or ~/.config/diskcram: the root of C:, where the configuration
// file lives. A relative XDG_CONFIG_HOME is not one (as for XDG_DATA_HOME and the A: image).
std::filesystem::path configurationRoot() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::filesystem::path(config) / "diskcram";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".config" / "diskcram";
}

}  // namespace

void setUpDrives() {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  if (error) current = ".";
  std::vector<std::string> imageFolders = setUpFloppyDrives();
  setUpDiskIndex();
  setDrive(2, makeHostDrive(current, configurationRoot(), std::move(imageFolders)));
}
