/*
 * Runs external FAT tools as child processes and turns what they print into values that tests can
 * compare. The tool helpers go through runFatTool, which finds the program, spawns it with a
 * filtered environment, drains one pipe carrying both output streams and then reaps the child. The
 * mtools helpers look only at the output, so a failed tool shows up as text that does not match.
 * readImage and writeImage access the image file directly and report failures to the running test.
 */
#include "support/fat_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/temp_dir.h"

extern char** environ;

namespace {

// The mtools configuration of the tests: no drives, short names in code page 437, as a DOS
// machine of the program's kind shows them. Written whole under a name of this process and
// renamed into place, so that tests running side by side never read it half written.
std::string mtoolsConfig() {
  // The static local runs the lambda once per process, on first use; later calls return the stored
  // path.
  static const std::string path = [] {
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    std::string file = (folder / "diskcram-cp437-mtoolsrc").string();
    std::string own = file + "." + std::to_string(getpid());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the rename publishes it.
    std::ofstream(own) << "DEFAULT_CODEPAGE=437\n";
    std::filesystem::rename(own, file);
    return file;
  }();
  return path;
}

// Searches fixed folders instead of PATH, including the sbin ones that an ordinary user's PATH may
// lack. The first executable match wins; an empty string means none was found.
std::string toolPath(const std::string& name) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin"}) {
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

}  // namespace

// The first argument is the bare program name and must be present, since at(0) throws on an empty
// list.
ToolRun runFatTool(const std::vector<std::string>& arguments) {
  ToolRun run;
  std::string program = toolPath(arguments.at(0));
  if (program.empty()) return run;
  int pipeEnds[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies that dup2 makes on
  // descriptors 1 and 2 do not inherit the flag.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return run;

  std::vector<std::string> environment;
  // Drops inherited settings that would compete with the two entries appended below. "LANG="
  // includes the equals sign, so a variable such as LANGUAGE still passes through.
  for (char** variable = environ; *variable; ++variable) {
    std::string_view text(*variable);
    if (text.starts_with("MTOOLS") || text.starts_with("LC_") || text.starts_with("LANG=")) continue;
    environment.emplace_back(*variable);
  }
  environment.push_back("MTOOLSRC=" + mtoolsConfig());
  environment.push_back("LC_ALL=C.UTF-8");  // long names as the host has them, in UTF-8
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers lead into the strings of environment, so they are taken only after its last
  // push_back; growth could move the strings.
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  // A tool that asks a question reads end of file here instead of waiting for someone to type.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t child = 0;
  int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or the read loop below would never see end of file.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return run;
  }
  char buffer[4096];
  ssize_t got = 0;
  // The output is drained before waitpid because a child that fills the pipe blocks until someone
  // reads; waiting first could hang both.
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    run.output.append(buffer, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and is reported as -1, like one that never
  // started.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool haveFatTools() {
  for (const char* tool : {"mformat", "mdir", "mtype", "mattrib", "mlabel", "minfo", "mcopy",
                           "mkfs.fat", "fsck.fat"}) {
    if (toolPath(tool).empty()) return false;
  }
  return true;
}

::testing::AssertionResult fsckClean(const std::filesystem::path& image) {
  ToolRun run = runFatTool({"fsck.fat", "-n", image.string()});
  if (run.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fsck.fat -n " << image << " exited " << run.status
                                       << ":\n" << run.output;
}

std::string mtype(const std::filesystem::path& image, const std::string& name) {
  return runFatTool({"mtype", "-i", image.string(), name}).output;
}

std::string mdirBare(const std::filesystem::path& image) {
  return runFatTool({"mdir", "-b", "-i", image.string(), "::"}).output;
}

// A line starting "README   TXT  1234 2024-03-01  12:00" becomes shortName "README.TXT" and bytes
// 1234; without an extension no dot is added.
std::vector<MdirEntry> mdirEntries(const std::filesystem::path& image) {
  // "NAME     EXT      1234 2024-03-01  12:00  Long name.ext": the short name in 8 and 3
  // columns, the extension left out when there is none.
  static const std::regex line(
      R"(^(\S+)(?: +(\S{1,3}))? +(\d+) (\d{4}-\d\d-\d\d) +(\d\d:\d\d) ?(?: (.*))?$)");
  std::vector<MdirEntry> entries;
  std::istringstream output(runFatTool({"mdir", "-a", "-i", image.string(), "::"}).output);
  for (std::string text; std::getline(output, text);) {
    std::smatch match;
    // Headings and totals do not fit the pattern and are skipped, as are directories, which show
    // no digits for a size.
    if (!std::regex_match(text, match, line)) continue;
    MdirEntry entry;
    entry.shortName = match[1].str() + (match[2].matched ? "." + match[2].str() : "");
    entry.bytes = std::stoull(match[3].str());
    entry.date = match[4];
    entry.time = match[5];
    entry.longName = match[6];
    entries.push_back(entry);
  }
  return entries;
}

std::string mdirSerial(const std::filesystem::path& image) {
  std::string output = runFatTool({"mdir", "-i", image.string(), "::"}).output;
  const std::string mark = "Volume Serial Number is ";
  size_t at = output.find(mark);
  // Nine characters cover four digits, the hyphen and four more digits.
  return at == std::string::npos ? "" : output.substr(at + mark.size(), 9);
}

std::string mattribLetters(const std::filesystem::path& image, const std::string& name) {
  std::string output = runFatTool({"mattrib", "-i", image.string(), name}).output;
  std::string letters;
  // The letters stand before the first colon, which belongs to the "::" of the file's path.
  // Without a colon the whole output is kept, less its spaces.
  for (char c : output.substr(0, output.find(':'))) {
    if (c != ' ') letters += c;
  }
  return letters;
}

std::vector<uint8_t> readImage(const std::filesystem::path& image) {
  // Opening at the end lets tellg give the size. If the open fails, the vector stays empty and the
  // stream stays failed, so the check after the read reports it.
  std::ifstream in(image, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) ADD_FAILURE() << "cannot read " << image;
  return bytes;
}

void writeImage(const std::filesystem::path& image, const std::vector<uint8_t>& bytes) {
  std::ofstream out(image, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << image;
}

std::optional<std::string> dosboxListing(const std::filesystem::path& image) {
  if (toolPath("dosbox").empty()) return std::nullopt;
  TempDir place;
  std::filesystem::create_directories(place.path() / "out");
  std::filesystem::path config = place.path() / "dosbox.conf";
  std::ofstream(config) << "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[autoexec]\n"
                        << "imgmount a \"" << image.string() << "\" -t floppy\n"
                        << "mount c \"" << (place.path() / "out").string() << "\"\n"
                        << "a:\ndir /w > c:\\dir.txt\nexit\n";
  // env sets variables for this one run, as runFatTool takes none; HOME points into the temporary
  // folder to keep the user's own DOSBox settings out.
  ToolRun run = runFatTool({"env", "HOME=" + place.path().string(), "SDL_VIDEODRIVER=dummy",
                            "SDL_AUDIODRIVER=dummy", "dosbox", "-conf", config.string(),
                            "-noconsole"});
  // The redirection above names dir.txt, but DOS names are upper case, and that matters on a
  // case-sensitive host.
  std::ifstream listing(place.path() / "out" / "DIR.TXT");
  if (run.status != 0 || !listing) return std::string("DOSBox did not list the image: ") + run.output;
  std::stringstream text;
  text << listing.rdbuf();
  return text.str();
}
