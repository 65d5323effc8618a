// The real program: host drives, the terminal front end, then the system.

#include "frame/lifecycle.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/frontend/terminal.h"

int main(int argc, char** argv) {
  setUpDrives();
  installTerminalFrontend(raiseBreak);
  dosExit(diskcramMain(argc, argv));
}
