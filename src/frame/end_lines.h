#pragma once
// The lines the program prints when it has given the screen back: one for each floppy image it
// wrote to, with what the image holds now ("A: disks/disk01.img  29 files, 1450000 bytes"), what
// became of the catalogue of the disks when the run changed it ("Catalogue: ~/.local/share/
// diskcram/catalogue.csv"), and last what the filter would still choose and the blank disks of
// the last disk checked it needs ("Left in the folder: 312 files for 5 more disks").

#include <string>

std::string endLines();
