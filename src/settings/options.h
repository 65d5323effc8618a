#pragma once
// Every user setting, the five colours and the "/v" flag, and the configuration file that keeps
// them. One instance for the whole run.

#include <cstdint>

struct Options {
  uint8_t destDrive = 0;           // 0 A:, 1 B:, 2 C:, 3 D:
  char fileMask[13] = "*.*";       // NUL-terminated, at most 12 characters
  char volumeLabel[13] = "";       // the label last entered
  uint8_t deleteSource = 1;        // 0 No, 1 Yes
  uint8_t filterMode = 1;          // 0 Masks, 1 Tags
  uint8_t srcReadOnlyAction = 2;   // 0 Clear, 1 Set, 2 Unchanged
  uint8_t srcArchiveAction = 2;
  uint8_t destReadOnlyAction = 2;  // 0 Clear, 1 Set, 2 As Source
  uint8_t destArchiveAction = 2;
  uint8_t readOnlyMask = 2;        // 0 Clear, 1 Set, 2 Ignore
  uint8_t archiveMask = 2;
  uint8_t priority = 1;            // 0 Small, 1 Large, 2 Standard
  uint8_t promptLabel = 0;         // 0 No, 1 Yes
  bool previewFiles = true;        // false after "/v"; never saved
  bool includeSubfolders = false;  // true after "/s": the tree beneath the folder; never saved
  uint8_t colorBackground = 1;
  uint8_t colorText = 14;
  uint8_t colorItem = 10;
  uint8_t colorFrame = 15;
  uint8_t colorHighlight = 15;
};

extern Options options;

// The configuration file in the root of the current drive.
constexpr char configurationPath[] = "\\DISKCRAM.CFG";

// Values of the option codes.
constexpr uint8_t filterMasks = 0;
constexpr uint8_t filterTags = 1;
constexpr uint8_t actionClear = 0;
constexpr uint8_t actionSet = 1;
constexpr uint8_t actionKeep = 2;  // Unchanged (source), As Source (destination), Ignore (masks)
constexpr uint8_t prioritySmall = 0;
constexpr uint8_t priorityLarge = 1;
constexpr uint8_t priorityStandard = 2;

// Reads the open configuration file (a DOS handle) into options. On success the handle is closed;
// on failure it is still open and the caller closes it.
bool loadOptions(int handle);
// Writes options to the configuration file; false when it could not be created or written in
// full (the caller tells the user).
bool saveOptions();
