#include "platform/terminal/terminfo_query.h"

#include <curses.h>
#include <term.h>

namespace {

std::string stringCapability(const char* name) {
  char* value = tigetstr(name);
  // tigetstr answers (char*)-1 for a name that is not a string capability, 0 when it is absent.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// A capability without its delays ("$<50>"): they mean waiting, not bytes to send.
std::string withoutPadding(std::string value) {
  for (size_t at = value.find("$<"); at != std::string::npos; at = value.find("$<", at)) {
    size_t end = value.find('>', at);
    if (end == std::string::npos) break;
    value.erase(at, end + 1 - at);
  }
  return value;
}

}  // namespace

TerminfoEntry readTerminfo(const char* term, int fd) {
  TerminfoEntry entry;
  int error = 0;
  if (term == nullptr || setupterm(term, fd, &error) != OK) return entry;
  entry.directColour = tigetflag("RGB") > 0 || tigetnum("RGB") > 0 ||
                       !stringCapability("RGB").empty() || tigetflag("Tc") > 0;
  entry.colours = tigetnum("colors");
  entry.enterScreen = stringCapability("smcup");
  entry.exitScreen = stringCapability("rmcup");
  entry.enterKeypad = stringCapability("smkx");
  entry.exitKeypad = stringCapability("rmkx");
  entry.wrapOff = stringCapability("rmam");
  entry.wrapOn = stringCapability("smam");
  entry.hideCursor = stringCapability("civis");
  entry.showCursor = stringCapability("cnorm");
  entry.resetAttributes = stringCapability("sgr0");
  entry.clearScreen = withoutPadding(stringCapability("clear"));
  entry.enterLineDrawing = stringCapability("smacs");
  entry.exitLineDrawing = stringCapability("rmacs");
  entry.lineDrawingPairs = stringCapability("acsc");
  entry.ringBell = stringCapability("bel");
  // The take-over builds its own entry (newterm); this one is not kept.
  del_curterm(cur_term);
  return entry;
}
