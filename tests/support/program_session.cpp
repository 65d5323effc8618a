/*
 * Locates the built program, describes how to start it in a terminal session and drives the key
 * sequences that tests share. The helpers taking a session expect the program to be running
 * already and put the last captured screen into their failure messages. escapeAndExpectCleanEnd
 * finishes the program, so it comes last.
 */
#include "support/program_session.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

// Without the variable, the search climbs from the test executable's folder until one holds
// src/diskcram, stopping at the root, which is its own parent. If the link cannot be read, the
// path is empty and the loop is skipped, leaving the bare name.
std::string programPath() {
  if (const char* binary = std::getenv("DISKCRAM_BINARY")) return binary;
  std::error_code error;
  std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe", error);
  for (std::filesystem::path dir = here.parent_path(); !dir.empty() && dir != dir.parent_path();
       dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "src" / "diskcram")) return (dir / "src" / "diskcram").string();
  }
  return "diskcram";
}

// exec replaces the shell, so the exit status seen is the program's own. arguments is appended
// unquoted: it may hold several words, and the caller quotes what needs it.
TmuxOptions programOptions(const ProgramFolders& folders, const std::string& arguments,
                           std::vector<std::pair<std::string, std::string>> environment) {
  TmuxOptions options;
  // The console line shows what was on the screen before the program started.
  options.command = "printf 'console before start\\n'; exec " +
                    shellQuote(programPath()) + (arguments.empty() ? "" : " " + arguments);
  options.cwd = folders.source.path().string();
  options.unset = {"COLORTERM",         "DISKCRAM_VGA",      "LC_ALL",
                   "LC_CTYPE",          "MTOOLSRC",          "DISKCRAM_A",
                   "DISKCRAM_B",        "DISKCRAM_C",        "DISKCRAM_D",
                   "DISKCRAM_FORMAT",   "DISKCRAM_A_FORMAT", "DISKCRAM_B_FORMAT",
                   "DISKCRAM_C_FORMAT", "DISKCRAM_D_FORMAT", "DISKCRAM_TITLE",
                   "DISKCRAM_CATALOGUE"};
  options.environment = {{"LANG", "C.UTF-8"},
                         {"HOME", folders.data.path().string()},
                         {"XDG_CONFIG_HOME", folders.config.path().string()},
                         {"XDG_DATA_HOME", folders.data.path().string()}};
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return options;
}

bool checkDiskOfA(TmuxSession& session) {
  session.sendKeys({"F10"});
  if (!session.waitForText("Insert disk in drive A: and press ENTER.")) {
    ADD_FAILURE() << session.lastScreen();
    return false;
  }
  session.sendKeys({"Enter"});
  // Waiting for either outcome ends the wait promptly when no files are tagged, instead of letting
  // it time out.
  const bool checked = session.waitForScreen([](const std::string& screen) {
    return screen.find("View files before copying?") != std::string::npos ||
           screen.find("Error: There are no tagged files.") != std::string::npos;
  });
  if (!checked) ADD_FAILURE() << session.lastScreen();
  return checked &&
         session.lastScreen().find("View files before copying?") != std::string::npos;
}

// ASSERT_TRUE needs a void function and leaves only this one, so a caller goes on after a failure
// unless it checks for it.
void checkDiskOfAUntil(TmuxSession& session, const char* shown) {
  session.sendKeys({"F10"});
  ASSERT_TRUE(session.waitForText("Insert disk in drive A: and press ENTER."))
      << session.lastScreen();
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitForText(shown)) << session.lastScreen();
}

std::string escapeAndExpectCleanEnd(TmuxSession& session) {
  session.sendKeys({"Escape"});
  EXPECT_TRUE(session.waitForExit()) << session.lastScreen();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_FALSE(session.alternateScreen());
  std::string console = session.screenAtExit();
  // rfind with position 0 can match only at the start, making this a prefix test.
  EXPECT_EQ(console.rfind("console before start\n", 0), 0u) << console;
  return console;
}
