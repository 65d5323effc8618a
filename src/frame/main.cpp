// The real program: host drives, the terminal front end, then the system. After the terminal is
// given back, one line on standard output for each floppy image the program wrote to, so that
// the user can tell which images a session filled.

#include <cstdio>
#include <optional>
#include <string>

#include "frame/lifecycle.h"
#include "frame/window_title.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/floppy_mapping.h"
#include "platform/frontend.h"
#include "platform/terminal/terminal.h"

namespace {

// "A: disks/disk01.img  29 files, 1450000 bytes", one line per image written.
std::string writtenImageLines() {
  std::string lines;
  for (const WrittenFloppy& written : floppiesWritten()) {
    lines += driveLetter(written.drive) + " " + written.image.name + "  ";
    if (written.image.readable) {
      lines += std::to_string(written.image.files) +
               (written.image.files == 1 ? " file, " : " files, ") +
               std::to_string(written.image.bytes) + " bytes\n";
    } else {
      lines += "cannot be read now\n";
    }
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<std::string> problem = floppyFormatProblem()) {
    std::fprintf(stderr, "Disk-Cram: %s\n", problem->c_str());
    return 1;
  }
  setUpDrives();
  installTerminalFrontend(raiseBreak, windowTitleNow);
  int status = diskcramMain(argc, argv);
  frontend().restore();
  frontend().writeConsole(writtenImageLines());
  dosExit(status);
}
