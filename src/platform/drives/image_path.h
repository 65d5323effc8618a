#pragma once
// Where a floppy image file is: the folder it is in, and whether any file is there yet.

#include <filesystem>
#include <string>

// The folder an image is in ("." for a bare name).
std::filesystem::path imageFolder(const std::string& imagePath);
// No file at all at `path` (a dangling link is a file that is there).
bool imageMissing(const std::string& path);
