#pragma once
// A program in a pseudo-terminal: a detached tmux session on a server of its own (private socket,
// no user configuration), fed keys and read back by its screen. Every wait polls the screen or
// the pane's state until a deadline; nothing sleeps and hopes. The server, and with it the
// program, ends with the session object.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

struct TmuxOptions {
  std::string
      command;      // a shell command line; "exec prog ..." makes the program the pane's process
  std::string cwd;  // empty: the test's own
  std::vector<std::pair<std::string, std::string>> environment;  // set for the command
  std::vector<std::string> unset;                                // removed from its environment
  int columns = 80;
  int rows = 25;
  std::string term = "tmux-256color";  // TERM inside the pane
};

class TmuxSession {
 public:
  static constexpr std::chrono::milliseconds defaultTimeout{15000};

  // Starts the command; throws std::runtime_error when tmux cannot.
  explicit TmuxSession(const TmuxOptions& options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys by tmux name ("F1", "S-F1", "Escape", "M-q", "C-c", "Enter", "Up", "BSpace"), written to
  // the terminal back to back (so "Escape" then "q" arrive as Alt-q).
  void sendKeys(const std::vector<std::string>& keys);
  // Text written as typed.
  void sendText(std::string_view text);
  void resize(int columns, int rows);

  // The visible screen: its rows joined by line feeds, trailing blanks cut.
  std::string screen();
  // The same with colours and attributes as SGR sequences (capture-pane -e).
  std::string screenWithColours();
  // Row r of the visible screen.
  std::string row(int r);
  // Once the program has ended: the screen as it was then. (tmux scrolls it up one row to write
  // its "Pane is dead" line; that line is left out.)
  std::string screenAtExit();

  // Waits until `text` is on the screen; on false, lastScreen() shows what was there.
  bool waitForText(std::string_view text, std::chrono::milliseconds timeout = defaultTimeout);
  // Waits until the screen satisfies `check`.
  bool waitForScreen(const std::function<bool(const std::string&)>& check,
                     std::chrono::milliseconds timeout = defaultTimeout);
  // Waits until a tmux format (e.g. "#{alternate_on}") has the value `expected`.
  bool waitForFormat(std::string_view format, std::string_view expected,
                     std::chrono::milliseconds timeout = defaultTimeout);
  bool waitForExit(std::chrono::milliseconds timeout = defaultTimeout);
  const std::string& lastScreen() const { return last; }

  // A tmux format of the pane ("#{cursor_x}", "#{pane_pid}" ...).
  std::string format(std::string_view format);
  int panePid();
  bool alternateScreen();
  // How the program ended: its exit status, or the signal that ended it.
  std::optional<int> exitStatus();
  std::optional<int> exitSignal();

 private:
  // Runs tmux on this session's server; its standard output, or throws when tmux fails.
  std::string tmux(std::vector<std::string> arguments, bool mustSucceed = true);

  TempDir dir;
  std::string socket;
  int rows;
  std::string last;
};

// Quotes a word for the shell.
std::string shellQuote(std::string_view word);
