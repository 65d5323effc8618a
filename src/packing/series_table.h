#pragma once
// The file table as the forecast of a series sees it: the records that decide plans and their
// order, which later disks are planned on and copied off, so that the disks to come can be
// counted without touching the real table.

#include <cstdint>
#include <vector>

struct PlanFile;

struct BlankDisk {
  uint16_t clusters;  // free clusters of a blank disk of the series (at most tableCapacity)
  uint16_t entries;   // root entries its files may take: one run
};

struct SeriesFile {
  uint16_t id;        // its number in the file table when the forecast began
  int32_t size;       // the priority order's key
  uint16_t clusters;  // in clusters of the series' disks
  uint16_t entries;   // the root entries its copy takes
  uint16_t nameRank;  // its place in the order of names: the same whatever the table order
  bool pending;       // a candidate still to be copied
};

// Entries 1 to fileCount in table order (entry n at n - 1); pending are the candidates of the
// filter, those the destination holds back by name included.
std::vector<SeriesFile> seriesTableOfFiles();

// True when a blank disk can take the file.
bool fitsBlankDisk(const SeriesFile& file, BlankDisk disk);

// The files that a blank disk may take, in table order, numbered by their place in `table`.
std::vector<PlanFile> blankDiskCandidates(const std::vector<SeriesFile>& table, BlankDisk disk);

// What a run does to the table after copying the files at `places`: removes them (sources
// deleted) or keeps them as no candidates, then orders the table as the next run's priority
// order does.
void copyOffAndReorder(std::vector<SeriesFile>& table, std::vector<uint16_t> places);

// The clusters and entries the pending files that fit a blank disk need, and the disks they
// need at least: the larger of clusters and entries each divided by a disk's, rounded up.
struct SeriesNeeds {
  uint32_t clusters = 0;
  uint32_t entries = 0;
};
SeriesNeeds pendingNeeds(const std::vector<SeriesFile>& table, BlankDisk disk);
uint32_t leastDisks(SeriesNeeds needs, BlankDisk disk);
