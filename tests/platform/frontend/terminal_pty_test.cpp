// The terminal front end in a real pseudo-terminal (tmux), through the test driver program: the
// take-over and the console given back on every way of ending, key bytes, colours, the view, the
// small-terminal notice, interrupts and job control.

#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

// Expected as the console's whole first row once the driver has ended, and awaited in the job
// control test after the driver leaves the alternate screen.
const std::string consoleLine = "driver: console before take-over";

// The exec replaces the shell with the driver, so the exit status the session reports is the
// driver's own; tests that need a shell afterwards overwrite the command.
TmuxOptions driverOptions(std::vector<std::pair<std::string, std::string>> environment = {}) {
  TmuxOptions options;
  options.command = "exec " + shellQuote(TERMINAL_DRIVER);
  // Colour variables inherited from the developer's shell would change what the driver shows, and
  // LC_ALL or LC_CTYPE would take precedence over the LANG set below.
  options.unset = {"COLORTERM", "DISKCRAM_VGA", "LC_ALL", "LC_CTYPE"};
  options.environment = {{"LANG", "C.UTF-8"}};
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return options;
}

// A final newline adds no empty row, and empty text gives an empty vector, so callers check for
// that before they index.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

// The key bytes the driver shows from row 5 on, as one line of hex.
std::string keysShown(const std::string& screen) {
  std::vector<std::string> rows = lines(screen);
  std::string keys;
  // The upper bound is exclusive, so rows 5 to 22 are read, or fewer when the captured text is
  // shorter.
  for (size_t r = 5; r < rows.size() && r < 23; ++r) {
    std::string row = rows[r];
    while (!row.empty() && row.back() == ' ') row.pop_back();
    // Blank rows add no separator. Rows "00 3B " and "00 54" come out as "00 3B 00 54", so a list
    // that wraps still compares as one line.
    if (row.empty()) continue;
    if (!keys.empty()) keys += ' ';
    keys += row;
  }
  return keys;
}

// The whole list must match, from the first key since the driver started. One byte too many or too
// few keeps this waiting until the session gives up.
bool waitForKeys(TmuxSession& session, const std::string& expected) {
  return session.waitForScreen(
      [&](const std::string& screen) { return keysShown(screen) == expected; });
}

// Gives -1 when the top row shows no pid. Callers must assert a positive value before kill, since
// kill(-1, ...) would signal every process the user may signal.
int driverPid(TmuxSession& session) {
  std::smatch match;
  std::string top = session.row(0);
  if (!std::regex_search(top, match, std::regex("pid ([0-9]+)"))) return -1;
  return std::stoi(match[1]);
}

// The console after the driver ended: its own line and nothing of the program's screen.
void expectConsoleBack(TmuxSession& session) {
  EXPECT_FALSE(session.alternateScreen());
  std::vector<std::string> rows = lines(session.screenAtExit());
  // Guards rows[0]. A failed ASSERT returns from this helper only, and the calling test carries
  // on.
  ASSERT_FALSE(rows.empty()) << session.lastScreen();
  EXPECT_EQ(rows[0], consoleLine) << session.lastScreen();
  EXPECT_EQ(session.lastScreen().find("KEYS:"), std::string::npos) << session.lastScreen();
  EXPECT_EQ(session.lastScreen().find("TERMINAL DRIVER"), std::string::npos)
      << session.lastScreen();
}

TEST(TerminalPty, TakesTheScreenOverAndGivesTheConsoleBackAtExit) {
  TmuxSession session(driverOptions());
  ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
  EXPECT_TRUE(session.alternateScreen());
  EXPECT_EQ(session.row(1), "┌─┐│└┘░▒▓█é☺");
  EXPECT_NE(session.row(0).find("VGA=0"), std::string::npos) << session.row(0);
  // tmux counts from zero: column 10, row 4, and flag 1 for a visible cursor.
  EXPECT_EQ(session.format("#{cursor_x},#{cursor_y} #{cursor_flag}"), "10,4 1");

  session.sendText("~2");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 2);
  expectConsoleBack(session);
  std::vector<std::string> rows = lines(session.lastScreen());
  for (size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << "row " << r;
}

// A non-zero signal takes precedence, and the keys are typed only when it is 0.
struct Ending {
  const char* name;
  int signal;                 // sent to the driver, or 0
  const char* keys;           // typed instead
  std::vector<int> statuses;  // what the shell may see as $?
  const char* message;        // printed on the console after the terminal came back, or ""
};

TEST(TerminalPty, EveryWayOfEndingGivesTheTerminalBack) {
  // A shell reports death by a signal as 128 plus its number, so SIGTERM (15) gives 143 and
  // SIGABRT (6) gives 134.
  const Ending endings[] = {
      {"exit status 0", 0, "~0", {0}, ""},
      {"return from main", 0, "~r", {0}, ""},
      {"SIGTERM", SIGTERM, "", {128 + SIGTERM}, ""},
      {"SIGHUP", SIGHUP, "", {128 + SIGHUP}, ""},
      {"SIGQUIT", SIGQUIT, "", {128 + SIGQUIT}, ""},
      {"abort", 0, "~a", {128 + SIGABRT}, ""},
      {"uncaught exception", 0, "~t", {128 + SIGABRT}, "uncaught on purpose"},
      // A sanitizer build reports the fault itself and exits with 1.
      {"SIGSEGV", 0, "~s", {128 + SIGSEGV, 1}, ""},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    // A fresh directory for each ending, so the before, status and after files can only come from
    // this run.
    TempDir dir;
    TmuxOptions options = driverOptions();
    options.cwd = dir.path().string();
    // No exec here: the shell must outlive the driver to write the last two files. The echo comes
    // straight after the driver because stty would replace $?. The ulimit keeps the crashing
    // endings from leaving core files.
    options.command = "ulimit -c 0; stty -g > before; " + shellQuote(TERMINAL_DRIVER) +
                      "; echo $? > status; stty -g > after";
    TmuxSession session(options);
    ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
    if (ending.signal != 0) {
      int pid = driverPid(session);
      ASSERT_GT(pid, 0) << session.lastScreen();
      ASSERT_EQ(kill(pid, ending.signal), 0);
    } else {
      session.sendText(ending.keys);
    }
    ASSERT_TRUE(session.waitForExit()) << session.screen();
    // This is the status of the last stty; the driver's own status is in the file read below.
    EXPECT_EQ(session.exitStatus(), 0) << "the shell ran to its end";
    std::string status = dir.read("status");
    bool expected = false;
    for (int allowed : ending.statuses)
      expected = expected || status == std::to_string(allowed) + "\n";
    EXPECT_TRUE(expected) << "status " << status;
    // stty -g prints the settings as one line of text, so comparing the strings compares them all.
    EXPECT_EQ(dir.read("after"), dir.read("before")) << "terminal modes as before";
    expectConsoleBack(session);
    // An empty message is found at position 0 of any screen, so endings without one pass here.
    EXPECT_NE(session.lastScreen().find(ending.message), std::string::npos) << session.lastScreen();
  }
}

TEST(TerminalPty, KeysArriveAsDosKeyBytes) {
  struct Batch {
    std::vector<std::string> keys;  // tmux key names, or
    std::string text;               // text typed
    std::string bytes;
  };
  // Function and Alt keys give 00 and a scan code, and typed characters give one code page 437
  // byte each, so é is 82 although UTF-8 sends two bytes. Escape has a batch to itself: the next
  // key is sent only after 1B is shown, so the two can't be read together as an Alt key.
  const std::vector<Batch> batches = {
      {{"F1", "S-F1", "F10", "S-F10", "F4", "S-F4", "S-F8"},
       "",
       "00 3B 00 54 00 44 00 5D 00 3E 00 57 00 5B"},
      {{"Up", "Home", "PPage", "Left", "Right", "End", "Down", "NPage", "IC", "DC"},
       "",
       "00 48 00 47 00 49 00 4B 00 4D 00 4F 00 50 00 51 00 52 00 53"},
      {{"BSpace", "Tab", "Enter", "C-c", "C-a", "C-q", "C-s", "C-z"},
       "",
       "08 09 0D 03 01 11 13 1A"},
      {{"M-q", "M-x", "M-o", "M-d", "M-w"}, "", "00 10 00 2D 00 18 00 20 00 11"},
      {{"Escape"}, "", "1B"},
      {{}, "a é☺", "61 20 82 01"},
  };
  // tmux-256color names the shifted F keys; screen does not, so there they are defined.
  for (const char* term : {"tmux-256color", "screen"}) {
    SCOPED_TRACE(term);
    TmuxOptions options = driverOptions();
    options.term = term;
    TmuxSession session(options);
    ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
    std::string expected;
    for (const Batch& batch : batches) {
      if (batch.keys.empty()) {
        session.sendText(batch.text);
      } else {
        session.sendKeys(batch.keys);
      }
      // The driver keeps earlier keys on screen, so the expected text grows with each batch.
      expected += (expected.empty() ? "" : " ") + batch.bytes;
      ASSERT_TRUE(waitForKeys(session, expected))
          << "expected " << expected << "\nshown    " << keysShown(session.lastScreen());
    }
  }
}

// A key without a DOS meaning gives nothing, however often it comes (F12 held down): the
// program never takes it for a terminal that has gone.
TEST(TerminalPty, KeysWithoutADosMeaningAreIgnoredHoweverMany) {
  TmuxSession session(driverOptions());
  ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
  for (int i = 0; i < 150; ++i) session.sendKeys({"F12"});  // one write each
  // A marker after the flood: if the list is exactly 61, no F12 left a byte and the driver still
  // reads keys.
  session.sendKeys({"a"});
  ASSERT_TRUE(waitForKeys(session, "61")) << keysShown(session.lastScreen());
}

// DISKCRAM_VGA decides when it is set: 0 turns the colours off despite COLORTERM, and 1 turns them
// on without it.
TEST(TerminalPty, ColoursComeFromTheDacWhereTheTerminalShowsThem) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> environment;
    bool effects;
  } cases[] = {
      {{{"COLORTERM", "truecolor"}}, true},
      {{}, false},
      {{{"COLORTERM", "24bit"}, {"DISKCRAM_VGA", "0"}}, false},
      {{{"DISKCRAM_VGA", "1"}}, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.environment.empty()
                     ? "plain"
                     : test.environment.front().first + "=" + test.environment.front().second);
    TmuxSession session(driverOptions(test.environment));
    ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
    EXPECT_NE(session.row(0).find(test.effects ? "VGA=1" : "VGA=0"), std::string::npos)
        << session.row(0);
    std::string colours = session.screenWithColours();
    // Row 3, column 1: background colour 1, blue, DAC entry 1 = 0,0,42.
    if (test.effects) {
      // DAC value 42 widens to (42<<2)|(42>>4) = 168|2 = 170. The "m1" ties the colour to the cell
      // that shows the character 1.
      EXPECT_NE(colours.find("48;2;0;0;170m1"), std::string::npos) << colours;
    } else {
      EXPECT_NE(colours.find("\x1b[44m1"), std::string::npos) << colours;
      EXPECT_EQ(colours.find("48;2;"), std::string::npos);
    }
    session.sendText("~c");
    // Waiting for the bytes of ~c keeps the capture below from being taken before the driver has
    // handled them.
    ASSERT_TRUE(waitForKeys(session, "7E 63"));
    colours = session.screenWithColours();
    if (test.effects) {
      // 10,20,30 widened as (v<<2)|(v>>4).
      EXPECT_NE(colours.find("48;2;40;81;121m1"), std::string::npos) << colours;
    } else {
      EXPECT_NE(colours.find("\x1b[44m1"), std::string::npos) << colours;
    }
    session.sendText("~0");
    ASSERT_TRUE(session.waitForExit());
    // The console is back in its own colours.
    colours = session.screenWithColours();
    EXPECT_EQ(colours.find("48;2;"), std::string::npos) << colours;
    EXPECT_EQ(colours.find("\x1b[44m"), std::string::npos) << colours;
  }
}

TEST(TerminalPty, TheViewFollowsTheCrtcAndTheCursorTheBios) {
  TmuxSession session(driverOptions());
  ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
  // The view moves on by one cell, so the title loses its first letter at the left edge.
  session.sendText("~p");
  ASSERT_TRUE(session.waitForScreen([](const std::string& screen) {
    return screen.starts_with("ERMINAL DRIVER");
  })) << session.lastScreen();
  session.sendText("~h");
  EXPECT_TRUE(session.waitForFormat("#{cursor_flag}", "0"));
  session.sendText("~v");
  EXPECT_TRUE(session.waitForFormat("#{cursor_flag} #{cursor_x},#{cursor_y}", "1 20,10"));
}

TEST(TerminalPty, ASmallTerminalGetsANoticeAndTheScreenComesBack) {
  TmuxSession session(driverOptions());
  ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
  session.resize(60, 20);
  ASSERT_TRUE(session.waitForText("Disk-Cram needs 80x25 or more; this terminal is 60x20."))
      << session.lastScreen();
  EXPECT_EQ(session.screen().find("KEYS:"), std::string::npos);
  // Exactly the smallest size the notice accepts.
  session.resize(80, 25);
  ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
  EXPECT_EQ(session.row(1), "┌─┐│└┘░▒▓█é☺");
  session.sendText("k");
  EXPECT_TRUE(waitForKeys(session, "6B")) << session.lastScreen();
}

TEST(TerminalPty, AnInterruptRunsTheBreakHandlerAndTheProgramGoesOn) {
  TmuxSession session(driverOptions());
  ASSERT_TRUE(session.waitForText("BREAKS: 0")) << session.lastScreen();
  int pid = driverPid(session);
  ASSERT_GT(pid, 0);
  // The count is shown after each key.
  ASSERT_EQ(kill(pid, SIGINT), 0);
  // This key makes the driver show the new count, so it has to follow the signal.
  session.sendText("k");
  ASSERT_TRUE(waitForKeys(session, "6B")) << session.lastScreen();
  EXPECT_TRUE(session.waitForText("BREAKS: 1")) << session.lastScreen();
  ASSERT_EQ(kill(pid, SIGINT), 0);
  session.sendKeys({"C-c"});  // the key: a byte, no signal
  ASSERT_TRUE(waitForKeys(session, "6B 03")) << session.lastScreen();
  // The count rises by one for the second SIGINT, while Ctrl-C only adds the byte 03.
  EXPECT_TRUE(session.waitForText("BREAKS: 2")) << session.lastScreen();
  EXPECT_EQ(session.format("#{pane_dead}"), "0");
}

TEST(TerminalPty, AStopGivesTheTerminalToTheShellAndFgTakesItBack) {
  TmuxOptions options = driverOptions({{"PS1", "shell$ "}});
  // Stopping and fg need an interactive shell as the driver's parent. Skipping the startup files
  // keeps the user's settings from changing the prompt awaited below.
  options.command = "exec bash --norc --noprofile -i";
  TmuxSession session(options);
  ASSERT_TRUE(session.waitForText("shell$")) << session.lastScreen();
  session.sendText(shellQuote(TERMINAL_DRIVER) + "\r");
  ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
  int pid = driverPid(session);
  ASSERT_GT(pid, 0);
  // Sent with kill because Ctrl-Z typed at the driver arrives as the byte 1A and stops nothing.
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(session.waitForFormat("#{alternate_on}", "0"));
  // Bash prints this once it has noticed the stop, so fg is not typed while the driver could still
  // be reading the terminal.
  ASSERT_TRUE(session.waitForText("Stopped")) << session.lastScreen();
  session.sendText("fg\r");
  ASSERT_TRUE(session.waitForFormat("#{alternate_on}", "1"));
  ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
  session.sendText("k");
  EXPECT_TRUE(waitForKeys(session, "6B")) << session.lastScreen();
  session.sendText("~0");
  // Bash lives on after the driver, so leaving the alternate screen marks the end here instead of
  // the session's exit.
  ASSERT_TRUE(session.waitForFormat("#{alternate_on}", "0"));
  EXPECT_TRUE(session.waitForText(consoleLine)) << session.lastScreen();
}

}  // namespace
