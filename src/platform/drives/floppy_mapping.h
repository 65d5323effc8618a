#pragma once
// Where the floppy drives A: to D: come from, first match winning:
//   1. the environment variable DISKCRAM_A ... DISKCRAM_D (a path, or a numbered series of
//      them: "disks/disk%02d.img", see image_series.h);
//   2. the drive's description in the mtools configuration (/etc/mtools.conf, ~/.mtoolsrc,
//      $MTOOLSRC, read as mtools reads them), the first one whose file exists; its path is
//      taken literally;
//   3. for A: only, the series $XDG_DATA_HOME/diskcram/disk%02d.img (default
//      ~/.local/share/diskcram).
// An image of 1 or 3 that does not exist is a blank disk, created at the drive's check (for 3
// with its folder) in the format DISKCRAM_A_FORMAT ... DISKCRAM_D_FORMAT or DISKCRAM_FORMAT
// gives (a size in KB; 1440 when unset). A drive with no mapping stays empty: not ready.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/fat_image_drive.h"

// What the mapping looks at, so that tests can stand in for the real environment.
struct FloppyMappingInputs {
  std::function<std::optional<std::string>(const std::string&)> variable;  // the environment
  std::function<std::optional<std::string>(const std::string&)> userHome;  // ~user's folder
  std::function<std::optional<std::string>(const std::string&)> readFile;  // a file's text
  std::function<bool(const std::string&)> exists;
  // mtools' system files: the first that can be read, then the user's ones.
  std::vector<std::string> systemConfigs = {"/etc/mtools.conf", "/etc/default/mtools.conf"};
};

// The real environment, files and user database.
FloppyMappingInputs systemMappingInputs();

// The user's home: $HOME, else the user database.
std::optional<std::string> homeFolder(const FloppyMappingInputs& inputs);
// The folder a relative path is taken from, ending in '/': the one the program started in; and
// the home as shownPath takes it, ending in '/' ("" when there is none).
std::string startFolder();
std::string shownHome(const FloppyMappingInputs& inputs);
// The program's data folder: $XDG_DATA_HOME/diskcram, or ~/.local/share/diskcram (a relative
// XDG_DATA_HOME counts as unset).
std::optional<std::string> dataFolder(const FloppyMappingInputs& inputs);

// A file name of the mtools configuration with a leading ~ or ~user and every $VAR or ${VAR}
// expanded, as the shell would but without running one.
std::string expandMtoolsPath(std::string_view path, const FloppyMappingInputs& inputs);

// The images of A: to D:.
std::array<std::optional<FloppyImage>, 4> mapFloppyDrives(const FloppyMappingInputs& inputs);

// What is wrong with the format variables, for the user, when one of them is not the size of a
// standard floppy; nothing when all are right or unset.
std::optional<std::string> floppyFormatProblem(const FloppyMappingInputs& inputs);
std::optional<std::string> floppyFormatProblem();

// Fills drive table slots 0 to 3 (A: to D:) and gives the folders their images are in (of a
// series, the folder of its first image), as named: relative ones from the working folder.
std::vector<std::string> setUpFloppyDrives();

// An image a floppy drive of the table wrote to since the start.
struct WrittenFloppy {
  uint8_t drive = 0;  // 0 = A:
  ImageHeld image;
};

// Drive by drive, the images written to, each with what it holds now.
std::vector<WrittenFloppy> floppiesWritten();
