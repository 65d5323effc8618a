/*
 * Takes the folder from an image path and tells a missing file from one that is there.
 */
#include "platform/drives/image_path.h"

#include <sys/stat.h>

#include <cerrno>

std::filesystem::path imageFolder(const std::string& imagePath) {
  std::filesystem::path image(imagePath);
  return image.has_parent_path() ? image.parent_path() : std::filesystem::path(".");
}

bool imageMissing(const std::string& path) {
  struct stat status {};
  // Other failures, such as a folder that may not be searched, do not count as missing.
  return lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}
