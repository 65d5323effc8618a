#pragma once
// Reading the emulated screen back in tests: rows as UTF-8 text, cells' attributes.

#include <cstdint>
#include <string>

// Row r (0-24) of the screen as UTF-8 text, all 80 cells, glyphs as the terminal shows them.
std::string rowText(int row);
// Columns [first, first + count) of row r.
std::string rowText(int row, int first, int count);
// Character byte and attribute byte of one cell.
uint8_t cellChar(int row, int column);
uint8_t cellAttr(int row, int column);
// The whole screen, 25 rows joined with line feeds; printed by failing tests.
std::string screenDump();
