#pragma once
// The sub-folders of a host folder, counted as a search of the whole tree would enter them.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/dos_types.h"

// A folder known by its device and inode, so that another name of it is the same folder.
struct FolderIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderIdentity&) const = default;
};

// The folders directly in `folder` and the non-empty regular files beneath them (links to
// regular files counted as those files; dot files, 0-byte files and files of 2 GiB or more
// not). Entered are only folders that are no dot folder, no link, on the file system of
// `folder`, and none of `leftOut`; the same holds for their sub-folders.
FolderCensus censusOfSubfolders(const std::filesystem::path& folder,
                                const std::vector<FolderIdentity>& leftOut);

// The identity of an existing folder, links followed; nothing when there is none.
std::optional<FolderIdentity> folderIdentity(const std::filesystem::path& folder);
