#pragma once
// The message rows (rows 19 and 20 from column 5), where the options screen keeps its upper key
// legend and status line and a run writes its prompts, progress and errors; and the hints of the
// bottom row (row 23) that a run and the options screen both show.

#include <cstdint>
#include <string_view>

constexpr int8_t upperMessageRow = 19;
constexpr int8_t lowerMessageRow = 20;
constexpr int8_t messageColumn = 5;

// Writes `text` on `row` from messageColumn in fg and blanks in fg behind it: `width` cells in
// all, so that the text covers what an earlier, longer one left. Holes inside the text stay, for
// the words written into them afterwards.
void writeMessageRow(int8_t row, const char* text, int width, uint8_t fg);
// writeMessageRow of a text that covers just its own cells.
void writeMessageRow(int8_t row, std::string_view text, uint8_t fg);

// "Hit ESCAPE at any prompt to abort the process." while a run asks its questions.
void writeAbortHint();
// "Hit ESCAPE to return" while a message or the help waits, then the wait for Escape alone.
void waitAtEscapeHint();
