#include "platform/terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/frontend.h"
#include "platform/scan_codes.h"
#include "platform/terminal/key_parser.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_handover.h"
#include "platform/terminal/terminal_render.h"
#include "platform/terminal/terminal_title.h"
#include "platform/terminal/terminfo_query.h"
#include "platform/video.h"

namespace {

// How long ncurses waits for the rest of a key's escape sequence. The key parser waits as long
// again for an Alt letter, so a lone Escape arrives about 50 ms after it was pressed.
constexpr int escapeDelayMillis = 25;

uint64_t monotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

bool writeStandardOutput(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Whether the terminal takes UTF-8: the user's locale says so, or it is C or POSIX and C.UTF-8
// exists (the glyphs need it). The program's own locale stays as it was.
bool terminalTakesUtf8() {
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  bool utf8 = false;
  const char* chosen = std::setlocale(LC_CTYPE, "");
  std::string name = chosen ? chosen : "C";
  if (chosen && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    utf8 = true;
  } else if (name == "C" || name == "POSIX") {
    utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr || std::setlocale(LC_CTYPE, "C.utf8");
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The DOS key of a key that ncurses decoded, if it has one.
std::optional<DosKey> dosKeyOf(int code, bool linuxConsole) {
  auto extended = [](int scan) { return DosKey{0, static_cast<uint8_t>(scan)}; };
  if (code >= KEY_F(1) && code <= KEY_F(10)) return extended(scanF1 + code - KEY_F(1));
  if (linuxConsole) {
    // The console's keymap sends F11 to F20 for Shift-F1 to Shift-F10.
    if (code >= KEY_F(11) && code <= KEY_F(20)) return extended(scanShiftF1 + code - KEY_F(11));
  } else {
    // terminfo's numbering: F13-F24 shifted, F25-F36 with Ctrl, F49-F60 with Alt.
    if (code >= KEY_F(13) && code <= KEY_F(22)) return extended(scanShiftF1 + code - KEY_F(13));
    if (code >= KEY_F(25) && code <= KEY_F(34)) return extended(scanCtrlF1 + code - KEY_F(25));
    if (code >= KEY_F(49) && code <= KEY_F(58)) return extended(scanAltF1 + code - KEY_F(49));
  }
  switch (code) {
    case KEY_HOME:
    case KEY_A1:
      return extended(scanHome);
    case KEY_UP:
      return extended(scanUp);
    case KEY_PPAGE:
    case KEY_A3:
      return extended(scanPageUp);
    case KEY_LEFT:
      return extended(scanLeft);
    case KEY_RIGHT:
      return extended(scanRight);
    case KEY_END:
    case KEY_C1:
      return extended(scanEnd);
    case KEY_DOWN:
      return extended(scanDown);
    case KEY_NPAGE:
    case KEY_C3:
      return extended(scanPageDown);
    case KEY_IC:
      return extended(scanInsert);
    case KEY_DC:
      return extended(scanDelete);
    case KEY_BTAB:
      return extended(scanShiftTab);
    case KEY_BACKSPACE:
      return DosKey{0x08, 0};
    case KEY_ENTER:
      return DosKey{0x0D, 0};
    default:
      return std::nullopt;  // F11, F12 and the rest: the standard keyboard call never sees them
  }
}

// The VT100 line-drawing letters the terminal has, from its acsc pairs.
std::array<char, 128> lineDrawingBytes(const std::string& pairs) {
  std::array<char, 128> bytes{};
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    unsigned char letter = static_cast<unsigned char>(pairs[i]);
    if (letter < 128) bytes[letter] = pairs[i + 1];
  }
  return bytes;
}

[[noreturn]] void noTerminal(const char* why) {
  std::string message = "Disk-Cram: ";
  message += why;
  message += "\n";
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, message.data(), message.size());
  std::exit(1);
}

class TerminalFrontend final : public Frontend {
 public:
  TerminalFrontend(void (*onBreak)(), std::string (*titleSource)());
  ~TerminalFrontend() override { endProgramMode(); }
  TerminalFrontend(const TerminalFrontend&) = delete;
  TerminalFrontend& operator=(const TerminalFrontend&) = delete;

  void present(const VideoState& state) override;
  uint8_t readKeyByte() override;
  void discardTypedKeys() override;
  void bell() override;
  void writeConsole(std::string_view text) override;
  uint64_t nowMicroseconds() override { return monotonicMicros(); }
  void sleepMicroseconds(uint64_t micros) override;
  bool showsVgaEffects() override { return showsPaletteEffects(caps.colours); }
  void restore() override;

 private:
  void openTerminal();
  void takeOver();
  std::string endBytes() const;
  void ensureOwned();
  void handleSignalEvents();
  void draw(const VideoState& state);
  void showTitle();
  bool readAvailableKeys();
  [[noreturn]] void terminalLost();
  TerminalSize querySize() const;

  int inputFd = -1;
  int outputFd = -1;
  FILE* terminalFile = nullptr;  // the terminal for ncurses: stdin/stdout or /dev/tty
  TerminfoEntry terminfo;
  TerminalCaps caps;
  bool linuxConsole = false;
  bool started = false;         // ncurses set up (the first take-over happened)
  WINDOW* keyWindow = nullptr;  // a pad: reading keys from it never repaints anything
  KeyParser parser;
  ShownFrame frame;
  TerminalSize size;
  const VideoState* lastState = nullptr;
  bool outputLost = false;
  std::string (*titleSource)();  // what the title should say now
  bool titleStack = false;   // the terminal keeps a title stack: the title is the program's
  std::string shownTitle;    // the title the terminal shows now
  bool titleShown = false;   // false: shownTitle is not known to be on the terminal
  int emptyReads = 0;  // polls in a row that found the terminal readable and read nothing
  std::string consoleBeforeTakeOver;  // what the program printed before the screen was its own
};

TerminalFrontend::TerminalFrontend(void (*onBreak)(), std::string (*titleSource_)())
    : titleSource(titleSource_) {
  openTerminal();
  const char* term = std::getenv("TERM");
  terminfo = readTerminfo(term, outputFd >= 0 ? outputFd : STDOUT_FILENO);
  linuxConsole = isLinuxConsole(environment("TERM"));

  TerminalTraits traits;
  traits.term = environment("TERM");
  traits.colorTerm = environment("COLORTERM");
  traits.vgaOverride = environment("DISKCRAM_VGA");
  traits.rgbFlag = terminfo.directColour;
  traits.colours = terminfo.colours;
  caps.colours = chooseColourPath(traits);
  caps.utf8 = terminalTakesUtf8();
  if (!caps.utf8) {
    caps.enterLineDrawing = terminfo.enterLineDrawing;
    caps.exitLineDrawing = terminfo.exitLineDrawing;
    caps.lineDrawingBytes = lineDrawingBytes(terminfo.lineDrawingPairs);
  }
  if (!terminfo.hideCursor.empty()) caps.hideCursor = terminfo.hideCursor;
  if (!terminfo.showCursor.empty()) caps.showCursor = terminfo.showCursor;
  parser = KeyParser(caps.utf8);
  TitleTraits titleTraits;
  titleTraits.term = environment("TERM");
  titleTraits.insideTmux = !environment("TMUX").empty();
  titleTraits.titleOverride = environment("DISKCRAM_TITLE");
  titleStack = keepsTitleStack(titleTraits);
  installTerminalSignals(onBreak);
}

// The terminal is standard input and output when both are one; otherwise the controlling
// terminal, so that output redirected to a file still leaves the screen on the terminal.
void TerminalFrontend::openTerminal() {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    inputFd = STDIN_FILENO;
    outputFd = STDOUT_FILENO;
    return;
  }
  int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  inputFd = outputFd = fd;
}

TerminalSize TerminalFrontend::querySize() const {
  winsize window{};
  if (ioctl(outputFd, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
    return TerminalSize{};
  }
  return TerminalSize{window.ws_row, window.ws_col};
}

void TerminalFrontend::takeOver() {
  if (inputFd < 0) noTerminal("the screen needs a terminal.");
  termios shellModes{};
  if (tcgetattr(inputFd, &shellModes) != 0) noTerminal("the screen needs a terminal.");
  terminalFile = inputFd == STDIN_FILENO ? nullptr : fdopen(inputFd, "r+");
  FILE* in = terminalFile ? terminalFile : stdin;
  FILE* out = terminalFile ? terminalFile : stdout;
  if (newterm(nullptr, out, in) == nullptr) noTerminal("this terminal type is not known (TERM).");
  // ncurses has written its own entry to the alternate screen and keypad mode; it flushes them
  // when keypad() is set.
  raw();
  noecho();
  nonl();
  // Failing from here on, the terminal gets back the modes it came with first.
  auto setUpFailed = [&] {
    endwin();
    tcsetattr(inputFd, TCSANOW, &shellModes);
    noTerminal("the terminal could not be set up.");
  };
  keyWindow = newpad(1, 1);
  if (keyWindow == nullptr) setUpFailed();
  nodelay(keyWindow, TRUE);
  set_escdelay(escapeDelayMillis);
  // Keys the terminfo entry does not name reach the key parser as bytes, which knows the common
  // sequences (TERM=vt100 or dumb inside tmux, which sends ESC [ 21 ~ for F10).
  keypad(keyWindow, TRUE);
  termios programModes{};
  if (tcgetattr(inputFd, &programModes) != 0) setUpFailed();

  std::string reset = terminfo.resetAttributes.empty() ? "\x1b[0m" : terminfo.resetAttributes;
  std::string leave = reset;
  if (!caps.utf8) leave += terminfo.exitLineDrawing;
  if (caps.colours == ColourPath::consolePalette) leave += "\x1b]R";  // the console's own palette
  leave += caps.showCursor;
  if (!terminfo.wrapOff.empty()) leave += terminfo.wrapOn;
  leave += terminfo.exitKeypad;
  leave += terminfo.exitScreen;
  std::string enter = terminfo.enterScreen + terminfo.enterKeypad + terminfo.wrapOff;
  // The user's title is saved on entering and comes back with every leave, signals included.
  std::string_view saveTitle = titleStack ? pushTitle : std::string_view();
  if (titleStack) leave += popTitle;
  prepareHandover(inputFd, outputFd, shellModes, programModes, enter + std::string(saveTitle),
                  leave, endBytes());
  enterProgramMode(false);
  // Cells are written into the last column too: no wrapping.
  std::string rest = terminfo.wrapOff + std::string(saveTitle);
  if (!writeTerminal(rest.data(), rest.size())) outputLost = true;
  titleShown = false;
  started = true;
  size = querySize();
  frame = ShownFrame{};
}

// Without an alternate screen the program's screen stays when the terminal is given back. At
// the end it is cleared in the terminal's own colours (the leave bytes reset them) and what was
// printed before the take-over, the banner, is printed again from the top, the cursor below it,
// as the DOS program puts back the screen it found after its banner.
std::string TerminalFrontend::endBytes() const {
  if (!terminfo.enterScreen.empty()) return {};
  std::string bytes = terminfo.clearScreen.empty() ? "\x1b[H\x1b[J" : terminfo.clearScreen;
  for (char c : consoleBeforeTakeOver) {
    if (c == '\n') bytes += '\r';  // the program's modes may not add it
    bytes += c;
  }
  return bytes;
}

void TerminalFrontend::ensureOwned() {
  if (terminalOwned()) return;
  if (!started) {
    takeOver();
    return;
  }
  enterProgramMode(true);
  frame = ShownFrame{};
  titleShown = false;
  size = querySize();
}

void TerminalFrontend::handleSignalEvents() {
  SignalEvents events = takeSignalEvents();
  if (events.resized) {
    // What was typed while the notice hid the screen was typed blind: it is dropped, also what
    // has not been read yet.
    if (frame.notice) discardTypedKeys();
    size = querySize();
    frame.valid = false;
  }
  if (events.redraw) {
    frame = ShownFrame{};
    titleShown = false;  // taken again after a stop: the user's title was pushed anew
  }
}

void TerminalFrontend::draw(const VideoState& state) {
  lastState = &state;
  std::string out;
  renderFrame(state, caps, size, frame, out);
  if (!out.empty() && !outputLost && !writeTerminal(out.data(), out.size())) outputLost = true;
  showTitle();
}

// The title the program asks for, written when it changed or the terminal was taken again.
void TerminalFrontend::showTitle() {
  if (!titleStack || !terminalOwned() || !titleSource) return;
  std::string title = titleSource();
  if (titleShown && shownTitle == title) return;
  shownTitle = std::move(title);
  titleShown = true;
  std::string sequence = titleSequence(shownTitle);
  if (!outputLost && !writeTerminal(sequence.data(), sequence.size())) outputLost = true;
}

void TerminalFrontend::present(const VideoState& state) {
  ensureOwned();
  handleSignalEvents();
  draw(state);
}

// Feeds the parser what the terminal sent; false when there was nothing at all to read. While
// the too-small notice covers the screen, keys are read and dropped.
bool TerminalFrontend::readAvailableKeys() {
  int code;
  bool any = false;
  while ((code = wgetch(keyWindow)) != ERR) {
    any = true;
    if (frame.notice) continue;
    uint64_t now = monotonicMicros();
    if (code >= 0 && code <= 0xFF) {
      parser.feedByte(static_cast<uint8_t>(code), now);
    } else if (std::optional<DosKey> key = dosKeyOf(code, linuxConsole)) {
      parser.feedKey(*key, now);
    }
  }
  if (frame.notice) parser.discard();
  return any;
}

// Drops everything typed that the terminal holds, the terminal library has buffered (a
// half-received sequence too) and the parser has not yet handed over.
void TerminalFrontend::discardTypedKeys() {
  if (started && terminalOwned()) {
    tcflush(inputFd, TCIFLUSH);
    while (wgetch(keyWindow) != ERR) {
    }
  }
  parser.discard();
}

uint8_t TerminalFrontend::readKeyByte() {
  ensureOwned();
  for (;;) {
    if (parser.hasByte()) return parser.takeByte();
    handleSignalEvents();
    // Waiting is when a resize or a continue shows: the screen is kept current meanwhile.
    draw(lastState ? *lastState : videoState());
    readAvailableKeys();
    parser.expire(monotonicMicros());
    if (parser.hasByte()) continue;

    int timeoutMillis = -1;
    if (std::optional<uint64_t> deadline = parser.deadline()) {
      uint64_t now = monotonicMicros();
      timeoutMillis = *deadline > now ? static_cast<int>((*deadline - now + 999) / 1000) : 0;
    }
    pollfd waits[2] = {{inputFd, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
    int ready = poll(waits, signalWakeFd() >= 0 ? 2 : 1, timeoutMillis);
    if (ready < 0 && errno != EINTR) terminalLost();
    if (ready <= 0) continue;
    if (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) terminalLost();
    // Readable but nothing to read, again and again: the terminal is gone. (Keys without a
    // DOS meaning, such as F12, are something read.)
    if (waits[0].revents & POLLIN) {
      bool read = readAvailableKeys();
      emptyReads = read || parser.hasByte() || parser.deadline() ? 0 : emptyReads + 1;
      if (emptyReads > 100) terminalLost();
    }
  }
}

// The terminal hung up: give it back as far as it still can be, and end as a hang-up would.
void TerminalFrontend::terminalLost() {
  endProgramMode();
  std::signal(SIGHUP, SIG_DFL);
  std::raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

void TerminalFrontend::bell() {
  std::string_view ring = terminfo.ringBell;
  if (ring.empty()) ring = "\a";
  if (terminalOwned()) {
    if (!outputLost && !writeTerminal(ring.data(), ring.size())) outputLost = true;
  } else {
    writeStandardOutput("\a");
  }
}

void TerminalFrontend::writeConsole(std::string_view text) {
  // Once the screen is the program's, text reaches it through the emulated teletype instead.
  if (!terminalOwned()) writeStandardOutput(text);
  if (!started) consoleBeforeTakeOver += text;
}

void TerminalFrontend::sleepMicroseconds(uint64_t micros) {
  timespec wait{static_cast<time_t>(micros / 1000000u),
                static_cast<long>(micros % 1000000u) * 1000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void TerminalFrontend::restore() { endProgramMode(); }

}  // namespace

void installTerminalFrontend(void (*onBreak)(), std::string (*titleSource)()) {
  installFrontend(std::make_unique<TerminalFrontend>(onBreak, titleSource));
}
