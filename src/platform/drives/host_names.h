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

// The name a drive operation is given, as a folder and a host name.
struct NameRequest {
  bool inRoot = false;  // a leading '\': the drive's root folder, else its current folder
  std::string name;     // without the root marker and without a trailing dot ("NAME." is NAME)
};

// Nothing when the name is not one plain DOS name: empty, "." or "..", or holding '/', '\'
// (past the root marker), control bytes, or wildcards where they are not allowed.
std::optional<NameRequest> parseName(std::string_view name, bool allowWildcards);
