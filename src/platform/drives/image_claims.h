#pragma once
// The hidden files the program keeps beside the floppy images of a drive, named for the image
// and the process that made them: a blank image is written in full as
// ".disk02.img.<pid>-<n>.tmp" before it takes its name, and a blank disk that a run has planned
// is claimed by ".disk02.img.<pid>.claim" (holding the process id) from its disk check until
// the run ends, so that another instance of the program plans nothing onto it. The disk check
// removes those of processes that no longer run, as a killed run leaves them.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

std::string blankTemporaryPath(const std::string& imagePath, pid_t owner, unsigned number);
std::string claimPath(const std::string& imagePath, pid_t owner);

// The images of `folder` (file names) that another running process has claimed, once the
// temporaries and claims there of processes that no longer run are removed. Only files beside
// images that `isImage` accepts are looked at. A claim of this process other than `ownClaim`
// (a path) counts as another's: another drive of the program holds it.
std::set<std::string> tidyImageFolder(const std::filesystem::path& folder,
                                      const std::function<bool(std::string_view)>& isImage,
                                      const std::string& ownClaim);

enum class ClaimResult {
  made,     // the claim is this process's: `claim` names its file
  another,  // another running process has claimed the disk
  present,  // the image is no longer missing: made by someone meanwhile
  failed,   // no claim could be written (a folder that cannot be written): nothing was claimed
};

// Claims the blank disk still to be made at `imagePath`: under an exclusive lock on its folder,
// so that two instances checking at once cannot both take it, no other running process has
// claimed it and the image is still missing; then the claim is made with O_EXCL. The folder is
// created first when `createFolder` is set.
ClaimResult claimBlankImage(const std::string& imagePath, bool createFolder, std::string& claim);
// Removes a claim this process made; nothing for an empty path.
void releaseClaim(const std::string& claim);
