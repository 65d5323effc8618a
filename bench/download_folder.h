#pragma once
// A source folder of many small files, as a download folder holds them: every fourth under a
// long name ("Report 8 (final).pdf"), the others under 8.3 names ("FILE9.DAT"), file n of
// 100 + n % 997 bytes. The files hold no data blocks (their sizes are set, nothing written):
// what the program reads of a folder before it copies is names, sizes and attributes.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline void fillDownloadFolder(const std::filesystem::path& folder, int files) {
  std::filesystem::create_directories(folder);
  for (int n = 0; n < files; ++n) {
    std::string name = n % 4 == 0 ? "Report " + std::to_string(n) + " (final).pdf"
                                  : "FILE" + std::to_string(n) + ".DAT";
    std::string path = (folder / name).string();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, 100 + n % 997) != 0 || close(fd) != 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
  }
}
