#pragma once
// The names a run writes onto the destination: which candidates must stay off it because a
// file there has their name, which keep only their DOS name, and how many root directory
// entries each copy takes.

#include <cstdint>
#include <string>
#include <vector>

// Marks the entries of the table for this run's destination (flagHeld, flagAliasOnly and
// rootEntries). A copy is written under its host name where the destination keeps long names
// (the DOS name becomes the alias beside it), else under its DOS name; either is judged against
// every name on the disk, short and long, in any case. Host names that differ only in case
// keep their DOS names alone. The source folder is searched once, for the host names of its
// files.
void judgeNamesOnDestination();

// The name the copy run opens, changes and deletes the entry's source by, in the current
// folder of the source drive: its host name as the check's search found it (the folder finds
// that name at once, where a DOS name it may have to look up among all its files), else its DOS
// name.
std::string sourcePathOf(uint16_t file);

// The host name a copy of the entry keeps on the destination: empty for its DOS name alone.
std::string longNameForCopy(uint16_t file);

// The root directory entries a plan may take, given the runs of free entries in directory order
// and the most entries one copy takes: a copy needs its entries side by side, and the copies go
// each into the first run with room, so a run of length n is sure to take n - (most - 1) entries.
uint16_t rootEntryBudget(const std::vector<uint16_t>& freeRuns, uint16_t most);
