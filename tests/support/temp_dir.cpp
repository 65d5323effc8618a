/*
 * Gives a test its own folder, with helpers to fill it and read it back. The constructor and write
 * throw on failure, while the destructor ignores errors.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::vector<std::string> folderListing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so tests could not compare the names unsorted.
  std::sort(names.begin(), names.end());
  return names;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "diskcram-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern then holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only files and folders must become writable again before they can be removed.
  for (auto& entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
    // The iterator enters a folder when it moves on, so the rights added here are in force before
    // its contents are listed.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(root, ignored);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view contents) const {
  std::filesystem::path file = root / name;
  // A name such as "a/b.txt" may lie in folders that do not exist yet.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::filesystem::path TempDir::writeSized(std::string_view name, size_t size) const {
  return write(name, std::string(size, 'x'));
}

std::string TempDir::read(std::string_view name) const {
  // A missing file reads as an empty string, not as an error.
  std::ifstream in(root / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
