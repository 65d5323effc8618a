#pragma once
// Running the whole program in-process on the scripted front end.

#include <string>
#include <vector>

#include "support/scripted.h"

// Puts every piece of program-wide state back to how a fresh process starts, installs a fresh
// scripted front end and returns it.
ScriptedFrontend& resetProgram();
// Runs the program with the given arguments (without the program name) and returns its status.
int runProgram(const std::vector<std::string>& arguments = {});
