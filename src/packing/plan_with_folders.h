#pragma once
// The plan of a disk whose candidates sit in folders (folder_costs.h): the largest total of the
// files' clusters among the plans that fit the disk, the growth of their directories counted;
// among the plans of that total, the first in the priority order (plan_within_entries.h: the
// one whose last file in table order comes earliest, and so on). Every candidate in the root
// gives the plan computeFill makes of them.

#include <cstddef>

#include "packing/folder_costs.h"

// The weighing steps (one directory state over every sum, for one file or folder) for which the
// plan is chosen by the priority order exactly: it weighs the plans once for every candidate.
constexpr long folderExactSteps = long{1} << 26;
// The memory of the record that one weighing keeps to find its plan: enough for a table of 9999
// files in a few hundred folders whose top folders outgrow the root (at 8 MiB such a plan fell
// back to the first candidates alone and spread them over many folders).
constexpr size_t folderRecordBytes = size_t{64} << 20;

// The plan, places in table order. Within `exactSteps` it is the first of the best plans in the
// priority order; past it, a best plan by one weighing, whose record fits `recordBytes` (with
// the sub-folders' entries reserved in their parents, then with the candidates at the end of
// the table left out, as far as it takes).
FolderPlan planWithFolders(const FolderTree& tree, long exactSteps = folderExactSteps,
                           size_t recordBytes = folderRecordBytes);
