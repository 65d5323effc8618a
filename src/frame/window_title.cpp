#include "frame/window_title.h"

#include "platform/dos.h"

std::string windowTitleNow() {
  std::string image = dosLastCheckedImage();
  return image.empty() ? "Disk-Cram" : "Disk-Cram - " + image;
}
