#pragma once
// Running the whole program in-process on the scripted front end.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/frontend/scripted.h"

// Puts every piece of program-wide state back to how a fresh process starts, installs a fresh
// scripted front end and returns it.
ScriptedFrontend& resetProgram();
// Makes `source` the current directory of C: and `root` its root (where DISKCRAM.CFG lives).
void useHostDrive(const std::filesystem::path& source, const std::filesystem::path& root);
// Runs the program with the given arguments (without the program name) and returns its status.
int runProgram(const std::vector<std::string>& arguments = {});
