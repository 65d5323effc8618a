#pragma once
// ENTER in window 4: a one-line editor for the file mask, ENTER accepts and ESC abandons.

#include <string>

void editFileMask();
// Brings a typed, non-empty text into NAME.EXT form: at most eight characters before the last
// dot and three after it, ".*" appended to a text without a dot.
std::string completeFileMask(std::string text);
