#pragma once
// What the terminal's title says while the program runs: "Disk-Cram", and the floppy image that
// the last disk check took ("Disk-Cram - A: disks/disk01.img").

#include <string>

std::string windowTitleNow();
