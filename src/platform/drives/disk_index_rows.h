#pragma once
// The rows of the catalogue of the disks (catalogue.csv): one file on one disk each, as CSV
// (RFC 4180: UTF-8, LF line ends, a field with a comma, quote or line break quoted), and how a
// disk's rows are replaced by its files as they are now.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"

// One file on one disk.
struct DiskIndexRow {
  std::string disk;      // the image's canonical path, or the device's
  std::string serial;    // the volume serial number as DOS shows it ("C4C9-4B1E"); "" if none
  std::string label;     // the volume label as DOS DIR shows it; "" if none
  std::string dosName;   // the short name, code page 437 in UTF-8
  std::string longName;  // the name a Move gives the file on the host; "" when it is dosName
  uint64_t bytes = 0;
  std::string written;   // the entry's write date and time, "YYYY-MM-DD HH:MM:SS"
  std::string sha256;    // of the bytes the verify pass read back, lower-case hex; "" unknown

  bool operator==(const DiskIndexRow&) const = default;
};

// A disk as it is now: who it is, and its files (their disk, serial and label fields unset).
struct DiskListing {
  std::string disk;
  std::string serial;
  std::string label;
  bool device = false;       // a floppy drive: the disk in it is known by serial and label too
  std::string labelAtCheck;  // of a device, the label the disk had at its check: its rows under
                             // that label are this disk's too, after a new label is written
  std::vector<DiskIndexRow> files;
};

extern const char diskIndexHeader[];  // the header row, without its line end

// The whole file: the header and the rows, each line ended by LF.
std::string formatDiskIndex(const std::vector<DiskIndexRow>& rows);
// Nothing when the text is no catalogue: not UTF-8, another header, a record of another count
// of fields, a quote out of place, a size that is no number or a sum that is no SHA-256.
// CRLF line ends are taken as LF (a spreadsheet may save them).
std::optional<std::vector<DiskIndexRow>> parseDiskIndex(std::string_view text);

// The rows with those of the listed disk replaced by its files, in their directory order, where
// its first row stood (at the end when it had none). The disk's rows are those of its path; of
// a device, those of its serial number and label (or its label at the check). Of an image,
// rows of another serial number belong to a disk made anew over it and go. Each file gets its
// sum from `sums`, else from a row of the same disk with its DOS name, size and write time.
std::vector<DiskIndexRow> replaceDiskRows(const std::vector<DiskIndexRow>& rows,
                                          const DiskListing& disk,
                                          const std::vector<WrittenSum>& sums);

// The serial number as DOS shows it; a FAT entry's date and time as the catalogue writes them.
std::string serialText(uint32_t serial);
std::string stampText(uint16_t date, uint16_t time);
