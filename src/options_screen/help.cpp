#include "options_screen/help.h"

#include "settings/options.h"
#include "options_screen/main_screen.h"
#include "options_screen/windows.h"
#include "screen/screen.h"

namespace {

struct HelpLines {
  const char* first;
  const char* second;
};

// One pair per window, 1 to 10, written with their trailing blanks.
constexpr HelpLines helpLines[10] = {
    {"The destination drive must be a floppy drive.  Disk-Cram can support  ",
     "many formats, including all DOS, 800k, and Maxi formats.              "},
    {"If 'Yes' is selected, files that are backed up are deleted afterwards.",
     "If 'No' is selected, then the files remain on the source.             "},
    {"This option decides whether Disk-Cram considers files that match the    ",
     "file and attribute masks or files that you select by hand ('tag').    "},
    {"This option allows masking of files by filename.  For example, a file ",
     "mask of *.COM causes Disk-Cram to consider DOS COM files only.        "},
    {"This masking regards file attribute bits.  Disk-Cram can consider     ",
     "files with set or clear bits, or ignore either or both bits.          "},
    {"Here you can tag specific files for consideration.  Only tagged files ",
     "are considered when filtering is set to 'Tags'.  Masks are ignored.   "},
    {"This sets how the file attribute bits are handled on the source files ",
     "after copying.  They can be set, cleared, or left unchanged.          "},
    {"This sets how the file attribute bits are handled on the destination  ",
     "files after copying.  They can be set, cleared, or left as the source."},
    {"Disk-Cram can give priority consideration to small or large files, or ",
     "determine priority by how close a file is to the top of its directory."},
    {"If 'Yes' is selected, Disk-Cram will ask for a volume label to be   ",
     "specified for the destination disk after the files have been copied.  "},
};

}  // namespace

void showHelp() {
  if (activeWindow >= windowDestDrive && activeWindow <= windowPromptLabel) {
    const HelpLines& lines = helpLines[activeWindow - windowDestDrive];
    putString(lines.first, 19, 5, options.colorText);
    putString(lines.second, 20, 5, options.colorText);
  }
  restoreKeyLegend(true);
}
