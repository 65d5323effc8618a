#pragma once
// The host folder seen as drive C:. Names without a leading '\' are in the folder the program was
// started in; names with one are in the root folder, where the configuration file lives.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/drives/drive.h"

// The root folder is created, with its parents, when a file is first created in it. The folders
// of `imageFolders` (the floppies' images) are left out of the sub-folders' census.
std::unique_ptr<Drive> makeHostDrive(std::filesystem::path currentDirectory,
                                     std::filesystem::path rootDirectory,
                                     std::vector<std::string> imageFolders = {});
