#include "settings/options.h"

#include <cstring>
#include <string>

#include "platform/dos.h"

Options options;

namespace {

constexpr char header[] = "Disk-Cram Configuration File\x1A";  // the NUL follows in the file
constexpr size_t headerLimit = 40;
constexpr size_t stringField = 13;

// A byte field of the file with the highest code it may hold.
struct ByteField {
  uint8_t Options::*field;
  uint8_t highest;
};

constexpr ByteField leadingFields[] = {
    {&Options::destDrive, 3}, {&Options::deleteSource, 1}, {&Options::filterMode, 1}};

constexpr ByteField trailingFields[] = {
    {&Options::srcReadOnlyAction, 2}, {&Options::srcArchiveAction, 2},
    {&Options::destReadOnlyAction, 2}, {&Options::destArchiveAction, 2},
    {&Options::readOnlyMask, 2}, {&Options::archiveMask, 2},
    {&Options::priority, 2}, {&Options::promptLabel, 1},
    {&Options::colorBackground, 15}, {&Options::colorText, 15},
    {&Options::colorItem, 15}, {&Options::colorFrame, 15},
    {&Options::colorHighlight, 15}};

bool readByte(int handle, uint8_t& byte) { return dosRead(handle, &byte, 1) == 1; }

// Bytes up to and including the first NUL, which must come within `limit` bytes. A file that
// ends first, or a string that does not fit its field, counts as a failed read.
bool readString(int handle, char* field, size_t limit) {
  char text[headerLimit] = {};
  for (size_t i = 0; i < limit; ++i) {
    uint8_t byte = 0;
    if (!readByte(handle, byte)) return false;
    text[i] = static_cast<char>(byte);
    if (byte == 0) {
      if (field) std::memcpy(field, text, i + 1);
      return true;
    }
  }
  return false;
}

// A code outside its field's range is refused like a failed read, so that no window or table is
// ever indexed by it; the field keeps its default.
bool readFields(int handle, const ByteField* fields, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t byte = 0;
    if (!readByte(handle, byte) || byte > fields[i].highest) return false;
    options.*(fields[i].field) = byte;
  }
  return true;
}

}  // namespace

bool loadOptions(int handle) {
  if (!readString(handle, nullptr, headerLimit)) return false;
  if (!readFields(handle, leadingFields, std::size(leadingFields))) return false;
  if (!readString(handle, options.fileMask, stringField)) return false;
  if (!readString(handle, options.volumeLabel, stringField)) return false;
  if (!readFields(handle, trailingFields, std::size(trailingFields))) return false;
  dosClose(handle);
  return true;
}

bool saveOptions() {
  std::string bytes(header, sizeof header);  // the header with its NUL
  for (const ByteField& field : leadingFields) bytes += static_cast<char>(options.*(field.field));
  bytes.append(options.fileMask, std::strlen(options.fileMask) + 1);
  bytes.append(options.volumeLabel, std::strlen(options.volumeLabel) + 1);
  for (const ByteField& field : trailingFields) bytes += static_cast<char>(options.*(field.field));

  int handle = dosCreate(configurationPath);
  if (handle < 0) return false;
  // A write or close that fails (a full disk) fails the save like a failed create: the user must
  // not believe the options are saved when they are not.
  int written = dosWrite(handle, bytes.data(), static_cast<uint16_t>(bytes.size()));
  bool closed = dosClose(handle);
  return written == static_cast<int>(bytes.size()) && closed;
}
