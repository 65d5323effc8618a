/*
 * Turns catalogue rows into CSV text and back, and merges the present files of one disk into them.
 * Parsing is all or nothing: one bad record rejects the whole text, so the caller never works on
 * part of a catalogue. Merging works on copies and leaves the rows it was given as they were. The
 * writer, the header and the parser's field numbers share one column order and have to change
 * together.
 */
#include "platform/drives/disk_index_rows.h"

#include <charconv>
#include <cstdio>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/unicode.h"

// Compared as a whole when parsing, so a renamed or moved column makes catalogues already on the
// disk unreadable.
const char diskIndexHeader[] = "disk,serial,label,dos_name,long_name,bytes,written,sha256";

namespace {

constexpr size_t fieldCount = 8;

// Characters that end an unquoted field, or have no place in one.
bool special(char c) { return c == ',' || c == '\n' || c == '\r' || c == '"'; }

// Quotes only where needed and doubles inner quotes: A"B,C is written as "A""B,C".
void appendField(std::string& line, std::string_view field) {
  if (field.find_first_of(",\"\n\r") == std::string_view::npos) {
    line += field;
    return;
  }
  line += '"';
  for (char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

// Reads the CSV records of `text` one by one, strictly: a quote only around a whole field.
class RecordReader {
 public:
  // Keeps a view, not a copy: the text must outlive the reader.
  explicit RecordReader(std::string_view text_) : text(text_) {}

  bool atEnd() const { return at == text.size(); }

  // The next record's fields; false when it is malformed.
  bool next(std::vector<std::string>& fields) {
    // One empty field to begin with, so a blank line reads as a record of one field, which the
    // parser rejects by its count.
    fields.assign(1, "");
    for (;;) {
      if (at < text.size() && text[at] == '"') {
        if (!quoted(fields.back())) return false;
      } else {
        while (at < text.size() && !special(text[at])) fields.back() += text[at++];
        if (at < text.size() && text[at] == '"') return false;
      }
      // The last record may lack its line end.
      if (at == text.size()) return true;
      char c = text[at++];
      if (c == ',') {
        fields.emplace_back();
        continue;
      }
      // A carriage return counts only together with the line feed after it, which the test
      // consumes; alone it makes the record malformed.
      if (c == '\r' && (at == text.size() || text[at++] != '\n')) return false;
      return true;  // the line's end
    }
  }

 private:
  // A quoted field: up to the quote that closes it, doubled quotes standing for one.
  bool quoted(std::string& field) {
    // The first step passes the opening quote. Commas and line breaks are plain characters in
    // here, so a record may span several lines.
    for (++at; at < text.size(); ++at) {
      if (text[at] != '"') {
        field += text[at];
      } else if (at + 1 < text.size() && text[at + 1] == '"') {
        field += '"';
        ++at;
      } else {
        ++at;
        // Only a separator, a line end or the end of the text may follow the closing quote: "ab"c
        // is malformed.
        return at == text.size() || text[at] == ',' || text[at] == '\n' || text[at] == '\r';
      }
    }
    return false;  // never closed
  }

  std::string_view text;
  size_t at = 0;
};

bool isSum(std::string_view text) {
  constexpr std::string_view digits = "0123456789abcdef";
  return text.empty() || (text.size() == 64 && text.find_first_not_of(digits) == text.npos);
}

std::optional<uint64_t> number(std::string_view text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so "12 KB" yields 12 but fails the
  // end test; a value beyond 64 bits gives an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string formatDiskIndex(const std::vector<DiskIndexRow>& rows) {
  std::string text = std::string(diskIndexHeader) + "\n";
  for (const DiskIndexRow& row : rows) {
    std::string bytes = std::to_string(row.bytes);
    const std::string* fields[fieldCount] = {&row.disk,     &row.serial, &row.label,
                                             &row.dosName,  &row.longName, &bytes,
                                             &row.written, &row.sha256};
    for (size_t field = 0; field < fieldCount; ++field) {
      if (field != 0) text += ',';
      appendField(text, *fields[field]);
    }
    text += '\n';
  }
  return text;
}

std::optional<std::vector<DiskIndexRow>> parseDiskIndex(std::string_view text) {
  if (!isUtf8(text)) return std::nullopt;
  RecordReader reader(text);
  std::vector<std::string> fields;
  if (reader.atEnd() || !reader.next(fields)) return std::nullopt;
  std::string header;
  // Joined from the parsed fields, so a header whose names were put in quotes still matches. The
  // count is tested as well, since one quoted field holding all the commas would join to the same
  // text.
  for (size_t field = 0; field < fields.size(); ++field) {
    header += (field == 0 ? "" : ",") + fields[field];
  }
  if (fields.size() != fieldCount || header != diskIndexHeader) return std::nullopt;
  std::vector<DiskIndexRow> rows;
  while (!reader.atEnd()) {
    if (!reader.next(fields) || fields.size() != fieldCount) return std::nullopt;
    std::optional<uint64_t> bytes = number(fields[5]);
    if (!bytes || !isSum(fields[7])) return std::nullopt;
    rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], *bytes, fields[6],
                    fields[7]});
  }
  return rows;
}

std::vector<DiskIndexRow> replaceDiskRows(const std::vector<DiskIndexRow>& rows,
                                          const DiskListing& disk,
                                          const std::vector<WrittenSum>& sums) {
  // For an image the path alone decides. A drive's path is shared by every disk put into it, so
  // serial number and label must agree too.
  auto isThisDisk = [&disk](const DiskIndexRow& row) {
    return row.disk == disk.disk &&
           (!disk.device || (row.serial == disk.serial &&
                             (row.label == disk.label || row.label == disk.labelAtCheck)));
  };
  std::unordered_map<std::string, std::string> written;
  // The sums carry code page 437 names, the rows UTF-8 ones; without the conversion a name with an
  // accented letter would not be found.
  for (const WrittenSum& sum : sums) written[dosNameInUtf8(sum.dosName)] = sum.sha256;
  // The earlier rows of this very disk, by name (an image made anew has another serial number).
  std::unordered_map<std::string, const DiskIndexRow*> earlier;
  for (const DiskIndexRow& row : rows) {
    // Points into `rows`, which stays unchanged throughout. emplace keeps the first row where a
    // name occurs twice.
    if (isThisDisk(row) && row.serial == disk.serial) earlier.emplace(row.dosName, &row);
  }
  std::vector<DiskIndexRow> files = disk.files;
  for (DiskIndexRow& file : files) {
    file.disk = disk.disk;
    file.serial = disk.serial;
    file.label = disk.label;
    if (auto sum = written.find(file.dosName); sum != written.end()) {
      // A sum from this pass goes first. An earlier one is carried over only while size and write
      // time are unchanged; otherwise the file keeps the sum it came with in the listing.
      file.sha256 = sum->second;
    } else if (auto row = earlier.find(file.dosName);
               row != earlier.end() && row->second->bytes == file.bytes &&
               row->second->written == file.written) {
      file.sha256 = row->second->sha256;
    }
  }

  std::vector<DiskIndexRow> result;
  bool placed = false;
  for (const DiskIndexRow& row : rows) {
    // With rows A1, B1, A2 and files X, Y for disk A the result is X, Y, B1: the first row of the
    // disk is swapped for all its files, later ones are dropped. A disk with no files left simply
    // loses its rows.
    if (!isThisDisk(row)) {
      result.push_back(row);
    } else if (!placed) {
      result.insert(result.end(), files.begin(), files.end());
      placed = true;
    }
  }
  if (!placed) result.insert(result.end(), files.begin(), files.end());
  return result;
}

std::string serialText(uint32_t serial) {
  // Nine characters and the closing zero: 0xC4C94B1E becomes C4C9-4B1E.
  char text[10];
  std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                static_cast<unsigned>(serial & 0xFFFF));
  return text;
}

std::string stampText(uint16_t date, uint16_t time) {
  char text[24];
  // Unpacks the bits without checking them: date 0x21 and time 28079 give 1980-01-01 13:45:30,
  // while a date of 0 gives 1980-00-00. The text is compared to find unchanged files, so a new
  // layout would lose their sums.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (date >> 9),
                (date >> 5) & 15u, date & 31u, static_cast<unsigned>(time >> 11),
                (time >> 5) & 63u, (time & 31u) * 2);
  return text;
}
