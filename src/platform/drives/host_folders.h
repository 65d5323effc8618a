#pragma once
// The sub-folders of a host folder that a search of the whole tree enters, by one rule, and
// their census.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"

// A folder known by its device and inode, so that another name of it is the same folder.
struct FolderIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderIdentity&) const = default;
};

// Which entries of the folders of a tree a search of the tree enters: folders only, no link to
// one, no dot folder, none on another file system than the tree's start, and none of `leftOut`
// (the folders of a drive's images).
struct TreeRule {
  dev_t device = 0;  // the file system of the tree's start
  std::vector<FolderIdentity> leftOut;
  // The entry `name` of a folder of the tree, its status taken without following a link.
  bool enters(std::string_view name, const struct stat& status) const;
};

// The folders directly in `folder` and the non-empty regular files beneath them (links to
// regular files counted as those files; dot files, 0-byte files and files of 2 GiB or more
// not), every folder entered by the rule for the tree that starts at `folder`.
FolderCensus censusOfSubfolders(const std::filesystem::path& folder,
                                const std::vector<FolderIdentity>& leftOut);

// The identity of an existing folder, links followed; nothing when there is none.
std::optional<FolderIdentity> folderIdentity(const std::filesystem::path& folder);
