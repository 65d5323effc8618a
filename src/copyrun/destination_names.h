#pragma once
// The names a run writes onto the destination: which candidates must stay off it because a
// file there has their name, which keep only their DOS name, and how many root directory
// entries each copy takes.

#include <cstdint>
#include <string>

// Marks the entries of the table for this run's destination (flagHeld, flagAliasOnly and
// rootEntries). A copy is written under its host name where the destination keeps long names
// (the DOS name becomes the alias beside it), else under its DOS name; either is judged against
// every name on the disk, short and long, in any case. Host names that differ only in case
// keep their DOS names alone.
void judgeNamesOnDestination();

// The host name a copy of the entry keeps on the destination: empty for its DOS name alone.
std::string longNameForCopy(uint16_t file);
