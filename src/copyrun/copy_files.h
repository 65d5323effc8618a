#pragma once
// Copying the planned files to the destination, and the attribute settings after them.

#include <cstdint>
#include <string>

constexpr uint16_t copyBufferBytes = 30720;

extern uint16_t copyFailures;  // planned files of the run whose copy did not complete
extern uint16_t sourcesGone;   // planned files that were no longer in the source directory

// The planned files onto the destination in one pass over its disk: each file's data in table
// order (each source taken at the size it has when it is opened), then a verify pass that reads
// every copy back from the disk and compares it with its source, then the pass put on the disk
// and the disk's rows of the catalogue replaced (with the sums of what the verify pass read);
// only then, in table order, applyAttributes for each verified copy, so that no source is
// deleted or changed before its copy is verified and on the disk. A copy that reads back wrong
// leaves the pass and its source stays.
void copyPlannedFiles();
// Deletes the source or applies the source settings, then sets the bits of the copy, the DOS
// path `destination` (the source's name on the destination drive, or the alias it got there).
void applyAttributes(const std::string& sourcePath, uint16_t file, const std::string& destination);

// Copies the open file `from` to `to` in blocks of at most `block` bytes until `from` ends or
// `limit` bytes are copied. False when a read fails or a write stores fewer bytes than were read.
bool copyOpenFile(int from, int to, uint16_t block, uint32_t limit);
// With keepFileDates, the file being written `to` gets the write date and time of `from` (the
// date of writing stays where either has none).
void carryFileDate(int from, int to);
// True when both files can be read and hold the same bytes: a copy is complete only when it
// reads back equal to its original. `copySum` receives the SHA-256 of the copy's bytes as they
// were read back, for the catalogue of the disks.
bool sameContents(const std::string& original, const std::string& copy, std::string& copySum);
