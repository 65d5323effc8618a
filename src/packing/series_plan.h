#pragma once
// Planning a disk of a series of images for the fewest disks, every later disk taken as a blank
// one of the series (blankDiskClusters, blankDiskRootEntries).
//
// Each candidate plan of this disk counts as one disk and the disks its rest needs: the least
// count of the completion policies of series_forecast.h, simulated to the end. The candidates are
// the literal plan (the plan of a disk that is no series), the first disk of every policy (the
// balanced fill and the first-fit orders), and the fullest plans of each count of entries of
// this disk, those whose rest needs the fewest disks at least first (with the larger of its
// clusters and entries each divided by a disk's). The plan is the candidate that needs the
// fewest disks; among equals the fuller disk, then the one first in the priority order
// (plan_within_entries.h). The literal plan stands unless another needs fewer disks than it
// does, its own count being the least of the policies' and, when another would need fewer, of
// the literal planner's on the disks to come.
//
// This never takes more disks than the literal plans would: a plan counted n disks by a policy
// leaves what that policy packs onto n - 1 blank disks, and the next disk's candidates include
// that policy's first disk of it, which the same policy counts n - 1 disks with its rest. So
// from disk to disk the count falls by one at least, and the series ends within the count of its
// first plan, which is at most the literal plan's count: at most the disks that the literal plan
// on every disk would take.
//
// When the files are few (series_exact.h), the plan and its forecast are exact instead: the
// fewest disks over every way to share the files out, with the same choice among equals.

#include <cstdint>
#include <vector>

struct PlanFile;
struct PlanProgress;

// Plans this disk of a series from `files` (candidateFiles of the run) with its free root
// entries in `runs`; the FillTables hold the literal plan, which `literalPlaces` says finds its
// places. Writes the chain of the plan into the FillTables and sets disksAfterThis.
void planSeriesDisk(const PlanProgress& progress, const std::vector<PlanFile>& files,
                    const std::vector<uint16_t>& runs, bool literalPlaces);

// The disks that the candidates of the file table (their clusters and root entries as the last
// run set them) need on blank disks of `clusters` and `rootEntries` each: the fewest for few
// files (series_exact.h), else the least count of the completion policies. Files that no such
// disk takes are not counted.
uint16_t forecastDisks(uint16_t clusters, uint16_t rootEntries);
