#pragma once
// The emulated colour adapter: text memory at B800h:0000, the cursor, blink/intensity, the
// display combination and the VGA registers that the palette and panning effects program.
// The front end shows this state; nothing here knows how.

#include <array>
#include <cstdint>

constexpr int screenRows = 25;
constexpr int screenColumns = 80;
constexpr int screenCells = screenRows * screenColumns;
constexpr int screenBytes = screenCells * 2;  // a character and an attribute byte per cell
constexpr int textMemoryBytes = 0x8000;  // 32 KiB of colour text memory

// Digital-to-analog converter: 256 entries of 6-bit red, green, blue.
struct VgaDac {
  std::array<uint8_t, 256 * 3> components{};  // entry n red, green, blue at 3n, 3n+1, 3n+2
  uint16_t readPosition = 0;                  // next component a read of 3C9h returns (index*3 + k)
  uint16_t writePosition = 0;                 // next component a write of 3C9h stores
};

// CRT controller: the registers the program uses. videoState() holds them as last written; a
// frame presented at the end of a retrace holds them, and the panning, as it is scanned: the start
// address taken over when the retrace began, the offset and panning as it ended.
struct VgaCrtc {
  uint8_t index = 0;        // last value written to 3D4h
  uint8_t startHigh = 0;    // 0Ch: start address high byte (in character cells)
  uint8_t startLow = 0;     // 0Dh: start address low byte
  uint8_t offset = 0x28;    // 13h: row width in memory, in units of two cells (28h = 80 cells)
};

// Attribute controller: index/data flip-flop, palette registers and horizontal panning.
struct VgaAttr {
  bool flipFlopData = false;                  // false: next 3C0h write is an index
  uint8_t index = 0;                          // last index written, with bit 5 (palette source)
  std::array<uint8_t, 16> palette{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                  0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  uint8_t panning = 8;                        // 13h: pixel panning; in 9-dot text 8 means none
};

struct VideoState {
  std::array<uint8_t, textMemoryBytes> text{};  // character and attribute bytes, cell by cell
  uint8_t cursorRow = 0;                        // hardware cursor, page 0
  uint8_t cursorColumn = 0;
  uint8_t cursorStart = 0x06;                   // scan lines of the cursor; bit 5 of start hides it
  uint8_t cursorEnd = 0x07;
  bool blink = true;                            // attribute bit 7 blinks (true) or brightens the background
  VgaDac dac;
  VgaCrtc crtc;
  VgaAttr attr;
  bool touched = false;                         // the program has used the screen: the front end owns it
};

VideoState& videoState();
// Puts the adapter back to its power-on state: blank light-grey screen, cursor at the top left,
// the standard palette. Used at start and by tests.
void resetVideo();

// Every frame the front end shows comes from here: at each retrace (the VGA ports), whenever a key
// is awaited (presentNow), and during long work that reads no key (presentIfDue: at most 60 a
// second). Nothing is shown before the program first touches the screen, and long work shows
// its progress only once a frame has been shown: the screen as the program found it (the
// console saved at start) never comes up as a frame of its own.
void presentNow();
void presentIfDue();
// Before long work that shows no progress for a while (one call that reads a whole folder): the
// frame as it stands, at once, or where a frame went out less than a sixtieth of a second ago,
// once that has passed (waited for on the front end's clock).
void presentWhenDue();

// B800h:0000. The first touch takes the display over from the console.
uint8_t* screenMemory();
bool cursorHidden(const VideoState& state);

// Video BIOS (INT 10h).
void biosSetCursorShape(uint8_t startLine, uint8_t endLine);           // 01h: CH, CL
void biosSetCursorPosition(uint8_t row, uint8_t column);               // 02h, page 0
void biosGetCursorPosition(uint8_t& row, uint8_t& column);             // 03h, page 0
void biosSetBlink(bool blink);                                          // 1003h: BL = 1 blink, 0 bright
void biosDisplayCombination(uint8_t& al, uint8_t& bl);                  // 1A00h
void biosTeletype(uint8_t character);                                   // 0Eh, with the bell and scrolling

// VGA register ports (3C0h, 3C7h, 3C8h, 3C9h, 3D4h, 3D5h, 3DAh). Reading 3DAh gives the retrace
// bit of a 70 Hz clock and presents a frame where it sees a retrace end; a loop polling it
// sleeps until the bit changes.
void vgaOut(uint16_t port, uint8_t value);
uint8_t vgaIn(uint16_t port);
void disableInterrupts();
void enableInterrupts();
