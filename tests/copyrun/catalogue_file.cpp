/*
 * Reads a CSV catalogue back through Python's csv module, and takes the SHA-256 sums of a folder's
 * files through sha256sum. catalogueRows gets the records as lines of hex words, which unhex turns
 * back into fields; folderSums keys its sums by bare file name. haveCsvReader tells whether both
 * tools are there, so it belongs before either call.
 */
#include "copyrun/catalogue_file.h"

#include <unistd.h>

#include <sstream>

#include "support/fat_tools.h"

namespace {

// Each record on a line, each field as the hex of its UTF-8 bytes ("-" for an empty one); the
// last line "read" when the whole file was read.
constexpr char reader[] = R"(import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for record in csv.reader(f, strict=True):
        print(' '.join(field.encode('utf-8').hex() or '-' for field in record))
print('read')
)";

std::string unhex(const std::string& text) {
  if (text == "-") return "";
  std::string bytes;
  for (size_t at = 0; at + 1 < text.size(); at += 2) {
    bytes += static_cast<char>(std::stoi(text.substr(at, 2), nullptr, 16));
  }
  return bytes;
}

}  // namespace

bool haveCsvReader() {
  return access("/usr/bin/python3", X_OK) == 0 && access("/usr/bin/sha256sum", X_OK) == 0;
}

std::optional<std::vector<DiskIndexRow>> catalogueRows(const std::filesystem::path& file) {
  ToolRun run = runFatTool({"python3", "-c", reader, file.string()});
  // The closing "read" is printed only after the last record, so output cut short by a parse error
  // is refused.
  if (run.status != 0 || !run.output.ends_with("read\n")) return std::nullopt;
  std::istringstream lines(run.output);
  std::vector<std::vector<std::string>> records;
  // A record can't be mistaken for the end mark: "r" is no hex digit. Hex also keeps blanks and
  // line breaks inside a field from splitting it.
  for (std::string line; std::getline(lines, line) && line != "read";) {
    std::istringstream words(line);
    records.emplace_back();
    for (std::string word; words >> word;) records.back().push_back(unhex(word));
  }
  if (records.empty() || records.front() != std::vector<std::string>{"disk", "serial", "label",
                                                                      "dos_name", "long_name",
                                                                      "bytes", "written",
                                                                      "sha256"}) {
    return std::nullopt;
  }
  std::vector<DiskIndexRow> rows;
  for (size_t r = 1; r < records.size(); ++r) {
    const std::vector<std::string>& f = records[r];
    // A blank line in the file gives a record of no fields and fails here too.
    if (f.size() != 8) return std::nullopt;
    rows.push_back({f[0], f[1], f[2], f[3], f[4], std::stoull(f[5]), f[6], f[7]});
  }
  return rows;
}

std::map<std::string, std::string> folderSums(const std::filesystem::path& folder) {
  std::vector<std::string> command = {"sha256sum", "--"};
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) command.push_back(entry.path().string());
  }
  std::map<std::string, std::string> sums;
  // Without a file argument sha256sum would read standard input instead.
  if (command.size() == 2) return sums;
  std::istringstream lines(runFatTool(command).output);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 67) continue;  // 64 digits, two blanks, the path
    // The path starts at offset 66, after 64 digits and two separators.
    sums[std::filesystem::path(line.substr(66)).filename().string()] = line.substr(0, 64);
  }
  return sums;
}
