/*
 * Times palette and scrolling changes by polling the retrace bit. savePalette must run first: the
 * fades, restorePalette and the slide-in take their colours from savedPalette, and fadeSteps moves
 * workPalette towards it or down to 0. The slide-in borrows text memory for a double-width picture
 * and puts the ordinary layout back at the end.
 */
#include "screen/vga_effects.h"

#include <cstring>

#include "settings/options.h"
#include "platform/video.h"
#include "screen/screen.h"

uint8_t savedPalette[192];

namespace {

uint8_t workPalette[192];
uint8_t slideBuffer[screenBytes];
// The slide-in draws rows twice the screen's width: the shade on the left, the picture on the
// right, and pans from one to the other.
constexpr int wideColumns = 2 * screenColumns;
uint8_t panStep = 0;

constexpr uint16_t dacReadIndex = 0x3C7;
constexpr uint16_t dacWriteIndex = 0x3C8;
constexpr uint16_t dacData = 0x3C9;
constexpr uint16_t inputStatus = 0x3DA;
constexpr uint16_t crtcIndex = 0x3D4;
constexpr uint16_t crtcData = 0x3D5;
constexpr uint16_t attributeController = 0x3C0;
constexpr uint8_t retraceBit = 0x08;

void waitForRetrace() {
  while (!(vgaIn(inputStatus) & retraceBit)) {
  }
}

void waitForRetraceEnd() {
  while (vgaIn(inputStatus) & retraceBit) {
  }
}

// waitForRetrace alone returns at once inside a running retrace; leaving that one first makes each
// call last until a new one begins.
void waitForRetraceStart() {
  waitForRetraceEnd();
  waitForRetrace();
}

// 1 for saved values up to 21, 2 up to 42, 3 above: every component covers its range in 21 steps.
uint8_t stepSize(uint8_t saved) {
  if (saved <= 21) return 1;
  if (saved <= 42) return 2;
  return 3;
}

// Callers poll 3DAh just before, which makes the attribute controller expect an index; otherwise
// 33h could be taken as data.
void setPanning(uint8_t value) {
  vgaOut(attributeController, 0x33);  // panning, with the palette address source bit set
  vgaOut(attributeController, value);
}

void setCrtc(uint8_t index, uint8_t value) {
  vgaOut(crtcIndex, index);
  vgaOut(crtcData, value);
}

// Copies the saved columns first, first + 8, ..., first + 72 of every row into the right half
// of the wide rows.
void copyColumns(int first) {
  for (int row = 0; row < screenRows; ++row) {
    for (int column = first; column < screenColumns; column += 8) {
      int from = (row * screenColumns + column) * 2;
      int to = (row * wideColumns + screenColumns + column) * 2;
      screenBuffer[to] = slideBuffer[from];
      screenBuffer[to + 1] = slideBuffer[from + 1];
    }
  }
}

void fadeSteps(bool in) {
  // A component saved as 63 moves by 3 and one of 40 by 2, so both arrive within 21 steps; the
  // clamps hold them there for the rest.
  for (int step = 0; step < 34; ++step) {
    disableInterrupts();
    vgaOut(dacWriteIndex, 0);
    waitForRetrace();
    for (size_t j = 0; j < sizeof workPalette; ++j) {
      int value = workPalette[j];
      int size = stepSize(savedPalette[j]);
      if (in) {
        value = value + size > savedPalette[j] ? savedPalette[j] : value + size;
      } else {
        value = value - size < 0 ? 0 : value - size;
      }
      workPalette[j] = static_cast<uint8_t>(value);
      vgaOut(dacData, workPalette[j]);
    }
    // Without leaving this retrace, the next step could fall into it too and the fade would rush.
    waitForRetraceEnd();
    enableInterrupts();
  }
}

}  // namespace

void savePalette() {
  disableInterrupts();
  waitForRetrace();
  vgaOut(dacReadIndex, 0);
  for (uint8_t& component : savedPalette) component = vgaIn(dacData);
  enableInterrupts();
}

void blackOutPalette() {
  disableInterrupts();
  waitForRetrace();
  vgaOut(dacWriteIndex, 0);
  for (size_t j = 0; j < sizeof savedPalette; ++j) vgaOut(dacData, 0);
  enableInterrupts();
}

void restorePalette() {
  disableInterrupts();
  waitForRetrace();
  vgaOut(dacWriteIndex, 0);
  for (uint8_t component : savedPalette) vgaOut(dacData, component);
  enableInterrupts();
}

void fadeInPalette() {
  std::memset(workPalette, 0, sizeof workPalette);
  fadeSteps(true);
}

void fadeOutPalette() {
  std::memcpy(workPalette, savedPalette, sizeof workPalette);
  fadeSteps(false);
}

void slideInScreen() {
  panStep = 0x48;
  // The wide layout fills 8000 bytes, the picture's own 4000 included, so the picture is saved
  // first.
  std::memcpy(slideBuffer, screenBuffer, sizeof slideBuffer);
  // The shade is drawn in the background colour on black, where colour 0 would vanish.
  uint8_t shade = options.colorBackground == 0 ? 0x07 : options.colorBackground;
  for (int cell = 0; cell < screenRows * wideColumns; ++cell) {
    screenBuffer[cell * 2] = 0xB0;
    screenBuffer[cell * 2 + 1] = shade;
  }
  copyColumns(0);
  setCrtc(0x13, 0x50);
  restorePalette();
  for (int pass = 1; pass <= 8; ++pass) {
    disableInterrupts();
    // Panning 8 is no shift and 0 to 7 shift by 1 to 8 dots, so a pass glides through one 9-dot
    // character, a dot per retrace.
    for (uint8_t panning = 0; panning < 8; ++panning) {
      waitForRetraceStart();
      setPanning(panning);
    }
    waitForRetraceEnd();
    // From 72, eight passes bring the start address to 80, the first column of the right half. It
    // is taken over when a retrace begins, so it is set before that, and panning returns to 8
    // inside the same retrace; apart, they would make the picture jump.
    ++panStep;
    setCrtc(0x0D, panStep);
    waitForRetrace();
    setPanning(8);
    enableInterrupts();
    if (pass <= 7) copyColumns(pass);
  }
  waitForRetrace();
  waitForRetraceEnd();
  // Start address 0 takes hold at the next retrace; row width and picture must follow within that
  // retrace, or a frame would show the shade or broken rows.
  setCrtc(0x0C, 0);
  setCrtc(0x0D, 0);
  waitForRetraceStart();
  setCrtc(0x13, 0x28);
  std::memcpy(screenBuffer, slideBuffer, sizeof slideBuffer);
}
