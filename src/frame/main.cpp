// The real program: host drives, the terminal front end, then the system. After the terminal is
// given back, one line on standard output for each floppy image the program wrote to, so that
// the user can tell which images a session filled.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "frame/end_lines.h"
#include "frame/lifecycle.h"
#include "frame/window_title.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/floppy_mapping.h"
#include "platform/frontend.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_handover.h"
#include "settings/run_state.h"

namespace {

// DISKCRAM_DATES: "source" keeps each file's own write date on its copy and on a moved file,
// "written" (or unset) dates copies as they are written. What is wrong with any other value.
std::optional<std::string> readDatesSetting() {
  const char* value = std::getenv("DISKCRAM_DATES");
  std::string dates = value ? value : "";
  if (dates.empty() || dates == "written") return std::nullopt;
  if (dates == "source") {
    keepFileDates = true;
    return std::nullopt;
  }
  return "DISKCRAM_DATES=" + dates + " is neither source nor written.";
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> problem = floppyFormatProblem();
  if (!problem) problem = readDatesSetting();
  if (problem) {
    std::fprintf(stderr, "Disk-Cram: %s\n", problem->c_str());
    return 1;
  }
  setUpDrives();
  installTerminalFrontend(raiseBreak, windowTitleNow);
  // A signal that ends the program prints the lines as they stood after the last copy run.
  afterCopyRun = [] { setFarewellText(endLines()); };
  int status = diskcramMain(argc, argv);
  frontend().restore();
  frontend().writeConsole(endLines());
  dosExit(status);
}
