/*
 * Gathers consecutive bytes in one buffer and sends them to the medium when they reach a track
 * boundary, when a write does not continue them, or on flush. Bytes still gathered are not on the
 * medium yet, so a caller must end with a flush.
 */
#include "platform/fat/track_writer.h"

#include <algorithm>

TrackWriter::TrackWriter(Medium& medium_, uint32_t sectorBytes_, uint32_t trackSectors)
    : medium(medium_),
      sectorBytes(sectorBytes_),
      trackBytes(uint64_t{sectorBytes_} * trackSectors) {
  gathered.reserve(static_cast<size_t>(trackBytes));
}

bool TrackWriter::write(uint64_t offset, const uint8_t* bytes, size_t count) {
  while (count) {
    if (gathered.empty() || offset != start + gathered.size()) {
      if (!flush()) return false;
      start = offset / sectorBytes * sectorBytes;
      gathered.resize(static_cast<size_t>(offset - start));
      if (!gathered.empty() && !medium.read(start, gathered.data(), gathered.size())) return false;
    }
    uint64_t end = start + gathered.size();
    // With 9216-byte tracks, a run ending at 10000 may grow to 18432; one ending exactly at 9216
    // gets the whole next track.
    uint64_t trackEnd = (end / trackBytes + 1) * trackBytes;
    size_t part = static_cast<size_t>(std::min<uint64_t>(count, trackEnd - end));
    gathered.insert(gathered.end(), bytes, bytes + part);
    bytes += part;
    offset += part;
    count -= part;
    if (start + gathered.size() == trackEnd && !flush()) return false;
  }
  return true;
}

bool TrackWriter::pad(uint64_t from, uint64_t to) {
  // Padding that does not continue the gathered bytes is skipped, and that counts as success.
  if (gathered.empty() || start + gathered.size() != from || to <= from) return true;
  std::vector<uint8_t> zeros(static_cast<size_t>(to - from), 0);
  return write(from, zeros.data(), zeros.size());
}

bool TrackWriter::flush() {
  if (gathered.empty()) return true;
  size_t tail = gathered.size() % sectorBytes;
  if (tail != 0) gathered.resize(gathered.size() + sectorBytes - tail, 0);
  bool written = medium.writeOut(start, gathered.data(), gathered.size());
  gathered.clear();
  return written;
}
