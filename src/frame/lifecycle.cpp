/*
 * Runs one session from the banners to the exit status. Table memory, the switches and the DOS
 * version are checked first, and a failure there returns 1 to 3 before the screen is touched. Then
 * the screen and cursor are saved, the options loaded, the main screen drawn and the source folder
 * read, and the command loop runs until the user leaves. The end puts blinking, text, cursor and
 * palette back, so what it restores must be saved before the first drawing.
 */
#include "frame/lifecycle.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "catalogue/file_table.h"
#include "catalogue/source_tree.h"
#include "settings/keys.h"
#include "settings/options.h"
#include "settings/run_state.h"
#include "options_screen/command_loop.h"
#include "options_screen/main_screen.h"
#include "options_screen/windows.h"
#include "packing/fill_tables.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/message_rows.h"
#include "screen/screen.h"
#include "screen/vga_effects.h"

namespace {

uint8_t savedScreen[screenBytes];
uint8_t savedCursorColumn = 0;
uint8_t savedCursorRow = 0;

constexpr char bannerFirst[] = "\nDisk-Cram v1.0: The Maximal-Fill File Copier   June 19, 1991\n";
constexpr char bannerSecond[] = "Free software: fills a floppy or floppy image to the last cluster.\n";
constexpr char memoryFailure[] = "\nError: Cannot allocate enough memory.\n\n";
constexpr char syntaxText[] =
    "\a\n\nSyntax:\n\nDISKCRAM [/v] [/s]\n\n/v: Disable file previewing\n/s: Include "
    "subdirectories\n\n";
constexpr char versionFailure[] =
    "\n\nError: Wrong DOS version.  Version 2.00 or greater required.\n\n";
constexpr char rejectedConfig[] =
    "\n\nError in configuration file; you will have to make a new one.\nHit a key...";

// Fills the three table pointers through their addresses and stops at the first null, so true
// means that all of them are set.
bool obtainFillTables() {
  uint16_t** blocks[] = {&bestFill, &lastFile, &restCapacity};
  for (uint16_t** block : blocks) {
    *block = static_cast<uint16_t*>(dosAllocate(fillTableBytes));
    if (!*block) return false;
  }
  return true;
}

// The switch an argument is ('v' or 's', in either case), or 0.
char switchOf(const char* argument) {
  if (std::strlen(argument) != 2 || argument[0] != '/') return 0;
  // Setting bit 0x20 makes an ASCII capital small: 'V' (0x56) becomes 'v' (0x76).
  char letter = static_cast<char>(argument[1] | 0x20);
  return letter == 'v' || letter == 's' ? letter : 0;
}

void takeSwitch(char letter) {
  if (letter == 'v') options.previewFiles = false;
  if (letter == 's') options.includeSubfolders = true;
}

// Without a file the options stay as they are. A rejected file is closed before it is deleted, and
// the key wait keeps the message readable until the main screen replaces it.
void loadConfiguration() {
  int handle = dosOpen(configurationPath);
  if (handle < 0) return;
  if (loadOptions(handle)) return;
  dosClose(handle);
  dosDelete(configurationPath);
  dosWriteStdout(rejectedConfig);
  readKey();
}

}  // namespace

int breakHandler() { return 1; }

int diskcramMain(int argc, char** argv) {
  std::srand(static_cast<unsigned>(std::time(nullptr)) & 0xFFFFu);
  dosWriteStdout(bannerFirst);
  dosWriteStdout(bannerSecond);
  if (!obtainFillTables()) {
    dosWriteStdout(memoryFailure);
    return 3;
  }
  // The first argument is a switch; a second counts where it is the other one; any further
  // ones are ignored.
  if (argc > 1) {
    char first = switchOf(argv[1]);
    if (first == 0) {
      dosWriteStdout(syntaxText);
      return 2;
    }
    takeSwitch(first);
    // "/v /s" takes both switches; in "/v /v" or "/v /x" the second argument is passed over
    // without the syntax text.
    if (argc > 2 && switchOf(argv[2]) != 0 && switchOf(argv[2]) != first) {
      takeSwitch(switchOf(argv[2]));
    }
  }
  if (dosVersion() < 2) {
    dosWriteStdout(versionFailure);
    return 1;
  }

  std::memcpy(savedScreen, screenMemory(), sizeof savedScreen);
  biosGetCursorPosition(savedCursorRow, savedCursorColumn);
  screenBuffer = screenMemory();
  dosSetBreakChecking(false);
  dosSetBreakHandler(breakHandler);
  biosSetBlink(false);
  loadConfiguration();
  uint8_t al = 0;
  uint8_t bl = 0;
  biosDisplayCombination(al, bl);
  // The BIOS answers 0x1A in AL when it knows this call, and 0x08 in BL means a VGA with a colour
  // display.
  vgaPresent = al == 0x1A && bl == 0x08;
  currentDrive = dosCurrentDrive();
  // The palette is saved before it goes black; the screen is then built unseen and revealed by one
  // of the two effects.
  if (vgaPresent) {
    savePalette();
    blackOutPalette();
  }
  drawMainScreen();
  drawWindowContents(allWindows);
  if (vgaPresent) {
    if ((std::rand() % 32768) % 2 == 1) {
      fadeInPalette();
    } else {
      slideInScreen();
    }
  }
  putString("Getting file information from source drive...", lowerMessageRow, messageColumn,
            options.colorText);
  presentWhenDue();  // the scan reads the folder in one call, which presents nothing meanwhile
  if (options.includeSubfolders) {
    scanSourceTree();
  } else {
    scanSourceFiles();
  }
  // The first drawing came before the scan had filled the file table, so a visible tag list is
  // drawn again.
  if (options.filterMode != filterMasks) drawWindowContents(windowTagList);
  runCommandLoop();

  if (vgaPresent) fadeOutPalette();
  showCursor();
  // With blinking on, attribute bit 7 no longer means a bright background, so each cell goes to
  // 0x07 before the switch.
  for (int cell = 0; cell < screenCells; ++cell) {
    screenBuffer[cell * 2] = ' ';
    screenBuffer[cell * 2 + 1] = 0x07;
  }
  biosSetBlink(true);
  std::memcpy(screenBuffer, savedScreen, sizeof savedScreen);
  biosSetCursorPosition(savedCursorRow, savedCursorColumn);
  if (vgaPresent) restorePalette();
  return 0;
}
