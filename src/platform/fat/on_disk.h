#pragma once
// Where the fields of the FAT on-disk structures stand, shared by the FAT code and by the label
// code that reads and writes the root directory by sectors. All numbers are little-endian.

#include <cstddef>
#include <cstdint>

// Boot sector: the BIOS parameter block and the extended boot record.
constexpr size_t bsJump = 0x00;              // 3 bytes: a jump over the parameter block
constexpr size_t bsOemName = 0x03;           // 8 bytes
constexpr size_t bpbBytesPerSector = 0x0B;   // 16 bits
constexpr size_t bpbSectorsPerCluster = 0x0D;
constexpr size_t bpbReservedSectors = 0x0E;  // 16 bits
constexpr size_t bpbFatCount = 0x10;
constexpr size_t bpbRootEntries = 0x11;      // 16 bits
constexpr size_t bpbTotalSectors16 = 0x13;   // 16 bits; 0 when the 32-bit count holds it
constexpr size_t bpbMediaByte = 0x15;
constexpr size_t bpbSectorsPerFat = 0x16;    // 16 bits; 0 on FAT32
constexpr size_t bpbSectorsPerTrack = 0x18;  // 16 bits
constexpr size_t bpbHeads = 0x1A;            // 16 bits
constexpr size_t bpbHiddenSectors = 0x1C;    // 32 bits
constexpr size_t bpbTotalSectors32 = 0x20;   // 32 bits
constexpr size_t bpbEnd = 0x24;              // the parameter block ends here
constexpr size_t bsDriveNumber = 0x24;
constexpr size_t bsBootSignature = 0x26;     // extendedBootSignature: the three fields below
                                             // follow
constexpr uint8_t extendedBootSignature = 0x29;
constexpr size_t bsVolumeId = 0x27;          // 32 bits
constexpr size_t bsVolumeLabel = 0x2B;       // 11 bytes
constexpr size_t bsFileSystemType = 0x36;    // 8 bytes
constexpr size_t bsBootCode = 0x3E;
constexpr size_t bsSignature = 0x1FE;        // 55h AAh

// Directory entry, 32 bytes.
constexpr size_t dirName = 0x00;          // 11 bytes: 8 of name, 3 of extension, blank-padded
constexpr size_t dirNameBytes = 11;
constexpr size_t dirAttributes = 0x0B;
constexpr size_t dirCaseFlags = 0x0C;     // bit 3: name in lower case, bit 4: extension
constexpr size_t dirCreateTenMillis = 0x0D;  // 0 to 199: 10 ms units within the creation time
constexpr size_t dirCreateTime = 0x0E;    // 16 bits
constexpr size_t dirCreateDate = 0x10;    // 16 bits
constexpr size_t dirAccessDate = 0x12;    // 16 bits
constexpr size_t dirWriteTime = 0x16;     // 16 bits
constexpr size_t dirWriteDate = 0x18;     // 16 bits
constexpr size_t dirFirstCluster = 0x1A;  // 16 bits
constexpr size_t dirFileSize = 0x1C;      // 32 bits

// Long-name part, 32 bytes, stored before its short entry, the last part first.
constexpr size_t ldirOrdinal = 0x00;   // part number from 1, 40h on the last part
constexpr size_t ldirChecksum = 0x0D;  // of the short entry's 11 name bytes

inline uint16_t loadWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
inline uint32_t loadDword(const uint8_t* at) {
  return uint32_t{loadWord(at)} | uint32_t{loadWord(at + 2)} << 16;
}
inline void storeWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
inline void storeDword(uint8_t* at, uint32_t value) {
  storeWord(at, static_cast<uint16_t>(value));
  storeWord(at + 2, static_cast<uint16_t>(value >> 16));
}
