#pragma once
// The real program in a pseudo-terminal: a folder of source files, its own configuration and
// data folders, and the environment a user's terminal would give it.

#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux_session.h"

struct ProgramFolders {
  TempDir source;  // the directory the program is started in (C:)
  TempDir config;  // XDG_CONFIG_HOME: DISKCRAM.CFG lives in its diskcram folder
  TempDir data;    // XDG_DATA_HOME: the default A: image lives in its diskcram folder

  std::string configFile() const { return (config.path() / "diskcram" / "DISKCRAM.CFG").string(); }
};

// The program the tests run: DISKCRAM_BINARY (set by CTest), else the program of the build tree
// the test was built in.
std::string programPath();

// Options for running the built program with `arguments` in the folders' source directory.
TmuxOptions programOptions(const ProgramFolders& folders, const std::string& arguments = "",
                           std::vector<std::pair<std::string, std::string>> environment = {});

// The disk check of a copy run onto A:: F10, then ENTER at "Insert disk in drive A:". True once
// the summary asks "View files before copying?", false at "Error: There are no tagged files."
// (and a failure of the test when neither comes).
bool checkDiskOfA(TmuxSession& session);
// The same up to the screen that `shown` names (a failure of the test when it does not come).
void checkDiskOfAUntil(TmuxSession& session, const char* shown);

// Presses Escape and checks that the program ends with status 0 and hands the terminal back: the
// main screen again, with what was on it before the start. Returns that console text.
std::string escapeAndExpectCleanEnd(TmuxSession& session);
