#pragma once
// Window 6's command handler: cursor moves and scrolling, the tag toggle and invert all.

#include <cstdint>

constexpr uint8_t tagToggleCode = 0x20;  // Space
constexpr uint8_t tagInvertCode = 0x69;  // I or i

// `code` is a scan code (Home, Up, PgUp, End, Down, PgDn) or one of the two codes above; with
// `sound` set a move refused at an end of the list rings the bell.
void tagListKey(uint8_t code, bool sound);
