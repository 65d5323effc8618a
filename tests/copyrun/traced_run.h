#pragma once
// The real program under strace in a pseudo-terminal, for the tests that kill it at one of its
// calls, stop it or slow its image down: the command line, the log read back, the process strace
// started, and waits for a screen text that also end when the program does.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/program_session.h"

bool haveStrace();

// Skips the test when strace is missing (scripts/setup-packages installs it).
#define REQUIRE_STRACE()                                                      \
  do {                                                                        \
    if (!haveStrace()) GTEST_SKIP() << "strace is not installed";             \
  } while (0)

using Environment = std::vector<std::pair<std::string, std::string>>;

// programOptions for `program` started directly in the folders' source directory.
TmuxOptions directProgramOptions(const ProgramFolders& folders, const std::string& program,
                                 const Environment& environment);
// The same with `program` started as `strace -f -o <log> <straceArguments> -- program`.
TmuxOptions tracedProgramOptions(const ProgramFolders& folders, const std::string& program,
                                 const std::string& log,
                                 const std::vector<std::string>& straceArguments,
                                 const Environment& environment);

// One call a strace log records: its name ("pwrite64", "renameat2") and the whole line.
struct TracedCall {
  std::string name;
  std::string line;
};
// The calls of a strace log in order; signals, exits and resumed halves left out.
std::vector<TracedCall> tracedCalls(const std::string& log);

// The process strace started for the pane (strace is the pane's process), or 0 when there is
// none.
int tracedProgramPid(TmuxSession& session);
// The state letter of /proc/<pid>/stat ('R', 'S', 't' ...), or 0 when there is no such process.
char processState(int pid);

enum class Reached { text, end, timeout };
// Waits until `text` is on the screen or the program has ended, whichever comes first.
Reached waitForTextOrEnd(TmuxSession& session, std::string_view text,
                         std::chrono::milliseconds timeout = TmuxSession::defaultTimeout);
// The same for the first of `texts` to come; `which` tells which one it was.
Reached waitForTextOrEnd(TmuxSession& session, const std::vector<std::string>& texts,
                         size_t& which,
                         std::chrono::milliseconds timeout = TmuxSession::defaultTimeout);
// Sends keys to a program that may end at any moment; false when it has ended.
bool sendKeysUnlessEnded(TmuxSession& session, const std::vector<std::string>& keys);
