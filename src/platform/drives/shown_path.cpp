/*
 * Shortens a host path by its leading folder, trying the start folder before the home folder.
 */
#include "platform/drives/shown_path.h"

std::string shownPath(std::string_view path, std::string_view startFolder,
                      std::string_view homeFolder) {
  if (!startFolder.empty() && path.starts_with(startFolder)) {
    return std::string(path.substr(startFolder.size()));
  }
  // With the home "/home/me/", "/home/me/a.img" becomes "~/a.img".
  if (homeFolder.size() > 1 && path.starts_with(homeFolder)) {
    return "~/" + std::string(path.substr(homeFolder.size()));
  }
  return std::string(path);
}
