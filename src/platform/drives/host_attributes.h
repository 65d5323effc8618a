#pragma once
// DOS attributes of host files. Read-only is the owner's write bit clear. Archive, hidden and
// system live in the extended attribute user.DOSATTRIB, written as ASCII "0x%x" without a NUL
// (the form Samba, Wine, DOSBox and dosemu read); Samba's binary form is read too. A file without
// that attribute has the archive bit, as DOS gives a newly written file; dot files are hidden.
//
// On DOS every write sets the archive bit again; on Linux nothing touches user.DOSATTRIB when a
// file is written. So clearing the bit also marks the file, in user.diskcram.archive-cleared,
// with its modification time and size then: a file that no longer has both has been written
// since and reads with the archive bit set. A file cleared by another program has no mark, and
// its stored bit counts as it is.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* dosAttributeName = "user.DOSATTRIB";
inline constexpr const char* archiveClearedName = "user.diskcram.archive-cleared";

// What tells a file's content changed: its modification time and size.
struct ContentStamp {
  int64_t seconds = 0;      // modification time
  int64_t nanoseconds = 0;  //   and its fraction
  int64_t size = 0;         // bytes
  bool operator==(const ContentStamp&) const = default;
};
ContentStamp contentStampOf(const struct stat& status);
// The mark's value: "<seconds>.<nine digits of nanoseconds> <size>", ASCII.
std::string formatContentStamp(const ContentStamp& stamp);
std::optional<ContentStamp> parseContentStamp(std::string_view value);

// The stored word as the file's writes leave it: with the archive bit set again when the file
// has been written since the clearing that `cleared` records.
std::optional<uint32_t> storedAfterWrites(std::optional<uint32_t> stored,
                                          std::optional<ContentStamp> cleared,
                                          const ContentStamp& now);

// The attribute word a user.DOSATTRIB value holds: the ASCII "0x%x" form (a NUL after it or
// not), or Samba's binary form of versions 1 to 5. Nothing when the value holds none.
std::optional<uint32_t> parseDosAttrib(std::string_view value);
// The value written: "0x%x", no NUL.
std::string formatDosAttrib(uint32_t attributes);

// The attribute byte of a host file from its mode, whether its name begins with a dot, and the
// word its user.DOSATTRIB holds.
uint8_t hostAttributes(mode_t mode, bool dotName, std::optional<uint32_t> stored);

// The attribute byte of the regular file at path (links followed), or -1 when it cannot be read.
int readHostAttributes(const char* path, bool dotName);
// The same for a file whose status is known already: only the extended attribute is read.
uint8_t readHostAttributes(const char* path, const struct stat& status, bool dotName);

// Sets read-only, hidden, system and archive of an open regular file; clearing the archive bit
// marks the file as it is now. True only when the file now has exactly those bits: on a
// filesystem that keeps no user attributes the read-only bit is still set, but a change of the
// other bits fails.
bool writeHostAttributes(int fd, bool dotName, uint16_t attributes);
