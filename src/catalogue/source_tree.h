#pragma once
// The scan of a source tree: the start folder and every folder beneath it that a search of the
// tree enters, into the file table and its table of folders.

#include <cstddef>

// The longest DOS path of a folder a file may be in ("DOCS\GNOME\OLD": no drive, no leading
// '\'), as DOS takes a current directory.
constexpr size_t longestFolderPath = 63;

// Fills the table from the current directory of the current drive and the folders beneath it:
// one entry per non-empty normal file, a folder's files in the order the drive lists them, then
// its sub-folders in that order, each the same way. The first 9999 files are kept; of the rest,
// scanLeftOut counts those past the table, those whose folder's DOS path is longer than
// longestFolderPath, and the folders that could not be read.
void scanSourceTree();
