/*
 * Reads a file's root entry count from the table, taking a stored 0 as one entry.
 */
#include "packing/copy_entries.h"

#include "catalogue/file_table.h"

uint16_t rootEntriesOf(uint16_t file) {
  uint8_t entries = fileTable[file].rootEntries;
  return entries == 0 ? 1 : entries;
}
