#pragma once
// The lines the program prints when it has given the screen back: one for each floppy image it
// wrote to, with what the image holds now ("A: disks/disk01.img  29 files, 1450000 bytes").

#include <string>

std::string endLines();
