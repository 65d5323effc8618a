// The terminal front end in a real pseudo-terminal (tmux), through the test driver program: the
// take-over and the console given back on every way of ending, key bytes, colours, the view, the
// small-terminal notice, interrupts and job control, frames during work and the keyboard flush.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

const std::string consoleLine = "driver: console before take-over";

TmuxOptions driverOptions(std::vector<std::pair<std::string, std::string>> environment = {}) {
  TmuxOptions options;
  options.command = "exec " + shellQuote(TERMINAL_DRIVER);
  options.unset = {"COLORTERM", "DISKCRAM_VGA", "LC_ALL", "LC_CTYPE"};
  options.environment = {{"LANG", "C.UTF-8"}};
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return options;
}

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
  for (size_t r = 5; r < rows.size() && r < 23; ++r) {
    std::string row = rows[r];
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (row.empty()) continue;
    if (!keys.empty()) keys += ' ';
    keys += row;
  }
  return keys;
}

bool waitForKeys(TmuxSession& session, const std::string& expected) {
  return session.waitForScreen(
      [&](const std::string& screen) { return keysShown(screen) == expected; });
}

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
  EXPECT_EQ(session.format("#{cursor_x},#{cursor_y} #{cursor_flag}"), "10,4 1");

  session.sendText("~2");
  ASSERT_TRUE(session.waitForExit()) << session.screen();
  EXPECT_EQ(session.exitStatus(), 2);
  expectConsoleBack(session);
  std::vector<std::string> rows = lines(session.lastScreen());
  for (size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << "row " << r;
}

// How a run of the driver ends: keys typed, or a signal sent, and what the exit reporter may say.
struct Ending {
  std::string name;
  int signal = 0;                  // sent to the driver, or 0
  std::string keys;                // typed instead
  std::string ended;               // "status N" or "signal N"
  std::string message;             // printed on the console after the terminal came back
};

// Whitespace-separated words of `stty -a`.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) {
    while (!word.empty() && word.back() == ';') word.pop_back();
    result.push_back(word);
  }
  return result;
}

// Runs the driver from a shell that saves the terminal modes before and after it, ends it as the
// case says, and checks that the terminal came back and the process ended as said. `term` is
// the terminal the pane says it is.
void expectEnding(const Ending& ending, const std::string& term = TmuxOptions().term) {
  SCOPED_TRACE(ending.name + " on " + term);
  TempDir dir;
  // A sanitizer build would catch the faults itself, report and exit with 1; here the signals
  // take their default course.
  TmuxOptions options =
      driverOptions({{"ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0"}});
  options.term = term;
  // The Linux console's palette sequences are not tmux's: the standard colours there.
  if (term == "linux") options.environment.emplace_back("DISKCRAM_VGA", "0");
  options.cwd = dir.path().string();
  options.command = "ulimit -c 0; stty -g > before; " + shellQuote(EXIT_REPORTER) + " ended " +
                    shellQuote(TERMINAL_DRIVER) + "; stty -g > after; stty -a > modes";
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
  EXPECT_EQ(session.exitStatus(), 0) << "the shell ran to its end";
  std::string ended = dir.read("ended");
  if (!ended.empty() && ended.back() == '\n') ended.pop_back();
  EXPECT_EQ(ended, ending.ended);
  EXPECT_EQ(dir.read("after"), dir.read("before")) << "terminal modes as before";
  std::vector<std::string> modes = words(dir.read("modes"));
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"}) {
    EXPECT_NE(std::find(modes.begin(), modes.end(), mode), modes.end())
        << mode << " in " << dir.read("modes");
  }
  expectConsoleBack(session);
  EXPECT_NE(session.lastScreen().find(ending.message), std::string::npos) << session.lastScreen();
}

std::string signalEnd(int signal) { return "signal " + std::to_string(signal); }

TEST(TerminalPty, EveryWayOfEndingGivesTheTerminalBack) {
  const Ending endings[] = {
      {"exit status 0", 0, "~0", "status 0", ""},
      {"exit status 3", 0, "~3", "status 3", ""},
      {"return from main", 0, "~r", "status 0", ""},
      {"abort", 0, "~a", signalEnd(SIGABRT), ""},
      {"uncaught exception", 0, "~t", signalEnd(SIGABRT), "uncaught on purpose"},
      {"SIGSEGV raised", 0, "~s", signalEnd(SIGSEGV), ""},
  };
  for (const Ending& ending : endings) expectEnding(ending);
}

// Every catchable signal whose default action ends the process ends it, by that signal, with the
// terminal given back first.
TEST(TerminalPty, EveryEndingSignalGivesTheTerminalBackAndEndsTheProcess) {
  struct Sent {
    const char* name;
    int signal;
  };
  std::vector<Sent> sent = {
      {"SIGTERM", SIGTERM},     {"SIGHUP", SIGHUP},       {"SIGQUIT", SIGQUIT},
      {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM},
      {"SIGPIPE", SIGPIPE},     {"SIGTRAP", SIGTRAP},     {"SIGXCPU", SIGXCPU},
      {"SIGXFSZ", SIGXFSZ},     {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
      {"SIGSYS", SIGSYS},       {"SIGABRT", SIGABRT},     {"SIGBUS", SIGBUS},
      {"SIGFPE", SIGFPE},       {"SIGILL", SIGILL},       {"SIGSEGV", SIGSEGV},
      {"SIGPOLL", SIGPOLL},     {"SIGPWR", SIGPWR},
#ifdef SIGSTKFLT
      {"SIGSTKFLT", SIGSTKFLT},
#endif
      {"SIGRTMIN", SIGRTMIN},   {"SIGRTMIN+1", SIGRTMIN + 1}, {"SIGRTMAX", SIGRTMAX},
  };
  for (const Sent& one : sent) expectEnding({one.name, one.signal, "", signalEnd(one.signal), ""});
}

// Without an alternate screen (the Linux console) the program's screen would stay: every ending
// clears it and prints what came before the take-over again from the top, the shell's next line
// below it.
TEST(TerminalPty, WithoutAnAlternateScreenEveryEndingPutsTheConsoleLineBackAtTheTop) {
  const Ending endings[] = {
      {"exit status 3", 0, "~3", "status 3", ""},
      {"return from main", 0, "~r", "status 0", ""},
      {"uncaught exception", 0, "~t", signalEnd(SIGABRT), "uncaught on purpose"},
      {"SIGSEGV raised", 0, "~s", signalEnd(SIGSEGV), ""},
      {"SIGTERM", SIGTERM, "", signalEnd(SIGTERM), ""},
      {"SIGHUP", SIGHUP, "", signalEnd(SIGHUP), ""},
  };
  for (const Ending& ending : endings) expectEnding(ending, "linux");
}

TEST(TerminalPty, KeysArriveAsDosKeyBytes) {
  struct Batch {
    std::vector<std::string> keys;  // tmux key names, or
    std::string text;               // text typed
    std::string bytes;
    std::vector<std::string> notUnder = {};  // TERMs under which these keys mean other things
  };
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
      // The keypad in application mode, which tmux-256color and screen do not name (dumb never
      // switches it on; vt100's entry names it as F5-F10 and the keypad's corners).
      {{"KPEnter", "KP0", "KP5", "KP9", "KP*", "KP+", "KP-", "KP.", "KP/"},
       "",
       "0D 30 35 39 2A 2B 2D 2E 2F",
       {"vt100", "dumb"}},
  };
  // tmux-256color names the shifted F keys; screen does not, vt100 of these keys names the
  // cursor keys and F1-F4 only, dumb none: there the key parser knows the sequences tmux sends.
  for (const char* term : {"tmux-256color", "screen", "vt100", "dumb"}) {
    SCOPED_TRACE(term);
    TmuxOptions options = driverOptions();
    options.term = term;
    TmuxSession session(options);
    ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
    std::string expected;
    for (const Batch& batch : batches) {
      if (std::find(batch.notUnder.begin(), batch.notUnder.end(), term) != batch.notUnder.end()) {
        continue;
      }
      if (batch.keys.empty()) {
        session.sendText(batch.text);
      } else {
        session.sendKeys(batch.keys);
      }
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
  session.sendKeys({"a"});
  ASSERT_TRUE(waitForKeys(session, "61")) << keysShown(session.lastScreen());
}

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
      EXPECT_NE(colours.find("48;2;0;0;170m1"), std::string::npos) << colours;
    } else {
      EXPECT_NE(colours.find("\x1b[44m1"), std::string::npos) << colours;
      EXPECT_EQ(colours.find("48;2;"), std::string::npos);
    }
    session.sendText("~c");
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
  session.resize(80, 25);
  ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
  EXPECT_EQ(session.row(1), "┌─┐│└┘░▒▓█é☺");
  session.sendText("k");
  EXPECT_TRUE(waitForKeys(session, "6B")) << session.lastScreen();
}

// Work that reads no key still shows its progress; what is typed meanwhile is dropped by the
// keyboard flush, however far the terminal got with it (in the terminal, or half read, as a lone
// Escape is until its time is up).
TEST(TerminalPty, WorkShowsItsProgressAndTheKeyboardFlushDropsWhatWasTyped) {
  TmuxSession session(driverOptions());
  ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
  session.sendText("~w");
  // The count the driver shows while it works, or "".
  auto workCount = [](const std::string& screen) {
    std::smatch count;
    static const std::regex working("WORKING ([0-9]+)");
    return std::regex_search(screen, count, working) ? count[1].str() : std::string();
  };
  std::string first;
  ASSERT_TRUE(session.waitForScreen([&](const std::string& screen) {
    first = workCount(screen);
    return !first.empty();
  })) << session.lastScreen();
  ASSERT_TRUE(session.waitForScreen([&](const std::string& screen) {
    std::string now = workCount(screen);
    return !now.empty() && now != first;
  })) << "the count moves on while the driver works\n" << session.lastScreen();

  session.sendText("ab\x1b");  // typed during the work: still in the terminal at the flush
  ASSERT_TRUE(session.waitForText("WORKED")) << session.lastScreen();
  session.sendText("~fx\x1b");  // x and Escape already read by the front end at the flush
  // The flush has run once the driver shows the f.
  ASSERT_TRUE(waitForKeys(session, "7E 77 7E 66")) << keysShown(session.lastScreen());
  session.sendText("k");
  ASSERT_TRUE(waitForKeys(session, "7E 77 7E 66 6B")) << keysShown(session.lastScreen());
}

TEST(TerminalPty, AnInterruptRunsTheBreakHandlerAndTheProgramGoesOn) {
  TmuxSession session(driverOptions());
  ASSERT_TRUE(session.waitForText("BREAKS: 0")) << session.lastScreen();
  int pid = driverPid(session);
  ASSERT_GT(pid, 0);
  // The count is shown after each key.
  ASSERT_EQ(kill(pid, SIGINT), 0);
  session.sendText("k");
  ASSERT_TRUE(waitForKeys(session, "6B")) << session.lastScreen();
  EXPECT_TRUE(session.waitForText("BREAKS: 1")) << session.lastScreen();
  ASSERT_EQ(kill(pid, SIGINT), 0);
  session.sendKeys({"C-c"});  // the key: a byte, no signal
  ASSERT_TRUE(waitForKeys(session, "6B 03")) << session.lastScreen();
  EXPECT_TRUE(session.waitForText("BREAKS: 2")) << session.lastScreen();
  EXPECT_EQ(session.format("#{pane_dead}"), "0");
}

TEST(TerminalPty, AStopGivesTheTerminalToTheShellAndFgTakesItBack) {
  TmuxOptions options = driverOptions({{"PS1", "shell$ "}});
  options.command = "exec bash --norc --noprofile -i";
  TmuxSession session(options);
  ASSERT_TRUE(session.waitForText("shell$")) << session.lastScreen();
  session.sendText(shellQuote(TERMINAL_DRIVER) + "\r");
  ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
  int pid = driverPid(session);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(session.waitForFormat("#{alternate_on}", "0"));
  ASSERT_TRUE(session.waitForText("Stopped")) << session.lastScreen();
  session.sendText("fg\r");
  ASSERT_TRUE(session.waitForFormat("#{alternate_on}", "1"));
  ASSERT_TRUE(session.waitForText("KEYS:")) << session.lastScreen();
  session.sendText("k");
  EXPECT_TRUE(waitForKeys(session, "6B")) << session.lastScreen();
  session.sendText("~0");
  ASSERT_TRUE(session.waitForFormat("#{alternate_on}", "0"));
  EXPECT_TRUE(session.waitForText(consoleLine)) << session.lastScreen();
}

}  // namespace
