#pragma once
// One whole key press: a plain byte, or an extended key (00h and its scan code) read as a pair.

#include <cstdint>

struct Key {
  bool extended = false;  // true: code is the scan code that followed 00h
  uint8_t code = 0;
};

Key readKey();

// Scan codes and plain codes the program acts on.
constexpr uint8_t keyEscape = 0x1B;
constexpr uint8_t keyEnter = 0x0D;
constexpr uint8_t keyTab = 0x09;
constexpr uint8_t keyBackspace = 0x08;
constexpr uint8_t scanF1 = 0x3B;
constexpr uint8_t scanF2 = 0x3C;
constexpr uint8_t scanF4 = 0x3E;
constexpr uint8_t scanF8 = 0x42;
constexpr uint8_t scanF10 = 0x44;
constexpr uint8_t scanShiftF4 = 0x57;
constexpr uint8_t scanShiftF8 = 0x5B;
constexpr uint8_t scanAltQ = 0x10;
constexpr uint8_t scanAltX = 0x2D;
constexpr uint8_t scanHome = 0x47;
constexpr uint8_t scanUp = 0x48;
constexpr uint8_t scanPageUp = 0x49;
constexpr uint8_t scanLeft = 0x4B;
constexpr uint8_t scanRight = 0x4D;
constexpr uint8_t scanEnd = 0x4F;
constexpr uint8_t scanDown = 0x50;
constexpr uint8_t scanPageDown = 0x51;

// Reads keys until Escape; an extended key is read whole and ignored, so a scan code of 1Bh
// never counts as Escape.
void waitForEscape();
// Reads keys until Enter (true) or Escape (false); every other key, extended keys whole, is
// ignored.
bool waitForEnterOrEscape();
