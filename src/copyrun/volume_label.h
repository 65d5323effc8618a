#pragma once
// The volume label of the destination: asked for after copying and written into the root
// directory by sector reads and writes.

#include <cstdint>

// 0, or FFFFh when the user pressed Escape.
uint16_t promptVolumeLabel();
void writeVolumeLabel(const char* label);
