#pragma once
// What the terminal's title says while the program runs: "Disk-Cram", the floppy image that the
// last disk check took ("Disk-Cram - A: disks/disk01.img") and, for a disk of a series once it
// is planned, the forecast ("Disk-Cram - A: disks/disk03.img (disk 3 of 9)").

#include <string>

std::string windowTitleNow();
