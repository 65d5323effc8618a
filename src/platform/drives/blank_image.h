#pragma once
// A blank floppy image file: a freshly formatted floppy of a standard format (fat/format.h),
// put in place whole or not at all.

#include <cstdint>
#include <string>

// A blank image at `path` could be made: its folder exists, or may be created.
bool blankImageFolderReady(const std::string& path, bool createFolder);

// Writes a freshly formatted floppy image of a standard format at `path`, never over an existing
// file, with the permissions the user's umask leaves of 0666. Returns it open for reading and
// writing and locked exclusively (flock) since before it took its name, so that no other program
// can take it between its making and its first write; -1 when it could not be made (its folder
// must exist unless createFolder is set).
int createBlankImage(const std::string& path, bool createFolder, uint32_t kilobytes = 1440);
