/*
 * Runs command lines through popen, gathering their output and exit status; haveTool() puts its
 * question to the shell the same way.
 */
#include "support/tools.h"

#include <cstdio>
#include <sys/wait.h>

ToolResult runTool(const std::string& commandLine) {
  ToolResult result;
  std::string full = "PATH=\"$PATH:/sbin:/usr/sbin\" MTOOLS_SKIP_CHECK=1 " + commandLine + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  int status = pclose(pipe);
  // A program the shell cannot find gives 127; -1 means popen failed or the shell did not exit
  // normally.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool haveTool(const std::string& name) {
  return runTool("command -v " + shellQuoted(name) + " >/dev/null").status == 0;
}

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}
