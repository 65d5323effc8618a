#pragma once
// The hidden files a move writes into the host folder before they take their own names:
// ".diskcram-<pid>-<n>.tmp". No search shows them and no DOS name stands for them; the process
// id tells whose they are, so that a later start removes those of processes that no longer run.
// The hidden files beside floppy images go by the same rule (image_claims.h).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

// The process runs, under this user or another.
bool processRuns(pid_t process);

std::string temporaryName(pid_t owner, unsigned number);
// The process that made the temporary file `hostName`, or nothing when it is no such file.
std::optional<pid_t> temporaryOwner(std::string_view hostName);
// Goes through the names in `folder` and removes those `isLeftover` picks (regular files only),
// syncing the folder when any went.
void removeLeftovers(const std::filesystem::path& folder,
                     const std::function<bool(std::string_view)>& isLeftover);
// Removes, of the temporary files `names` that a listing of the open folder `folder` found, those
// whose process no longer runs (or is this one: a folder is swept at its first listing, before
// this process makes any there). Regular files only; never another running instance's.
void removeStaleTemporaries(int folder, const std::vector<std::string>& names);
