#include "platform/video.h"

#include <cstring>

#include "platform/frontend.h"

namespace {

VideoState powerOnState();

// The adapter as the machine starts: a blank light-grey screen and the standard palette.
VideoState state = powerOnState();

// The input status register's vertical retrace follows a 70 Hz clock; the retrace itself is the
// first part of each frame, and the picture is scanned out after it.
constexpr uint64_t framePeriodMicros = 1000000 / 70;
constexpr uint64_t retraceMicros = 1100;
// Long work presents at most this often, so its progress is seen without costing its time.
constexpr uint64_t workFrameMicros = 1000000 / 60;
uint64_t lastPresent = 0;  // when the last frame was presented, on the front end's clock
bool framesShown = false;  // a frame of the program's screen has been presented

bool retraceAt(uint64_t micros) { return micros % framePeriodMicros < retraceMicros; }

uint64_t nextRetraceEdge(uint64_t micros) {
  uint64_t phase = micros % framePeriodMicros;
  uint64_t frameStart = micros - phase;
  return phase < retraceMicros ? frameStart + retraceMicros : frameStart + framePeriodMicros;
}

// The registers the picture is scanned with. The CRT controller takes the start address over
// when a retrace begins, so one written later shows from the retrace after; the offset and the
// panning set during a retrace show in the frame that follows it, set during the picture they
// wait for the next retrace.
struct ScanRegisters {
  uint8_t startHigh = 0;
  uint8_t startLow = 0;
  uint8_t offset = 0x28;
  uint8_t panning = 8;
};

// What the adapter has seen of the retrace clock.
struct RetraceWatch {
  bool started = false;   // the clock has been looked at since the reset
  uint64_t lastLook = 0;  // when, in the front end's microseconds
  bool lastRead = false;  // the bit the last read of 3DAh returned
  int sameReads = 0;      // reads of 3DAh in a row, nothing else between, that returned lastRead
  ScanRegisters scan;     // as taken over at the latest retrace start and end
};
RetraceWatch watch;

// The frame the front end is given at the end of a retrace: memory and palette as they stand,
// placed by the registers the picture is scanned with. A frame presented while the program waits
// for a key shows videoState() itself: the retraces of the wait take every register over.
VideoState scannedFrame;

uint64_t retraceStarts(uint64_t micros) { return micros / framePeriodMicros; }
uint64_t retraceEnds(uint64_t micros) {
  return (micros + framePeriodMicros - retraceMicros) / framePeriodMicros;
}

// Takes the registers over for the edges the clock has passed since it was last looked at. A
// clock that went back belongs to another front end: its first look takes everything over.
void lookAtClock(uint64_t now) {
  bool fresh = !watch.started || now < watch.lastLook;
  if (fresh || retraceStarts(now) != retraceStarts(watch.lastLook)) {
    watch.scan.startHigh = state.crtc.startHigh;
    watch.scan.startLow = state.crtc.startLow;
  }
  if (fresh || retraceEnds(now) != retraceEnds(watch.lastLook)) {
    watch.scan.offset = state.crtc.offset;
    watch.scan.panning = state.attr.panning;
  }
  watch.started = true;
  watch.lastLook = now;
}

void presentScannedFrame() {
  if (!state.touched) return;
  scannedFrame = state;
  scannedFrame.crtc.startHigh = watch.scan.startHigh;
  scannedFrame.crtc.startLow = watch.scan.startLow;
  scannedFrame.crtc.offset = watch.scan.offset;
  scannedFrame.attr.panning = watch.scan.panning;
  frontend().present(scannedFrame);
  framesShown = true;
}

// Bit 3 of 3DAh as the clock has it now. A read returns at once; only a loop that keeps reading
// the same bit (the third read in a row, nothing else between) is one that cannot go on until the
// bit changes, and it sleeps to the next edge instead of spinning. The first repeat is free so
// that a wait for the state the previous wait ended in sees it at once.
bool readRetrace() {
  Frontend& shown = frontend();
  uint64_t now = shown.nowMicroseconds();
  if (watch.sameReads >= 2 && retraceAt(now) == watch.lastRead) {
    uint64_t edge = nextRetraceEdge(now);
    shown.sleepMicroseconds(edge - now);
    now = edge;
  }
  lookAtClock(now);
  bool retrace = retraceAt(now);
  watch.sameReads = watch.sameReads > 0 && retrace == watch.lastRead ? watch.sameReads + 1 : 1;
  // The frame that begins when the retrace ends shows what was written up to then, the start
  // address as the retrace began.
  bool ended = watch.lastRead && !retrace;
  watch.lastRead = retrace;
  if (ended) presentScannedFrame();
  return retrace;
}

void fillStandardPalette(VgaDac& dac) {
  // The 64 colours of the EGA-compatible range at entries 0 to 63: bits 0-2 the primary
  // components at 2/3 intensity, bits 3-5 the secondary ones at 1/3.
  for (int n = 0; n < 256; ++n) {
    for (int c = 0; c < 3; ++c) {
      int primary = (n >> (2 - c)) & 1;
      int secondary = (n >> (5 - c)) & 1;
      dac.components[static_cast<size_t>(n * 3 + c)] =
          n < 64 ? static_cast<uint8_t>(primary * 42 + secondary * 21) : 0;
    }
  }
}

void scrollUp() {
  uint8_t* text = state.text.data();
  std::memmove(text, text + screenColumns * 2, (screenRows - 1) * screenColumns * 2);
  for (int column = 0; column < screenColumns; ++column) {
    text[((screenRows - 1) * screenColumns + column) * 2] = ' ';
    text[((screenRows - 1) * screenColumns + column) * 2 + 1] = 0x07;
  }
}

VideoState powerOnState() {
  VideoState fresh;
  for (size_t cell = 0; cell < textMemoryBytes / 2; ++cell) {
    fresh.text[cell * 2] = ' ';
    fresh.text[cell * 2 + 1] = 0x07;
  }
  fillStandardPalette(fresh.dac);
  return fresh;
}

}  // namespace

VideoState& videoState() { return state; }

void resetVideo() {
  state = powerOnState();
  watch = RetraceWatch{};
  lastPresent = 0;
  framesShown = false;
}

void presentNow() {
  Frontend& shown = frontend();
  lastPresent = shown.nowMicroseconds();
  if (!state.touched) return;
  shown.present(state);
  framesShown = true;
}

void presentIfDue() {
  if (framesShown && frontend().nowMicroseconds() - lastPresent >= workFrameMicros) presentNow();
}

void presentWhenDue() {
  Frontend& shown = frontend();
  uint64_t since = shown.nowMicroseconds() - lastPresent;
  if (framesShown && since < workFrameMicros) shown.sleepMicroseconds(workFrameMicros - since);
  presentNow();
}

uint8_t* screenMemory() {
  state.touched = true;
  return state.text.data();
}

bool cursorHidden(const VideoState& video) { return (video.cursorStart & 0x20) != 0; }

void biosSetCursorShape(uint8_t startLine, uint8_t endLine) {
  state.cursorStart = startLine;
  state.cursorEnd = endLine;
}

void biosSetCursorPosition(uint8_t row, uint8_t column) {
  state.cursorRow = row;
  state.cursorColumn = column;
}

void biosGetCursorPosition(uint8_t& row, uint8_t& column) {
  row = state.cursorRow;
  column = state.cursorColumn;
}

void biosSetBlink(bool blink) { state.blink = blink; }

void biosDisplayCombination(uint8_t& al, uint8_t& bl) {
  al = 0x1A;
  bl = frontend().showsVgaEffects() ? 0x08 : 0x04;  // VGA analog colour, else EGA colour
}

void biosTeletype(uint8_t character) {
  switch (character) {
    case 0x07:
      // Before the take-over the console rang the bell itself.
      if (state.touched) frontend().bell();
      return;
    case 0x08:
      if (state.cursorColumn > 0) --state.cursorColumn;
      return;
    case 0x0D:
      state.cursorColumn = 0;
      return;
    case 0x0A:
      break;
    default: {
      // A cursor put past the 32 KiB of text memory writes nowhere.
      size_t cell = static_cast<size_t>(state.cursorRow * screenColumns + state.cursorColumn);
      if (cell * 2 < state.text.size()) state.text[cell * 2] = character;
      if (++state.cursorColumn < screenColumns) return;
      state.cursorColumn = 0;
      break;
    }
  }
  if (state.cursorRow + 1 < screenRows) {
    ++state.cursorRow;
  } else {
    scrollUp();
  }
}

void vgaOut(uint16_t port, uint8_t value) {
  watch.sameReads = 0;
  switch (port) {
    case 0x3C0:
      if (!state.attr.flipFlopData) {
        state.attr.index = value;
      } else {
        uint8_t index = state.attr.index & 0x1F;
        if (index < 16) state.attr.palette[index] = value & 0x3F;
        if (index == 0x13) {
          lookAtClock(frontend().nowMicroseconds());
          state.attr.panning = value & 0x0F;
        }
      }
      state.attr.flipFlopData = !state.attr.flipFlopData;
      break;
    case 0x3C7:
      state.dac.readPosition = static_cast<uint16_t>(value * 3);
      break;
    case 0x3C8:
      state.dac.writePosition = static_cast<uint16_t>(value * 3);
      break;
    case 0x3C9:
      state.dac.components[state.dac.writePosition] = value & 0x3F;
      state.dac.writePosition = static_cast<uint16_t>((state.dac.writePosition + 1) % (256 * 3));
      break;
    case 0x3D4:
      state.crtc.index = value;
      break;
    case 0x3D5:
      // An edge passed before this write takes the old value over.
      lookAtClock(frontend().nowMicroseconds());
      if (state.crtc.index == 0x0C) state.crtc.startHigh = value;
      if (state.crtc.index == 0x0D) state.crtc.startLow = value;
      if (state.crtc.index == 0x13) state.crtc.offset = value;
      break;
    default:
      break;
  }
}

uint8_t vgaIn(uint16_t port) {
  if (port != 0x3DA) watch.sameReads = 0;
  switch (port) {
    case 0x3C9: {
      uint8_t value = state.dac.components[state.dac.readPosition];
      state.dac.readPosition = static_cast<uint16_t>((state.dac.readPosition + 1) % (256 * 3));
      return value;
    }
    case 0x3D5:
      if (state.crtc.index == 0x0C) return state.crtc.startHigh;
      if (state.crtc.index == 0x0D) return state.crtc.startLow;
      if (state.crtc.index == 0x13) return state.crtc.offset;
      return 0;
    case 0x3DA:
      state.attr.flipFlopData = false;
      return readRetrace() ? 0x08 : 0x00;
    default:
      return 0xFF;
  }
}

// There are no interrupts to mask: the emulated registers change only when the program writes
// them. The calls stay so that the effects read as the hardware sequences they are.
void disableInterrupts() {}
void enableInterrupts() {}
