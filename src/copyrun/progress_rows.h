#pragma once
// The two progress rows of copying and moving: what is done (row 19, with the file counter
// and the total) and which file goes from where to where (row 20, with its size).

#include <cstdint>
#include <string>

// "Copying..." or "Moving..." and the total of files.
void writeProgressRows(const char* doing, uint16_t total);
// The file numbered `counter`, shown under `name` on both drives, and presented at once; the
// size field is blanked over `sizeWidth` columns first.
void showProgressFile(uint16_t counter, uint8_t fromDrive, uint8_t toDrive,
                      const std::string& name, int32_t size, int sizeWidth);
