#pragma once
// The command loop of the options screen: the program's only loop.

// Runs the options screen until the user leaves it.
void runCommandLoop();
