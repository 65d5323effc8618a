/*
 * Resets the program's globals and calls its entry function inside the test process. Because state
 * outlives a run, resetProgram has to come before each test that needs a fresh start; runProgram
 * resets nothing itself.
 */
#include "support/program.h"

#include "catalogue/file_table.h"
#include "frame/lifecycle.h"
#include "settings/options.h"
#include "settings/run_state.h"
#include "options_screen/windows.h"
#include "platform/dos.h"
#include "platform/drives/disk_index.h"
#include "platform/drives/drive.h"
#include "platform/video.h"
#include "screen/screen.h"

ScriptedFrontend& resetProgram() {
  ScriptedFrontend& scripted = installScriptedFrontend();
  resetVideo();
  resetDos();
  for (uint8_t drive = 0; drive < 4; ++drive) setDrive(drive, nullptr);
  useDiskIndex(std::nullopt);  // no catalogue unless a test asks for one
  options = Options{};
  for (FileEntry& entry : fileTable) entry = FileEntry{};
  fileCount = 0;
  scanLeftOut = ScanLeftOut{};
  activeWindow = 1;
  maskFocus = srcFocus = destFocus = 0;
  tagListTop = 1;
  tagListCursor = 0;
  currentDrive = 0;
  vgaPresent = false;
  clusterBytes = 0;
  blankDiskClusters = blankDiskRootEntries = 0;
  screenBuffer = screenMemory();
  videoState().touched = false;
  return scripted;
}

int runProgram(const std::vector<std::string>& arguments) {
  // storage owns writable copies of the arguments and must be complete before pointers are taken.
  // One argument gives a count of 2 and three pointers, the last being the null that ends argv.
  std::vector<std::string> storage{"diskcram"};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return diskcramMain(static_cast<int>(storage.size()), argv.data());
}
