#pragma once
// A temporary folder removed with everything in it when the test ends.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The names of a folder's entries, sorted.
std::vector<std::string> folderListing(const std::filesystem::path& folder);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return root; }
  // Writes a file of the given contents (or of `size` bytes of 'x') below the folder.
  std::filesystem::path write(std::string_view name, std::string_view contents) const;
  std::filesystem::path writeSized(std::string_view name, size_t size) const;
  std::string read(std::string_view name) const;

 private:
  std::filesystem::path root;
};
