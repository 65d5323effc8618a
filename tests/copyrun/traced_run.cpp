/*
 * Builds the tmux commands that start a program directly or under strace, parses the log strace
 * writes, and reads /proc to find and inspect processes. Both option builders share one helper, so
 * a traced run differs from a direct one only in its launcher words and ASAN_OPTIONS. The waiting
 * and key-sending functions also ask tmux for pane_dead, which lets them report the program's end
 * as a result of its own.
 */
#include "copyrun/traced_run.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace {

constexpr const char* stracePath = "/usr/bin/strace";

// The command programOptions gives, with `launcher` (already quoted words) in front of the
// program.
TmuxOptions withCommand(const ProgramFolders& folders, const std::string& launcher,
                        const std::string& program, const Environment& environment) {
  TmuxOptions options = programOptions(folders, "", environment);
  // exec replaces the shell, so the pane's process becomes the program or strace itself;
  // tracedProgramPid depends on that when it looks for a child of the pane's pid. The launcher
  // goes in unquoted and must end with a blank unless it is empty.
  options.command = "printf 'console before start\\n'; exec " + launcher + shellQuote(program);
  return options;
}

}  // namespace

bool haveStrace() { return access(stracePath, X_OK) == 0; }

TmuxOptions directProgramOptions(const ProgramFolders& folders, const std::string& program,
                                 const Environment& environment) {
  return withCommand(folders, "", program, environment);
}

TmuxOptions tracedProgramOptions(const ProgramFolders& folders, const std::string& program,
                                 const std::string& log,
                                 const std::vector<std::string>& straceArguments,
                                 const Environment& environment) {
  // LeakSanitizer cannot run under a tracer and would end a sanitizer build with status 1.
  Environment traced = environment;
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The inherited value stays in front: "verbosity=1" becomes "verbosity=1:detect_leaks=0", while
  // an unset or empty one gives just "detect_leaks=0".
  traced.emplace_back("ASAN_OPTIONS",
                      std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
  std::string launcher = shellQuote(stracePath) + " -f -o " + shellQuote(log) + " ";
  for (const std::string& argument : straceArguments) launcher += shellQuote(argument) + " ";
  return withCommand(folders, launcher + "-- ", program, traced);
}

std::vector<TracedCall> tracedCalls(const std::string& log) {
  // "1234 pwrite64(5</x/a.img>, ..." with -f; the pid is missing while strace traces one process.
  static const std::regex call(R"(^(?:\[?(?:pid\s+)?\d+\]?\s+)?([a-z_][a-z0-9_]*)\()");
  std::vector<TracedCall> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    // The name must open the line, after an optional pid, and touch its parenthesis, so "1234 +++
    // exited" and "1234 <... read resumed>" do not match.
    if (std::regex_search(line, match, call)) calls.push_back({match[1].str(), line});
  }
  return calls;
}

int tracedProgramPid(TmuxSession& session) {
  std::string parent = std::to_string(session.panePid());
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // pid (comm) state ppid ...: comm may hold blanks and parentheses, so read from the last ')'.
    size_t close = text.rfind(')');
    // A process can vanish between the listing and the read; its text is then empty and it is
    // skipped.
    if (close == std::string::npos) continue;
    std::string fields = text.substr(close + 2);
    size_t blank = fields.find(' ');
    if (blank == std::string::npos) continue;
    // For "57 (a) b) S 41 57", fields is "S 41 57", blank is 1 and ppid becomes "41".
    std::string ppid = fields.substr(blank + 1, fields.find(' ', blank + 1) - blank - 1);
    if (ppid == parent) return std::stoi(name);
  }
  return 0;
}

char processState(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

Reached waitForTextOrEnd(TmuxSession& session, std::string_view text,
                         std::chrono::milliseconds timeout) {
  size_t which = 0;
  return waitForTextOrEnd(session, {std::string(text)}, which, timeout);
}

Reached waitForTextOrEnd(TmuxSession& session, const std::vector<std::string>& texts,
                         size_t& which, std::chrono::milliseconds timeout) {
  Reached reached = Reached::timeout;
  session.waitForScreen(
      [&](const std::string& screen) {
        // The order of texts decides when several are on the screen; a pass that finds none leaves
        // which at texts.size().
        for (which = 0; which < texts.size(); ++which) {
          if (screen.find(texts[which]) != std::string::npos) return (reached = Reached::text), true;
        }
        // Checked after the texts, so a program that shows its text and then ends still counts as
        // text.
        if (session.format("#{pane_dead}") == "1") reached = Reached::end;
        return reached != Reached::timeout;
      },
      timeout);
  return reached;
}

bool sendKeysUnlessEnded(TmuxSession& session, const std::vector<std::string>& keys) {
  if (session.format("#{pane_dead}") == "1") return false;
  try {
    session.sendKeys(keys);
  } catch (const std::runtime_error&) {
    // A failure while the pane is still alive is a real error and goes on to the caller.
    if (session.format("#{pane_dead}") == "1") return false;  // it ended between the two
    throw;
  }
  return true;
}
