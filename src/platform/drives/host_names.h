#pragma once
// DOS names of host files: a host name that is a valid 8.3 name once upper-cased is shown
// upper-cased; any other gets a short alias such as LONGFI~1.TXT. And the check of the one DOS
// name that a drive operation is given.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ascii.h"

// One entry of a host folder and the DOS name it is shown and opened under.
struct HostName {
  std::string host;  // the name in the host folder, bytes as the folder holds them
  std::string dos;   // NAME.EXT in upper case, no dot without an extension
};

// The name upper-cased when that is a valid 8.3 DOS name (1 to 8 characters, a dot and 1 to 3
// more, only characters DOS allows), in code page 437: a non-ASCII letter as the byte of its
// upper case where code page 437 holds that; nothing otherwise.
std::optional<std::string> shortNameOf(std::string_view hostName);

// The DOS names of all entries of one folder, in byte order of the host names. Valid 8.3 names
// keep their upper-cased form; of names that differ only in case, the first in byte order keeps
// it (the one already in upper case, where there is one). Every other entry gets up to 6
// characters of its name, "~N" and the first 3 characters of its last extension, one character
// for each character of the name (spaces and dots dropped; a letter code page 437 holds in
// upper case as that byte; '_' for any other character DOS forbids); N counts from 1 in byte
// order of the host names and skips every DOS name already given, so an alias never equals a
// real name and stays the same while the folder holds the same names.
std::vector<HostName> dosNamesOf(std::vector<std::string> hostNames);

// The aliases given so far in one folder. With it a file keeps its alias for as long as the
// program runs, and an alias once given never goes to another file: a name the system holds
// (in its file table, in a plan) never comes to stand for a different file when files of the
// folder are deleted or added. Only a real 8.3 name that appears later takes its name back.
struct AliasBook {
  std::unordered_map<std::string, std::string> aliasOf;  // host name -> alias
  std::unordered_set<std::string> given;
};
std::vector<HostName> dosNamesOf(std::vector<std::string> hostNames, AliasBook& book);

// The name a drive operation is given, as the folders on the way and a name in the last.
struct NameRequest {
  bool inRoot = false;               // a leading '\': from the drive's root folder, else from
                                     // its current folder
  std::vector<std::string> folders;  // the folders on the way down, each name as given
  std::string name;  // the last part, without a trailing dot ("NAME." is NAME); empty for a
                     // folder path
};

// Nothing when the name is not a path of plain DOS names ("DOCS\GNOME\NAME.EXT", "\NAME.EXT"):
// a part empty, "." or "..", or holding '/', control bytes, or wildcards (allowed in the last
// part only with allowWildcards). A folder path ("", or folders each followed by '\') has an
// empty last part, allowed only with allowFolder.
std::optional<NameRequest> parseName(std::string_view name, bool allowWildcards,
                                     bool allowFolder = false);
