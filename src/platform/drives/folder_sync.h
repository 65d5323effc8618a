#pragma once
// Syncing a host folder, so that a file just created, renamed or deleted in it stays so.

#include <filesystem>

// False when the folder could not be opened or synced; a file system that cannot sync folders
// at all (EINVAL) is no failure.
bool syncFolder(const std::filesystem::path& folder);
// The same for a folder open already.
bool syncFolder(int folder);
