#pragma once
// File data of a pass on its way to the medium: bytes written one after the other are gathered
// and go out a track at a time, past the cache (Medium::writeOut), so that the medium takes each
// track in one turn and the program shows the files while the disk takes them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fat/medium.h"

class TrackWriter {
 public:
  // Tracks of `trackSectors` sectors from the start of the medium.
  TrackWriter(Medium& medium, uint32_t sectorBytes, uint32_t trackSectors);

  // Takes bytes at any offset: what was gathered goes out first when they do not follow it. A
  // run that starts inside a sector takes the sector's first part from the medium.
  bool write(uint64_t offset, const uint8_t* bytes, size_t count);
  // The slack of a file's last cluster, from its end `from` to `to`, gathered as zeros when the
  // file's bytes are the last gathered: the next file's cluster then follows in the same write.
  bool pad(uint64_t from, uint64_t to);
  // Sends what is gathered; a last sector the bytes only part fill is filled up with zeros (it
  // ends a file's data: its cluster's slack).
  bool flush();

 private:
  Medium& medium;
  uint32_t sectorBytes;
  uint64_t trackBytes;
  uint64_t start = 0;  // where the gathered bytes go
  std::vector<uint8_t> gathered;
};
