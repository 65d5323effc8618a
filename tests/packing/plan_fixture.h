#pragma once
// Shared set-up of the packing tests: work arrays of exactly 6001 words, a table of candidates
// given by their cluster counts, the screen and the scripted keyboard.

#include <cstdint>
#include <vector>

#include "support/scripted.h"

// Three arrays of 6001 words that bestFill, lastFile and restCapacity point at while it lives.
struct FillArrays {
  FillArrays();
  ~FillArrays();
  void install();
  std::vector<uint16_t> best, last, rest;
};

// Fresh options, file table, run state, screen and scripted front end.
ScriptedFrontend& resetPackingState();

// Entries 1 to n with the given cluster counts (names F1, F2, ..., extension DAT, sizes of
// whole clusters of clusterBytes). Tags mode; an entry is a candidate unless `candidate` says
// otherwise. taggedCount is set to the number of candidates.
void setFiles(const std::vector<uint16_t>& clusters, const std::vector<bool>& candidate = {});

// The file numbers that carry the placed mark, ascending.
std::vector<uint16_t> placedFiles();
