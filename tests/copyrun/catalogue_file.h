#pragma once
// The catalogue of the disks as its users read it: through Python's csv module, an independent
// reader of RFC 4180; and the SHA-256 of files as sha256sum gives it.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/disk_index_rows.h"

bool haveCsvReader();

// Skips the test when python3 or sha256sum is missing (scripts/setup-packages installs them).
#define REQUIRE_CSV_READER()                                                          \
  do {                                                                                \
    if (!haveCsvReader()) GTEST_SKIP() << "python3 or sha256sum is not installed";   \
  } while (0)

// The rows of the catalogue after its header, as csv.reader(strict=True) reads them; nothing
// when it refuses the file, the header is not the catalogue's or a record has not 8 fields.
std::optional<std::vector<DiskIndexRow>> catalogueRows(const std::filesystem::path& file);

// sha256sum of each file of a folder, by name.
std::map<std::string, std::string> folderSums(const std::filesystem::path& folder);
