#pragma once
// The rule that makes an entry of the file table a candidate of a copy run: the file mask and the
// attribute masks under Masks, the tag under Tags.

#include <cstdint>

// The entry's name and extension match options.fileMask.
bool matchesFileMask(uint16_t file);
// The entry's read-only and archive bits agree with options.readOnlyMask and options.archiveMask.
bool passesAttributeMasks(uint16_t file);
// The rule of options.filterMode: the tag under Tags, both masks under Masks.
bool isChosenByFilter(uint16_t file);
// The candidate rule of a run: chosen by the filter, and not held off the run's disk.
bool isCandidate(uint16_t file);
