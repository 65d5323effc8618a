#include "frame/window_title.h"

#include "platform/dos.h"
#include "settings/run_state.h"

std::string windowTitleNow() {
  std::string image = dosLastCheckedImage();
  if (image.empty()) return "Disk-Cram";
  std::string title = "Disk-Cram - " + image;
  // A disk of a series, once planned: its number, and the disks the candidates need with it.
  if (forecastReady && seriesDiskNumber != 0) {
    title += " (disk " + std::to_string(seriesDiskNumber) + " of " +
             std::to_string(seriesDiskNumber + disksAfterThis) + ")";
  }
  return title;
}
