/*
 * Each operation here becomes one run of the tmux client through tmux(), which collects its
 * standard output and waits for it to end. The constructor writes a configuration, then starts the
 * session "test" that the later commands target. Screen captures also go into `last`, so after a
 * failed waitForText or waitForScreen it holds the final capture examined. resize() keeps `rows`
 * in step with the window, because screenAtExit() computes its range from it.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

constexpr std::chrono::milliseconds pollInterval{10};

// The environment for tmux itself: without $TMUX, so that a test run inside tmux may still start
// a server of its own.
std::vector<std::string> tmuxEnvironment() {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) {
    // The comparison takes in the equals sign, so a variable such as TMUX_PANE is still passed on.
    if (std::strncmp(*variable, "TMUX=", 5) == 0) continue;
    variables.emplace_back(*variable);
  }
  return variables;
}

// The result points into the strings of `words`, so that vector must stay alive and unchanged
// until the spawn has returned. The closing null ends the list, as argv and envp require.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> list;
  for (std::string& word : words) list.push_back(word.data());
  list.push_back(nullptr);
  return list;
}

// A final line feed adds no empty row, but blank rows in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

}  // namespace

// Inside single quotes only the quote itself is special, so it closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'. An empty word becomes '' and still counts as
// an argument.
std::string shellQuote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

TmuxSession::TmuxSession(const TmuxOptions& options) : rows(options.rows) {
  socket = (dir.path() / "tmux.sock").string();
  // remain-on-exit keeps the dead pane, so its screen and exit status can still be read. Without
  // the status line the pane has all the rows asked for. screenAtExit() needs the history for the
  // row that scrolls off.
  dir.write("tmux.conf",
            "set -g remain-on-exit on\n"
            "set -g status off\n"
            "set -g history-limit 1000\n"
            "set -g default-terminal " +
                shellQuote(options.term) + "\n");
  // Two shells read this: the one tmux starts, then the inner sh, hence the quoting of the whole
  // command. Unsetting A, setting B to 1 and running "exec prog" gives: exec env -u 'A' 'B=1' sh
  // -c 'exec prog'. The -u options must precede the assignments; a name in both lists ends up set.
  std::string command = "exec env";
  for (const std::string& name : options.unset) command += " -u " + shellQuote(name);
  for (const auto& [name, value] : options.environment)
    command += " " + shellQuote(name + "=" + value);
  command += " sh -c " + shellQuote(options.command);
  std::vector<std::string> arguments = {"-f",          (dir.path() / "tmux.conf").string(),
                                        "new-session", "-d",
                                        "-s",          "test",
                                        "-x",          std::to_string(options.columns),
                                        "-y",          std::to_string(options.rows)};
  if (!options.cwd.empty()) {
    arguments.push_back("-c");
    arguments.push_back(options.cwd);
  }
  arguments.push_back(command);
  tmux(arguments);
}

// The server may already be gone, so a failing exit status is ignored. This body runs before the
// members are destroyed, while `dir` and `socket` are still usable.
TmuxSession::~TmuxSession() { tmux({"kill-server"}, false); }

std::string TmuxSession::tmux(std::vector<std::string> arguments, bool mustSucceed) {
  std::vector<std::string> argv = {"tmux", "-u", "-S", socket};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string errors = (dir.path() / "tmux.err").string();

  int output[2];
  // With close-on-exec the child keeps just the copy made on its standard output, not the two
  // original ends.
  if (pipe2(output, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  // Errors go to a file, which leaves a single pipe to drain. It is truncated on each run, so a
  // message belongs to the run that failed.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> environment = tmuxEnvironment();
  std::vector<char*> argp = pointers(argv);
  std::vector<char*> envp = pointers(environment);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the read loop below would never see end of file.
  close(output[1]);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (spawned != 0) {
    close(output[0]);
    throw std::runtime_error("cannot run tmux: " + std::string(strerror(spawned)));
  }
  std::string text;
  char buffer[4096];
  // Read to the end before waiting: a child blocked on a full pipe would never exit.
  for (;;) {
    ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(output[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok && mustSucceed) {
    std::ifstream in(errors);
    std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    throw std::runtime_error("tmux " + arguments.front() + " failed: " + message);
  }
  return text;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", "test"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  tmux(arguments);
}

// With -l tmux takes the text literally, so "Enter" arrives as five letters and not as the key.
void TmuxSession::sendText(std::string_view text) {
  tmux({"send-keys", "-t", "test", "-l", std::string(text)});
}

void TmuxSession::resize(int columns, int newRows) {
  tmux({"resize-window", "-t", "test", "-x", std::to_string(columns), "-y",
        std::to_string(newRows)});
  // Reached only if tmux succeeded, since tmux() throws otherwise.
  rows = newRows;
}

std::string TmuxSession::screen() { return last = tmux({"capture-pane", "-p", "-t", "test"}); }

std::string TmuxSession::screenWithColours() {
  return last = tmux({"capture-pane", "-p", "-e", "-t", "test"});
}

std::string TmuxSession::row(int r) {
  std::vector<std::string> all = lines(screen());
  // A negative row or one past the captured lines reads as empty.
  return r >= 0 && static_cast<size_t>(r) < all.size() ? all[static_cast<size_t>(r)] : "";
}

// Line -1 is the newest history line, where the scroll put the old top row. With 25 rows the range
// is -1 to 23, again 25 lines, and row 24 with tmux's message stays out.
std::string TmuxSession::screenAtExit() {
  return last =
             tmux({"capture-pane", "-p", "-t", "test", "-S", "-1", "-E", std::to_string(rows - 2)});
}

bool TmuxSession::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitForScreen(
      [&](const std::string& shown) { return shown.find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::waitForScreen(const std::function<bool(const std::string&)>& check,
                                std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Checking before looking at the clock gives even a zero timeout one try.
    if (check(screen())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pollInterval);
  }
}

bool TmuxSession::waitForFormat(std::string_view text, std::string_view expected,
                                std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (format(text) == expected) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pollInterval);
  }
}

bool TmuxSession::waitForExit(std::chrono::milliseconds timeout) {
  // tmux marks the pane dead when its terminal closes, and learns the status only once it has
  // reaped the process: wait for both. Debian's tmux calls libutempter as the terminal closes,
  // which puts in a SIGCHLD handler of its own for a moment; a program that ends just then is
  // never reaped (tmux issues #311, #4559). A SIGCHLD to this session's own server makes it look
  // again.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (format("#{pane_dead}") == "1") {
      // A normal exit fills the first format and a signal the second, so joined they are empty
      // until the process is reaped.
      if (!format("#{pane_dead_status}#{pane_dead_signal}").empty()) return true;
      kill(static_cast<pid_t>(std::stoi(format("#{pid}"))), SIGCHLD);
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pollInterval);
  }
}

std::string TmuxSession::format(std::string_view text) {
  std::string value = tmux({"display-message", "-p", "-t", "test", std::string(text)});
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

int TmuxSession::panePid() { return std::stoi(format("#{pane_pid}")); }

bool TmuxSession::alternateScreen() { return format("#{alternate_on}") == "1"; }

std::optional<int> TmuxSession::exitStatus() {
  std::string value = format("#{pane_dead_status}");
  // Empty while the program runs, and also when a signal ended it.
  if (value.empty()) return std::nullopt;
  return std::stoi(value);
}

std::optional<int> TmuxSession::exitSignal() {
  std::string value = format("#{pane_dead_signal}");
  if (value.empty()) return std::nullopt;
  return std::stoi(value);
}
