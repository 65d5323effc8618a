// Runs a program in the foreground and writes how it ended to a file: "signal N" when a signal
// ended it, "status N" when it exited. The pseudo-terminal tests need it where the shell's $?
// cannot tell a signal from an exit status of 128 + N.
//   exit_reporter FILE PROGRAM [ARGUMENTS...]

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: exit_reporter FILE PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 2;
  }
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 2;
  if (WIFSIGNALED(status)) {
    std::fprintf(report, "signal %d\n", WTERMSIG(status));
  } else {
    std::fprintf(report, "status %d\n", WEXITSTATUS(status));
  }
  return std::fclose(report) == 0 ? 0 : 2;
}
