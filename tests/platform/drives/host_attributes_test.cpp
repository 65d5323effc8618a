// The user.DOSATTRIB forms a host file may carry, and the attribute byte made of them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/dos.h"
#include "platform/drives/host_attributes.h"

namespace {

using namespace std::string_literals;

TEST(HostAttributes, StoredWordsOfEveryForm) {
  struct Case {
    const char* what;
    std::string value;
    std::optional<uint32_t> word;
  } cases[] = {
      {"ASCII as written here", "0x22", 0x22},
      {"ASCII with a NUL", "0x4\0"s, 0x04},
      {"ASCII upper case", "0X2A", 0x2A},
      {"no 0x", "22", std::nullopt},
      {"not hex", "0x2g", std::nullopt},
      {"empty", "", std::nullopt},
      // Samba: "0x22" NUL, pad to 6; version 3 and level 3; pad to 12; valid_flags, attrib,
      // ea_size, size, alloc_size, create_time, change_time.
      {"Samba v3",
       "0x22\0\0"s "\3\0\3\0\0\0"s "\1\0\0\0"s "\x22\0\0\0"s + std::string(36, '\0'), 0x22},
      // The same with a 7-byte text: version at 8, level at 10, the record right at 12.
      {"Samba v3, longer text",
       "0x2022\0"s "\0\3\0\3\0"s "\1\0\0\0"s "\x22\x20\0\0"s + std::string(36, '\0'), 0x2022},
      // Samba 4.9 on: an empty text, version 4, level 4, valid_flags, attrib, itime, create_time.
      {"Samba v4", "\0\0\4\0\4\0\0\0"s "\1\0\0\0"s "\x02\0\0\0"s + std::string(16, '\0'), 0x02},
      {"Samba v5", "\0\0\5\0\5\0\0\0"s "\x11\0\0\0"s "\x24\0\0\0"s + std::string(8, '\x7F'), 0x24},
      {"Samba v5, word not valid", "\0\0\5\0\5\0\0\0"s "\x10\0\0\0"s "\x24\0\0\0"s, std::nullopt},
      {"Samba v4, level differs", "\0\0\4\0\5\0\0\0"s "\1\0\0\0"s "\x02\0\0\0"s, std::nullopt},
      {"Samba v4, cut short", "\0\0\4\0\4\0\0\0"s "\1\0\0\0"s "\x02\0"s, std::nullopt},
      {"Samba v9", "\0\0\x09\0\x09\0\0\0"s "\1\0\0\0"s "\x02\0\0\0"s, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDosAttrib(c.value), c.word) << c.what;
  EXPECT_EQ(formatDosAttrib(0x26), "0x26");
  EXPECT_EQ(formatDosAttrib(0), "0x0");
}

TEST(HostAttributes, ByteFromModeNameAndStoredWord) {
  EXPECT_EQ(hostAttributes(0644, false, std::nullopt), attrArchive);  // as DOS gives new files
  EXPECT_EQ(hostAttributes(0444, false, std::nullopt), attrArchive | attrReadOnly);
  EXPECT_EQ(hostAttributes(0244, false, 0x00), 0);  // only the owner's write bit counts
  EXPECT_EQ(hostAttributes(0644, true, 0x20), attrArchive | attrHidden);
  // The stored read-only bit is the mode's business, bits above the DOS byte are not DOS's.
  EXPECT_EQ(hostAttributes(0644, false, 0x2027), attrArchive | attrHidden | attrSystem);
}

TEST(HostAttributes, MarksOfTheClearingAndTheWritesSinceIt) {
  const ContentStamp stamp{1700000000, 5, 1234};
  EXPECT_EQ(formatContentStamp(stamp), "1700000000.000000005 1234");
  EXPECT_EQ(formatContentStamp({-86400, 999999999, 0}), "-86400.999999999 0");  // before 1970
  struct Case {
    const char* value;
    std::optional<ContentStamp> stamp;
  } cases[] = {
      {"1700000000.000000005 1234", stamp},
      {"-86400.999999999 0", ContentStamp{-86400, 999999999, 0}},
      {"1700000000.5 1234", std::nullopt},            // nine digits of nanoseconds, always
      {"1700000000.000000005", std::nullopt},         // no size
      {"1700000000.000000005 12x", std::nullopt},
      {"1700000000.000000005 -1", std::nullopt},
      {"1700000000.00000000x 1", std::nullopt},
      {"+1.000000000 1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseContentStamp(c.value), c.stamp) << c.value;

  const ContentStamp grown{1700000000, 5, 1240};
  const ContentStamp touched{1700000001, 5, 1234};
  EXPECT_EQ(storedAfterWrites(0x00, stamp, stamp), 0x00u);     // untouched since the clearing
  EXPECT_EQ(storedAfterWrites(0x00, stamp, grown), 0x20u);     // written since
  EXPECT_EQ(storedAfterWrites(0x02, stamp, touched), 0x22u);   // the other bits stay
  EXPECT_EQ(storedAfterWrites(0x00, std::nullopt, grown), 0x00u);  // cleared by another program
  EXPECT_EQ(storedAfterWrites(0x20, stamp, grown), 0x20u);
  EXPECT_EQ(storedAfterWrites(std::nullopt, stamp, grown), std::nullopt);
}

}  // namespace
