// The program as `cmake --install` puts it in place: the CTest fixture install_into_prefix has
// installed this build into a prefix of its own. The installed program starts by name in any
// folder and answers a bad argument with its syntax; the installed manual page (compressed, as
// Debian packages carry it) is found by man from PATH, renders with man and groff without a
// warning and names every environment variable the program reads.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/program_session.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

const fs::path prefix = INSTALL_PREFIX;
const fs::path installedProgram = prefix / INSTALL_BINDIR / "diskcram";
const fs::path installedPage = prefix / INSTALL_MANDIR / "man1" / "diskcram.1.gz";
const fs::path installedDocs = prefix / INSTALL_DOCDIR;
const std::string version = PROJECT_VERSION;

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

struct CommandRun {
  int status = -1;  // exit status; -1 when it did not exit normally or could not start
  std::string output;
  std::string errors;
};

// Runs `argv` (looked up in PATH) in `folder`, in a session of its own and so without a
// controlling terminal, standard input /dev/null, with `environment` added to this process's.
CommandRun runIn(const fs::path& folder, const std::vector<std::string>& argv,
          const std::vector<std::pair<std::string, std::string>>& environment) {
  CommandRun run;
  TempDir scratch;
  fs::path errorsFile = scratch.path() / "stderr";
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return run;
  pid_t child = fork();
  if (child == 0) {
    setsid();
    int in = open("/dev/null", O_RDONLY);
    int err = open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(output[1], 1) < 0 || dup2(err, 2) < 0 ||
        chdir(folder.c_str()) != 0) {
      _exit(127);
    }
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  close(output[1]);
  char buffer[4096];
  for (;;) {
    ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.output.append(buffer, static_cast<size_t>(got));
  }
  close(output[0]);
  if (child < 0) return run;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.errors = fileText(errorsFile);
  return run;
}

// The installed bin folder first in PATH, so that "diskcram" is the installed program.
std::string pathWithInstalledBin() {
  const char* path = std::getenv("PATH");
  return installedProgram.parent_path().string() + ":" + (path ? path : "/usr/bin:/bin");
}

// A user's folders: the start folder with one file in it, an empty home holding the
// configuration and data folders.
struct UserFolders {
  TempDir start;
  TempDir home;
  UserFolders() { start.write("REPORT.TXT", "quarterly figures\n"); }
  std::vector<std::pair<std::string, std::string>> environment() const {
    return {{"PATH", pathWithInstalledBin()},
            {"HOME", home.path().string()},
            {"XDG_CONFIG_HOME", (home.path() / ".config").string()},
            {"XDG_DATA_HOME", (home.path() / ".local" / "share").string()},
            {"DISKCRAM_A", ""},
            {"DISKCRAM_B", ""},
            {"DISKCRAM_D", ""},
            {"MTOOLSRC", "/dev/null"},
            {"LANG", "C.UTF-8"},
            {"TERM", "xterm"}};
  }
};

std::vector<std::string> folderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of the page's source from `.SH <name>` up to the next section.
std::string pageSection(const std::string& page, std::string_view name) {
  std::string heading = ".SH " + std::string(name) + "\n";
  size_t start = page.find(heading);
  if (start == std::string::npos) return {};
  size_t end = page.find("\n.SH ", start + heading.size());
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

CommandRun renderPage(const std::vector<std::string>& command,
                      std::vector<std::pair<std::string, std::string>> environment = {}) {
  TempDir folder;
  environment.insert(environment.end(), {{"LC_ALL", "C.UTF-8"}, {"MANWIDTH", "80"},
                                         {"MANPAGER", "cat"}, {"PAGER", "cat"},
                                         {"MAN_DISABLE_SECCOMP", "1"}});
  return runIn(folder.path(), command, environment);
}

// The installed page's source, as gzip decompresses it.
std::string pageSource() {
  TempDir folder;
  CommandRun gunzip = runIn(folder.path(), {"gzip", "-dc", installedPage.string()}, {});
  EXPECT_EQ(gunzip.status, 0) << gunzip.errors;
  return gunzip.output;
}

TEST(InstalledFiles, ProgramPageAndDocumentsAreWhereTheManifestSaysAndNothingElse) {
  ASSERT_TRUE(fs::is_regular_file(installedProgram)) << installedProgram << " (run through ctest)";
  EXPECT_NE(fs::status(installedProgram).permissions() & fs::perms::others_exec, fs::perms::none);
  ASSERT_TRUE(fs::is_regular_file(installedPage)) << installedPage;
  EXPECT_FALSE(std::regex_search(pageSource(), std::regex("@[A-Za-z_]+@")))
      << "a @variable@ left unfilled";

  // README's way to remove an installation: the files install_manifest.txt lists.
  std::vector<std::string> manifest = lines(fileText(fs::path(BUILD_DIR) / "install_manifest.txt"));
  std::sort(manifest.begin(), manifest.end());
  std::vector<std::string> expected = {installedProgram.string(), installedPage.string(),
                                       (installedDocs / "changelog.gz").string(),
                                       (installedDocs / "copyright").string()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(manifest, expected);
  std::vector<std::string> installed;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix)) {
    if (!entry.is_directory()) installed.push_back(entry.path().string());
  }
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(installed, manifest);
}

TEST(InstalledProgram, StartsByNameInAnyFolderAndShowsItsFiles) {
  ProgramFolders folders;
  folders.source.writeSized("REPORT.TXT", 1234);
  TmuxOptions options = programOptions(folders);
  options.command = "printf 'console before start\\n'; exec diskcram";
  options.environment.emplace_back("PATH", pathWithInstalledBin());
  TmuxSession session(options);
  ASSERT_TRUE(session.waitForText("REPORT  .TXT  1234")) << session.lastScreen();
  std::string title = "DISK-CRAM v" + version + " The Maximal-Fill File Copier";
  EXPECT_NE(session.row(2).find(title), std::string::npos) << session.row(2);
  std::string console = escapeAndExpectCleanEnd(session);
  EXPECT_NE(console.find("Disk-Cram v" + version + ": The Maximal-Fill File Copier"),
            std::string::npos)
      << console;
}

TEST(InstalledProgram, CommandLineStatusesOutsideATerminal) {
  const std::string banner = "\nDisk-Cram v" + version +
                             ": The Maximal-Fill File Copier   June 19, 1991\n"
                             "Free software: fills a floppy or floppy image to the last cluster.\n";
  const std::string syntax =
      "\a\n\nSyntax:\n\nDISKCRAM [/v] [/s]\n\n/v: Disable file previewing\n/s: Include "
      "subdirectories\n\n";
  const std::string noTerminal = "Disk-Cram: the screen needs a terminal.\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
    std::string errors;
  };
  const Case cases[] = {
      {{"--help"}, 2, banner + syntax, ""},
      {{"-h"}, 2, banner + syntax, ""},
      {{"/x"}, 2, banner + syntax, ""},
      {{"/vv"}, 2, banner + syntax, ""},
      {{""}, 2, banner + syntax, ""},
      {{"--help", "/v"}, 2, banner + syntax, ""},
      // Accepted: the program goes on to its screen and finds no terminal.
      {{}, 1, banner, noTerminal},
      {{"/V", "--help"}, 1, banner, noTerminal},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " '" + argument + "'";
    SCOPED_TRACE("diskcram" + shown);
    UserFolders folders;
    std::vector<std::string> argv = {"diskcram"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    CommandRun run = runIn(folders.start.path(), argv, folders.environment());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
    // Nothing written anywhere: no configuration, no image, the start folder as it was.
    EXPECT_EQ(folderEntries(folders.start.path()), std::vector<std::string>{"REPORT.TXT"});
    EXPECT_EQ(folderEntries(folders.home.path()), std::vector<std::string>{});
  }
}

TEST(InstalledPage, RendersWithManAndGroffWithoutAWarning) {
  TempDir source;
  fs::path plain = source.write("diskcram.1", pageSource());
  CommandRun groff = renderPage({"groff", "-man", "-Tutf8", "-ww", "-z", plain.string()});
  EXPECT_EQ(groff.status, 0);
  EXPECT_EQ(groff.errors, "");

  CommandRun man = renderPage({"man", "--warnings=w", "-l", installedPage.string()});
  ASSERT_EQ(man.status, 0) << man.errors;
  EXPECT_EQ(man.errors, "");
  std::vector<std::string> shown = lines(man.output);
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().find("Disk-Cram " + version), std::string::npos) << shown.back();

  // The sections in their order, each heading alone on its line.
  const std::vector<std::string> sections = {"NAME",  "SYNOPSIS",    "DESCRIPTION", "OPTIONS",
                                             "KEYS",  "DRIVES",      "ENVIRONMENT", "FILES",
                                             "EXIT STATUS", "EXAMPLES", "COPYRIGHT",
                                             "SEE ALSO"};
  std::vector<std::string> headings;
  for (const std::string& line : shown) {
    if (!line.empty() && line[0] != ' ' && line.find("DISKCRAM(1)") == std::string::npos) {
      headings.push_back(line);
    }
    EXPECT_LE(line.size() - std::count_if(line.begin(), line.end(),
                                          [](char c) { return (c & 0xC0) == 0x80; }),
              80u)
        << line;
  }
  EXPECT_EQ(headings, sections);

  // The synopsis is the program's own syntax line.
  auto synopsis = std::find(shown.begin(), shown.end(), "SYNOPSIS");
  ASSERT_NE(synopsis, shown.end());
  ASSERT_NE(synopsis + 1, shown.end());
  EXPECT_EQ(*(synopsis + 1), "       diskcram [/v] [/s]");
  auto seeAlso = std::find(shown.begin(), shown.end(), "SEE ALSO");
  ASSERT_NE(seeAlso + 1, shown.end());
  for (const char* page : {"mtools(1)", "mformat(1)", "mkfs.fat(8)", "fsck.fat(8)"}) {
    EXPECT_NE((seeAlso + 1)->find(page), std::string::npos) << page;
  }
}

// README's way to the page: with the installed bin folder in PATH, `man diskcram` finds it (man
// derives its search path from PATH; MANPATH ":" stands for that default).
TEST(InstalledPage, ManFindsItByNameThroughPath) {
  const std::vector<std::pair<std::string, std::string>> environment = {
      {"PATH", pathWithInstalledBin()}, {"MANPATH", ":"}};
  CommandRun where = renderPage({"man", "-w", "diskcram"}, environment);
  EXPECT_EQ(where.status, 0) << where.errors;
  EXPECT_EQ(where.output, installedPage.string() + "\n");
  CommandRun page = renderPage({"man", "diskcram"}, environment);
  ASSERT_EQ(page.status, 0) << page.errors;
  EXPECT_NE(page.output.find("diskcram - fill a floppy disk or floppy image to the last cluster"),
            std::string::npos)
      << page.output;
}

// The variables the sources read by name: getenv, the drive mapping's lookups, the terminal's,
// a per-drive "DISKCRAM_" + letter, and the locale categories set from the environment. Each is
// an entry of the page's ENVIRONMENT section, so that a new variable comes with its entry.
TEST(InstalledPage, NamesEveryVariableTheProgramReads) {
  const std::regex lookup(
      R"re(\b(?:getenv|environment|variable|nonEmpty)\s*\(\s*(?:\w+\s*,\s*)?"([A-Z][A-Z0-9_]*)")re");
  const std::regex driveFamily(R"re("DISKCRAM_"\s*\)?\s*\+)re");
  const std::regex locale(R"re(\bsetlocale\s*\(\s*(LC_[A-Z]+)\s*,\s*""\s*\))re");
  std::set<std::string> read;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(SOURCE_DIR) / "src")) {
    std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    std::string text = fileText(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), lookup), end; it != end; ++it) {
      read.insert((*it)[1]);
    }
    if (std::regex_search(text, driveFamily)) read.insert("DISKCRAM_A");
    for (std::sregex_iterator it(text.begin(), text.end(), locale), end; it != end; ++it) {
      read.insert({(*it)[1].str(), "LC_ALL", "LANG"});
    }
  }
  // The scan sees what is surely read; an empty set would pass whatever the page says.
  for (const char* known : {"TERM", "HOME", "DISKCRAM_A", "LANG"}) {
    EXPECT_TRUE(read.count(known)) << known << " not found in the sources";
  }

  std::string environment = pageSection(pageSource(), "ENVIRONMENT");
  ASSERT_FALSE(environment.empty());
  for (const std::string& name : read) {
    // An entry: the tag line after .TP names the variable.
    std::regex entry("\\.TP\n\\.(B|BR) [^\n]*\\b" + name + "\\b");
    EXPECT_TRUE(std::regex_search(environment, entry))
        << name << " is read but has no entry under ENVIRONMENT";
  }
}

}  // namespace
