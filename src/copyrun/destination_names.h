#pragma once
// The names a run writes onto the destination: which candidates must stay off it because a
// file there has their name, which copies keep their host names, and how many root directory
// entries each copy takes.

#include <cstdint>
#include <string>

// Marks the entries of the table for this run's destination (flagHeld and rootEntries). A copy
// is written under its host name where the destination keeps long names (the DOS name becomes
// the alias beside it), else under its DOS name; either is judged against every name on the
// disk, short and long, in any case of any alphabet. The folder's host names are looked up
// once, in one search.
void judgeNamesOnDestination();

// Starts the copies of the planned files onto one disk: none of them has a name there yet.
void startCopiesOfDisk();

// The name the copy run opens, changes and deletes the entry's source by, in the current
// folder of the source drive: its host name as the check's search found it (the folder finds
// that name at once, where a DOS name it may have to look up among all its files), else its DOS
// name.
std::string sourcePathOf(uint16_t file);

// The host name a copy of the entry keeps on the destination: empty for its DOS name alone.
// Host names that differ only in case cannot stand side by side on one disk: of such twins
// planned onto it, the one whose DOS name the others' host names equal keeps its name, else the
// first copied; the others keep their DOS names alone. Twins on different disks each keep theirs.
std::string longNameForCopy(uint16_t file);
