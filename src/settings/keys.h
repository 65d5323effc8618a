#pragma once
// One whole key press: a plain byte, or an extended key (00h and its scan code) read as a pair.

#include <cstdint>

#include "platform/scan_codes.h"

struct Key {
  bool extended = false;  // true: code is the scan code that followed 00h
  uint8_t code = 0;
};

Key readKey();

// Plain codes the program acts on; the scan codes of extended keys are the keyboard's own
// (platform/scan_codes.h).
constexpr uint8_t keyEscape = 0x1B;
constexpr uint8_t keyEnter = 0x0D;
constexpr uint8_t keyTab = 0x09;
constexpr uint8_t keyBackspace = 0x08;

// Reads keys until Escape; an extended key is read whole and ignored, so a scan code of 1Bh
// never counts as Escape.
void waitForEscape();
// Reads keys until Enter (true) or Escape (false); every other key, extended keys whole, is
// ignored.
bool waitForEnterOrEscape();
