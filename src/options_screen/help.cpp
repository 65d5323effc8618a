/*
 * Shows two lines of help about the active window and returns after Escape. The window number
 * picks a pair of texts from a table, which go over the upper and lower message rows;
 * restoreKeyLegend then does the waiting and puts the legend and status line back.
 */
#include "options_screen/help.h"

#include "settings/options.h"
#include "options_screen/main_screen.h"
#include "options_screen/windows.h"
#include "screen/message_rows.h"

namespace {

// A line of help and the cells it covers on its message row.
struct HelpLine {
  const char* text;
  // Passed on with the text and not worked out from its length, so a changed text needs its width
  // checked by hand.
  int width;
};

struct HelpLines {
  HelpLine first;
  HelpLine second;
};

// One pair per window, 1 to 10.
constexpr HelpLines helpLines[10] = {
    {{"The destination drive must be a floppy drive.  Disk-Cram can support", 70},
     {"many formats, including all DOS, 800k, and Maxi formats.", 70}},
    {{"If 'Yes' is selected, files that are backed up are deleted afterwards.", 70},
     {"If 'No' is selected, then the files remain on the source.", 70}},
    {{"This option decides whether Disk-Cram considers files that match the", 72},
     {"file and attribute masks or files that you select by hand ('tag').", 70}},
    {{"This option allows masking of files by filename.  For example, a file", 70},
     {"mask of *.COM causes Disk-Cram to consider DOS COM files only.", 70}},
    {{"This masking regards file attribute bits.  Disk-Cram can consider", 70},
     {"files with set or clear bits, or ignore either or both bits.", 70}},
    {{"Here you can tag specific files for consideration.  Only tagged files", 70},
     {"are considered when filtering is set to 'Tags'.  Masks are ignored.", 70}},
    {{"This sets how the file attribute bits are handled on the source files", 70},
     {"after copying.  They can be set, cleared, or left unchanged.", 70}},
    {{"This sets how the file attribute bits are handled on the destination", 70},
     {"files after copying.  They can be set, cleared, or left as the source.", 70}},
    {{"Disk-Cram can give priority consideration to small or large files, or", 70},
     {"determine priority by how close a file is to the top of its directory.", 70}},
    {{"If 'Yes' is selected, Disk-Cram will ask for a volume label to be", 68},
     {"specified for the destination disk after the files have been copied.", 70}},
};

}  // namespace

void showHelp() {
  // Keeps the table index within 0 to 9: window 1 reads pair 0 and window 10 reads pair 9. With
  // another number no help is written, but the wait below still happens.
  if (activeWindow >= windowDestDrive && activeWindow <= windowPromptLabel) {
    const HelpLines& lines = helpLines[activeWindow - windowDestDrive];
    writeMessageRow(upperMessageRow, lines.first.text, lines.first.width, options.colorText);
    writeMessageRow(lowerMessageRow, lines.second.text, lines.second.width, options.colorText);
  }
  // The wait has to come before the redrawing, which overwrites both help lines.
  restoreKeyLegend(true);
}
