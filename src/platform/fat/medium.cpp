/*
 * Reads and writes a byte vector as a medium of fixed size, refusing a range that does not fit
 * whole.
 */
#include "platform/fat/medium.h"

#include <cstring>

MemoryMedium::MemoryMedium(std::vector<uint8_t> bytes, bool writable)
    : data(std::move(bytes)), canWrite(writable) {}

bool MemoryMedium::read(uint64_t offset, uint8_t* buffer, size_t count) {
  // Subtracting after the first test avoids the overflow that offset + count could have.
  if (offset > data.size() || count > data.size() - offset) return false;
  if (count) std::memcpy(buffer, data.data() + offset, count);
  return true;
}

bool MemoryMedium::write(uint64_t offset, const uint8_t* buffer, size_t count) {
  if (!canWrite || offset > data.size() || count > data.size() - offset) return false;
  if (count) std::memcpy(data.data() + offset, buffer, count);
  return true;
}

bool MemoryMedium::sync() { return true; }
