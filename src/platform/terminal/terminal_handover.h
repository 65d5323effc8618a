#pragma once
// Handing the terminal between the shell and the program, on every path: the take-over, the
// normal exit, a stop and continue, and the signals that end the program. Everything here may
// run in a signal handler: byte strings and terminal modes prepared in advance, write() and
// tcsetattr(), nothing that allocates or locks. Normal code uses the same functions, so every
// path gives the terminal back the same way.

#include <termios.h>

#include <cstddef>
#include <string_view>

// Prepares the handover while the terminal is not owned: the terminal's descriptors, the shell's
// and the program's modes, the bytes that enter and leave the program's screen, and the bytes
// that follow the leave bytes when the program ends (where the terminal has no alternate screen
// to leave, they put the console back as the shell should find it).
void prepareHandover(int inputFd, int outputFd, const termios& shellModes,
                     const termios& programModes, std::string_view enterBytes,
                     std::string_view leaveBytes, std::string_view endBytes);
// Puts the terminal into the program's modes and marks it owned. The enter bytes are written
// unless the terminal library has just written its own.
void enterProgramMode(bool writeEnterBytes);
// Writes the leave bytes and puts the shell's modes back; nothing when the terminal is not owned.
void leaveProgramMode();
// The same for good, at every end of the program: the end bytes follow the leave bytes.
void endProgramMode();
bool terminalOwned();

// What standard output gets when a signal ends the program, after the terminal is given back:
// the lines the program prints at its end, as they stand now. Cut at 16 KiB.
void setFarewellText(std::string_view text);

// Writes every byte to the terminal; false when the terminal refused them.
bool writeTerminal(const char* bytes, size_t length);

// Installs, once, the handlers of the signals the terminal front end deals with:
// SIGINT runs onBreak (the DOS break handler) and the program goes on; SIGWINCH and SIGCONT are noted
// for the next frame; SIGTSTP gives the terminal back, stops, and takes it again; every other
// catchable signal whose default action ends the process (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGALRM, SIGPIPE, the real-time signals, the fatal faults ...) and std::terminate end the
// program mode and then take their usual course, so the process ends by that signal. Also ends
// it at exit(). Signals ignored at start stay ignored.
void installTerminalSignals(void (*onBreak)());

// Readable after a signal that the key wait must wake up for.
int signalWakeFd();
struct SignalEvents {
  bool resized = false;  // SIGWINCH: the terminal's size may have changed
  bool redraw = false;   // continued after a stop: the screen must be drawn again
};
// Which events happened since the last call; empties the wake descriptor.
SignalEvents takeSignalEvents();
