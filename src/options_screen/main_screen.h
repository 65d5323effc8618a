#pragma once
// The fixed parts of the options screen.

// Draws the frame, the title box, the labels and both key legends on an erased screen.
void drawMainScreen();
// Puts both key legends and the status line back after a message; with wait set, first shows
// "Hit ESCAPE to return" and waits for Escape.
void restoreKeyLegend(bool wait);
