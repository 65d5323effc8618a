#pragma once
// Files already on the destination: leave them, or move them all into the source directory and
// the file table.

#include <cstdint>
#include <string>

#include "platform/dos.h"

// 0 to go on with the run, or FFFFh to end it.
uint16_t handleFilesOnDestination();
// Moves one file found on the destination into the source directory, under its long name
// where it has one; true when its copy there is complete and the destination's file is gone.
// `dosName` receives the DOS name the source directory shows the file by.
bool moveFileToSource(const FindEntry& found, uint16_t counter, std::string& dosName);
