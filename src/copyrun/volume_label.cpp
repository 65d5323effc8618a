#include "copyrun/volume_label.h"

#include <cstring>
#include <string>

#include "copyrun/destination_check.h"
#include "settings/keys.h"
#include "settings/options.h"
#include "platform/dos.h"
#include "platform/fat/on_disk.h"
#include "platform/video.h"
#include "screen/message_rows.h"
#include "screen/screen.h"

namespace {

constexpr size_t labelLength = 11;
constexpr size_t largestSector = 4096;
constexpr uint32_t entryBytes = 32;
constexpr uint8_t bootRecordFollows = 0x29;
constexpr uint8_t longNamePart = 0x0F;  // the attribute byte of a long-name part

void storeName(uint8_t* entry, const char* label) {
  std::memset(entry, ' ', labelLength);
  std::memcpy(entry, label, std::strlen(label) < labelLength ? std::strlen(label) : labelLength);
}

}  // namespace

uint16_t promptVolumeLabel() {
  showCursor();
  writeMessageRow(19, "Enter the destination volume label (ENTER=           ):", 70,
                  options.colorText);
  putString(options.volumeLabel[0] != '\0' ? options.volumeLabel : "No label", 19, 47,
            options.colorHighlight);
  putBlanks(20, 5, 72);

  std::string typed;
  for (;;) {
    biosSetCursorPosition(19, static_cast<uint8_t>(61 + typed.size()));
    Key key = readKey();
    bool erase = (!key.extended && key.code == keyBackspace) || (key.extended && key.code == scanLeft);
    if (erase) {
      if (!typed.empty()) {
        typed.pop_back();
        putChar(' ', 19, static_cast<int8_t>(61 + typed.size()), options.colorHighlight);
      }
    } else if (key.extended) {
      continue;
    } else if (key.code == keyEnter) {
      break;
    } else if (key.code == keyEscape) {
      hideCursor();
      return runOver;
    } else if (typed.size() < labelLength) {
      putChar(key.code, 19, static_cast<int8_t>(61 + typed.size()), options.colorHighlight);
      typed += static_cast<char>(key.code);
    }
  }
  hideCursor();
  if (!typed.empty()) {
    std::memcpy(options.volumeLabel, typed.c_str(), typed.size() + 1);
  }
  if (options.volumeLabel[0] != '\0') writeVolumeLabel(options.volumeLabel);
  return 0;
}

// The boot sector's copy of the label, where its extended boot record has one (signature 29h):
// kept equal to the root directory's entry so that every tool reads the same label.
void writeBootSectorLabel(const char* label) {
  uint8_t sector[largestSector];
  if (!dosAbsoluteRead(options.destDrive, 0, sector, sizeof sector)) return;
  if (sector[bsBootSignature] != bootRecordFollows) return;
  storeName(sector + bsVolumeLabel, label);
  dosAbsoluteWrite(options.destDrive, 0, sector, sizeof sector);
}

// Sectors are read with the volume's own size, taken from the boot sector, into a buffer that
// holds the largest sector a FAT volume can have: never a sector into a smaller buffer.
void writeVolumeLabel(const char* label) {
  uint8_t sector[largestSector];
  if (!dosAbsoluteRead(options.destDrive, 0, sector, sizeof sector)) return;
  uint16_t sectorBytes = loadWord(sector + bpbBytesPerSector);
  if (sectorBytes < 128 || sectorBytes > largestSector || (sectorBytes & (sectorBytes - 1)) != 0) {
    return;
  }
  uint32_t reserved = loadWord(sector + bpbReservedSectors);
  uint32_t fats = sector[bpbFatCount];
  uint32_t rootEntries = loadWord(sector + bpbRootEntries);
  uint32_t fatSectors = loadWord(sector + bpbSectorsPerFat);
  uint32_t entriesPerSector = sectorBytes / entryBytes;
  uint32_t first = reserved + fats * fatSectors;
  // The last sector may hold fewer entries than it has room for: only the first rootEntries
  // slots belong to the directory.
  for (uint32_t index = 0; index * entriesPerSector < rootEntries; ++index) {
    if (!dosAbsoluteRead(options.destDrive, first + index, sector, sizeof sector)) return;
    for (uint32_t slot = 0; slot < entriesPerSector && index * entriesPerSector + slot < rootEntries;
         ++slot) {
      uint8_t* entry = sector + slot * entryBytes;
      if (entry[dirName] == 0x00) {
        storeName(entry, label);
        entry[dirAttributes] = attrVolumeLabel;
        if (dosAbsoluteWrite(options.destDrive, first + index, sector, sizeof sector)) {
          writeBootSectorLabel(label);
        }
        return;
      }
      uint8_t attributes = entry[dirAttributes];
      if ((attributes & attrVolumeLabel) && attributes != longNamePart) {
        storeName(entry, label);
        if (dosAbsoluteWrite(options.destDrive, first + index, sector, sizeof sector)) {
          writeBootSectorLabel(label);
        }
        return;
      }
    }
  }
}
