/*
 * Counts one root directory entry per file, whatever its number.
 */
#include "packing/root_entries.h"

uint16_t rootEntriesOf(uint16_t /*file*/) { return 1; }
