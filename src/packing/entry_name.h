#pragma once
// A file table entry's name as the packing screens show it: NAME, a dot, EXT.

#include <cstdint>
#include <string>

struct FileEntry;

// NAME.EXT; the dot stands also when the extension is empty.
std::string shownEntryName(const FileEntry& entry);
// Writes the name at (row, column), the dot right behind it and the extension after the dot, all
// in fg. The dot is written also when the extension is empty.
void putEntryName(const FileEntry& entry, int8_t row, int8_t column, uint8_t fg);
