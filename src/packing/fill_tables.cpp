#include "packing/fill_tables.h"

uint16_t placedCount = 0;
