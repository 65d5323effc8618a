#pragma once
// The program's start and end.

// Runs the whole program and returns its exit status (0 to 3).
int diskcramMain(int argc, char** argv);
// The Ctrl-C and Ctrl-Break handler: changes nothing and resumes the interrupted call.
int breakHandler();
