#pragma once
// The VGA palette fades and the panning slide-in of the options screen. Called only while
// vgaPresent is true.

#include <cstdint>

void savePalette();
void blackOutPalette();
void fadeInPalette();
void fadeOutPalette();
void restorePalette();
void slideInScreen();

// The 64 saved DAC entries, red, green, blue each.
extern uint8_t savedPalette[192];
