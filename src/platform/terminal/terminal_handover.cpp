#include "platform/terminal/terminal_handover.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>


namespace {

constexpr size_t maxBytes = 1024;

struct Handover {
  int inputFd = -1;
  int outputFd = -1;
  termios shellModes{};
  termios programModes{};
  char enterBytes[maxBytes] = {};
  size_t enterLength = 0;
  char leaveBytes[maxBytes] = {};
  size_t leaveLength = 0;
  char endBytes[maxBytes] = {};
  size_t endLength = 0;
};

Handover handover;
constexpr size_t maxFarewellBytes = 16 * 1024;
char farewell[maxFarewellBytes];
size_t farewellLength = 0;
volatile std::sig_atomic_t owned = 0;
volatile std::sig_atomic_t resizePending = 0;
volatile std::sig_atomic_t redrawPending = 0;
int wakePipe[2] = {-1, -1};
struct sigaction previousActions[NSIG];
std::terminate_handler previousTerminate = nullptr;

// Signals whose default action ends the process: the terminal goes back first. The real-time
// signals, SIGRTMIN to SIGRTMAX, end it too; their numbers are known only at run time.
constexpr int endingSignals[] = {
    // Requests, timers, limits and lost connections.
    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
    SIGPIPE, SIGPOLL, SIGPWR,
    // Faults and traps.
    SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

size_t copyBytes(char* target, std::string_view bytes) {
  size_t length = bytes.size() < maxBytes ? bytes.size() : maxBytes;
  std::memcpy(target, bytes.data(), length);
  return length;
}

// Blocks every signal while the terminal changes hands, so that a handler never sees it half
// given back.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved{};
};

void wake() {
  if (wakePipe[1] < 0) return;
  char byte = 'w';
  // A full pipe already wakes the wait; nothing to do about a failure here.
  [[maybe_unused]] ssize_t written = write(wakePipe[1], &byte, 1);
}

void (*breakKey)() = nullptr;  // what Ctrl-C runs

void onInterrupt(int) {
  int savedErrno = errno;
  if (breakKey) breakKey();
  errno = savedErrno;
}

void onResize(int) {
  int savedErrno = errno;
  resizePending = 1;
  wake();
  errno = savedErrno;
}

void onContinue(int) {
  int savedErrno = errno;
  // Stopped by SIGSTOP while owned: the shell may have changed the modes meanwhile.
  if (owned) {
    tcsetattr(handover.inputFd, TCSANOW, &handover.programModes);
    redrawPending = 1;
    wake();
  }
  errno = savedErrno;
}

void installHandler(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void onStop(int) {
  int savedErrno = errno;
  bool wasOwned = owned != 0;
  leaveProgramMode();
  installHandler(SIGTSTP, SIG_DFL, 0);
  raise(SIGTSTP);  // pending while this handler runs
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  installHandler(SIGTSTP, onStop, SA_RESTART);
  if (wasOwned) {
    enterProgramMode(true);
    redrawPending = 1;
    wake();
  }
  errno = savedErrno;
}

void writeFarewell() {
  const char* bytes = farewell;
  size_t length = farewellLength;
  while (length > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

void onEndingSignal(int signal, siginfo_t* info, void*) {
  endProgramMode();
  sigaction(signal, &previousActions[signal], nullptr);
  // A fault returns to the faulting instruction, which now meets the previous action (the
  // default, or a sanitizer's report). Anything else is raised again; it is delivered when this
  // handler returns, after the lines of the program's end.
  bool fault = (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL) &&
               info != nullptr && info->si_code > 0;
  if (fault) return;
  writeFarewell();
  raise(signal);
}

void onTerminate() {
  endProgramMode();
  if (previousTerminate) previousTerminate();
  std::abort();
}

void onExit() { endProgramMode(); }

// Gives the terminal back; at the end the end bytes follow.
void giveBack(bool ending) {
  SignalsBlocked blocked;
  if (!owned) return;
  owned = 0;
  writeTerminal(handover.leaveBytes, handover.leaveLength);
  if (ending) writeTerminal(handover.endBytes, handover.endLength);
  tcsetattr(handover.inputFd, TCSANOW, &handover.shellModes);
}

bool ignoredAtStart(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void installEndingHandler(int signal) {
  if (signal <= 0 || signal >= NSIG || ignoredAtStart(signal)) return;
  struct sigaction action {};
  action.sa_sigaction = onEndingSignal;
  action.sa_flags = SA_SIGINFO;
  sigfillset(&action.sa_mask);
  sigaction(signal, &action, &previousActions[signal]);
}

}  // namespace

void prepareHandover(int inputFd, int outputFd, const termios& shellModes,
                     const termios& programModes, std::string_view enterBytes,
                     std::string_view leaveBytes, std::string_view endBytes) {
  SignalsBlocked blocked;
  handover.inputFd = inputFd;
  handover.outputFd = outputFd;
  handover.shellModes = shellModes;
  handover.programModes = programModes;
  handover.enterLength = copyBytes(handover.enterBytes, enterBytes);
  handover.leaveLength = copyBytes(handover.leaveBytes, leaveBytes);
  handover.endLength = copyBytes(handover.endBytes, endBytes);
}

void setFarewellText(std::string_view text) {
  SignalsBlocked blocked;
  farewellLength = text.size() < maxFarewellBytes ? text.size() : maxFarewellBytes;
  std::memcpy(farewell, text.data(), farewellLength);
}

void enterProgramMode(bool writeEnterBytes) {
  SignalsBlocked blocked;
  if (owned || handover.inputFd < 0) return;
  tcsetattr(handover.inputFd, TCSANOW, &handover.programModes);
  if (writeEnterBytes) writeTerminal(handover.enterBytes, handover.enterLength);
  owned = 1;
}

void leaveProgramMode() { giveBack(false); }

void endProgramMode() { giveBack(true); }

bool terminalOwned() { return owned != 0; }

bool writeTerminal(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t written = write(handover.outputFd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

void installTerminalSignals(void (*onBreak)()) {
  breakKey = onBreak;
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;

  if (!ignoredAtStart(SIGINT)) installHandler(SIGINT, onInterrupt, SA_RESTART);
  installHandler(SIGWINCH, onResize, SA_RESTART);
  installHandler(SIGCONT, onContinue, SA_RESTART);
  if (!ignoredAtStart(SIGTSTP)) installHandler(SIGTSTP, onStop, SA_RESTART);
  for (int signal : endingSignals) installEndingHandler(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) installEndingHandler(signal);
  previousTerminate = std::set_terminate(onTerminate);
  std::atexit(onExit);
}

int signalWakeFd() { return wakePipe[0]; }

SignalEvents takeSignalEvents() {
  char buffer[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
  SignalEvents events;
  events.resized = resizePending != 0;
  resizePending = 0;
  events.redraw = redrawPending != 0;
  redrawPending = 0;
  return events;
}
