#include "frame/end_lines.h"

#include "platform/drives/floppy_mapping.h"

std::string endLines() {
  std::string lines;
  for (const WrittenFloppy& written : floppiesWritten()) {
    lines += driveLetter(written.drive) + " " + written.image.name + "  ";
    if (written.image.readable) {
      lines += std::to_string(written.image.files) +
               (written.image.files == 1 ? " file, " : " files, ") +
               std::to_string(written.image.bytes) + " bytes\n";
    } else {
      lines += "cannot be read now\n";
    }
  }
  return lines;
}
