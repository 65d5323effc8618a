#pragma once
// Running the independent FAT tools (mtools, dosfstools) on the images the program writes.

#include <string>

struct ToolResult {
  int status = -1;     // exit status, -1 when the tool could not be run
  std::string output;  // standard output and standard error together
};

// Runs a shell command line (the tests build it from their own temporary paths).
ToolResult runTool(const std::string& commandLine);
// True when the program is on the PATH (or in /sbin, /usr/sbin).
bool haveTool(const std::string& name);
// Single-quotes a path for a command line.
std::string shellQuoted(const std::string& text);
