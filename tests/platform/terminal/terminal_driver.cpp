// A small program on the terminal front end, for the pseudo-terminal tests: it prints a line on
// the console, takes the screen over with a test picture, and shows every key byte it reads as
// hex from row 5 on. After '~', the next key is a command:
//   0-3  exit with that status (dosExit)     r  return from main     a  abort()
//   t    an uncaught exception               s  SIGSEGV              c  DAC entry 1 := 10,20,30
//   p    CRTC start address 1                h  hide the cursor      v  cursor at row 10, col 20
//   f    flush the keyboard (DOS 0Ch)
//   w    work without reading a key, calling a DOS file service and counting on row 23, until
//        something is typed; then flush the keyboard

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/terminal/terminal.h"
#include "platform/video.h"

namespace {

volatile std::sig_atomic_t breaks = 0;

int countBreak() {
  breaks = breaks + 1;
  return 1;
}

void text(int row, int column, const std::string& characters, uint8_t attribute = 0x07) {
  uint8_t* screen = screenMemory();
  for (size_t i = 0; i < characters.size() && column + static_cast<int>(i) < screenColumns; ++i) {
    size_t cell = static_cast<size_t>(row * screenColumns + column) + i;
    screen[cell * 2] = static_cast<uint8_t>(characters[i]);
    screen[cell * 2 + 1] = attribute;
  }
}

void clearScreen() {
  uint8_t* screen = screenMemory();
  for (int cell = 0; cell < screenRows * screenColumns; ++cell) {
    screen[cell * 2] = ' ';
    screen[cell * 2 + 1] = 0x07;
  }
}

void drawPicture() {
  clearScreen();
  text(0, 0,
       "TERMINAL DRIVER pid " + std::to_string(getpid()) +
           " VGA=" + (frontend().showsVgaEffects() ? "1" : "0"));
  // Box corners and lines, the shades, the block, e acute and the smiley.
  text(1, 0, "\xDA\xC4\xBF\xB3\xC0\xD9\xB0\xB1\xB2\xDB\x82\x01");
  for (int colour = 0; colour < 16; ++colour) {
    const char digit = "0123456789ABCDEF"[colour];
    text(2, colour, std::string(1, digit), static_cast<uint8_t>(colour));  // foregrounds
    text(3, colour, std::string(1, digit),
         static_cast<uint8_t>(colour << 4 | 0x0F));  // backgrounds
  }
  text(4, 0, "KEYS:");
  biosSetCursorPosition(4, 10);
}

void showBreaks() { text(24, 0, "BREAKS: " + std::to_string(breaks)); }

// Bytes typed and not yet read by anyone, as the terminal holds them.
int pendingInput() {
  int bytes = 0;
  return ioctl(STDIN_FILENO, FIONREAD, &bytes) == 0 ? bytes : 0;
}

// Long work that reads no key: its progress reaches the screen only through the DOS services.
// Gives up after 20 seconds, so that a test that never types cannot leave it running.
void workUntilTyped() {
  std::time_t giveUp = std::time(nullptr) + 20;
  for (int count = 0; pendingInput() == 0 && std::time(nullptr) < giveUp; ++count) {
    text(23, 0, "WORKING " + std::to_string(count));
    dosGetAttributes("Z:\\NOTHING");  // no such drive: the call costs nothing but the service
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  text(23, 0, "WORKED           ");
  dosFlushKeyboard();
}

void command(uint8_t key) {
  switch (key) {
    case '0':
    case '1':
    case '2':
    case '3':
      dosExit(key - '0');
    case 'a':
      std::abort();
    case 't':
      throw std::runtime_error("driver: uncaught on purpose");
    case 's':
      std::raise(SIGSEGV);
      return;
    case 'c':
      vgaOut(0x3C8, 1);
      vgaOut(0x3C9, 10);
      vgaOut(0x3C9, 20);
      vgaOut(0x3C9, 30);
      return;
    case 'p':
      vgaOut(0x3D4, 0x0D);
      vgaOut(0x3D5, 1);
      return;
    case 'h':
      biosSetCursorShape(0x20, 0x00);
      return;
    case 'v':
      biosSetCursorShape(0x0C, 0x0D);
      biosSetCursorPosition(10, 20);
      return;
    case 'f':
      dosFlushKeyboard();
      return;
    case 'w':
      workUntilTyped();
      return;
    default:
      return;
  }
}

}  // namespace

int main() {
  resetVideo();
  installTerminalFrontend(raiseBreak, [] { return std::string("Disk-Cram"); });
  dosSetBreakHandler(countBreak);
  dosWriteStdout("driver: console before take-over\n");
  biosSetBlink(false);
  drawPicture();
  int shown = 0;
  bool commandNext = false;
  bool scanNext = false;  // the byte after 00h is a scan code, never a command
  for (;;) {
    showBreaks();
    uint8_t key = dosReadKey();
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", key);
    text(5 + shown / 26, (shown % 26) * 3, hex);
    shown = (shown + 1) % (26 * 18);
    if (scanNext) {
      scanNext = false;
    } else if (commandNext) {
      commandNext = false;
      if (key == 'r') return 0;
      command(key);
    } else {
      commandNext = key == '~';
      scanNext = key == 0x00;
    }
  }
}
