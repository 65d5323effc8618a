#pragma once
// The plan of a disk when candidates sit in sub-folders of the source (diskcram /s): the
// candidates and the source folders as plan_with_folders weighs them, from the file table and
// what the disk check found of each folder on the run's destination.

#include <cstdint>
#include <vector>

#include "packing/folder_costs.h"
#include "packing/plan_candidates.h"

// True when a candidate sits in a sub-folder: its folder's directory is part of what it costs.
bool anyInSubfolder(const std::vector<PlanFile>& files);

// The candidates and the folders they are in, for a disk of `capacity` free clusters.
FolderTree folderTreeOf(const std::vector<PlanFile>& files, uint16_t capacity);

// The plan of the candidates (last file first): the largest total of the files' clusters whose
// copies, their folders' directories with them, fit the disk; `directoryClusters` receives what
// those directories take.
std::vector<PlanFile> planOfTree(const std::vector<PlanFile>& files, uint16_t capacity,
                                 uint16_t& directoryClusters);

// The blank disks that the candidates the plan leaves need after it, at the least: their
// clusters over a blank disk's (the disks of a series forecast for a tree).
uint16_t disksAfterTreePlan(const std::vector<PlanFile>& files,
                            const std::vector<PlanFile>& plan);
