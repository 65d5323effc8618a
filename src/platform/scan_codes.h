#pragma once
// The scan codes of the PC keyboard BIOS: the second byte of an extended key (00h, then the scan
// code), as the terminal types them and the program reads them.

#include <array>
#include <cstdint>

// F1 to F10 are 3Bh to 44h, one after the other; with Shift, Ctrl or Alt each row of ten starts
// at its own code.
constexpr uint8_t scanF1 = 0x3B;
constexpr uint8_t scanF2 = 0x3C;
constexpr uint8_t scanF3 = 0x3D;
constexpr uint8_t scanF4 = 0x3E;
constexpr uint8_t scanF8 = 0x42;
constexpr uint8_t scanF10 = 0x44;
constexpr uint8_t scanShiftF1 = 0x54;
constexpr uint8_t scanShiftF4 = 0x57;
constexpr uint8_t scanShiftF8 = 0x5B;
constexpr uint8_t scanCtrlF1 = 0x5E;
constexpr uint8_t scanAltF1 = 0x68;

// The cursor block and the keys beside it.
constexpr uint8_t scanHome = 0x47;
constexpr uint8_t scanUp = 0x48;
constexpr uint8_t scanPageUp = 0x49;
constexpr uint8_t scanLeft = 0x4B;
constexpr uint8_t scanRight = 0x4D;
constexpr uint8_t scanEnd = 0x4F;
constexpr uint8_t scanDown = 0x50;
constexpr uint8_t scanPageDown = 0x51;
constexpr uint8_t scanInsert = 0x52;
constexpr uint8_t scanDelete = 0x53;
constexpr uint8_t scanShiftTab = 0x0F;
constexpr uint8_t scanCtrlAt = 0x03;  // Ctrl-@ (Ctrl-2): its byte is 00h, so it arrives extended

// Alt with a letter gives the scan code of the letter's key, a to z.
constexpr std::array<uint8_t, 26> altLetterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};
constexpr uint8_t scanAltLetter(char lowerCase) { return altLetterScanCodes[lowerCase - 'a']; }
constexpr uint8_t scanAltO = scanAltLetter('o');
constexpr uint8_t scanAltQ = scanAltLetter('q');
constexpr uint8_t scanAltX = scanAltLetter('x');

// Alt with the top row: Alt-1 to Alt-9, then Alt-0, Alt-minus and Alt-equals.
constexpr uint8_t scanAlt1 = 0x78;
constexpr uint8_t scanAlt0 = 0x81;
constexpr uint8_t scanAltMinus = 0x82;
constexpr uint8_t scanAltEquals = 0x83;
