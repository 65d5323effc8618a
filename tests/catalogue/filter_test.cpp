// The candidate rule: file mask, attribute masks, and the tag under Tags.

#include <gtest/gtest.h>

#include <cstring>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "settings/options.h"
#include "platform/dos.h"

namespace {

// Replaces the whole slot, so nothing of an earlier case survives in it. The entry starts zeroed
// and strncpy leaves the last byte of each field alone, so name and extension stay NUL-terminated
// even when cut.
void setEntry(uint16_t slot, const char* name, const char* extension, uint8_t attributes = 0,
              uint8_t flags = 0) {
  FileEntry entry{};
  std::strncpy(entry.name, name, sizeof entry.name - 1);
  std::strncpy(entry.extension, extension, sizeof entry.extension - 1);
  entry.size = 100;
  entry.attributes = attributes;
  entry.flags = flags;
  fileTable[slot] = entry;
}

// Clearing the field first keeps the tail of a longer mask from showing behind a shorter one; at
// most 12 characters are copied, which leaves the NUL.
void setMask(const char* mask) {
  std::memset(options.fileMask, 0, sizeof options.fileMask);
  std::strncpy(options.fileMask, mask, sizeof options.fileMask - 1);
}

class FilterTest : public ::testing::Test {
 protected:
  // The options and the file table are globals that outlive a test, so each test starts from
  // defaults and empty slots. Slots are used from 1; a test that fills three raises fileCount to 3
  // itself.
  void SetUp() override {
    options = Options{};
    for (FileEntry& entry : fileTable) entry = FileEntry{};
    fileCount = 1;
  }
};

TEST_F(FilterTest, FileMaskMatchesNameAndExtensionPartByPart) {
  struct Case {
    const char* mask;
    const char* name;
    const char* extension;
    bool matches;
  };
  // The near misses fix the limits of "?": "AB?" takes AB and ABC but not ABCD, so it stands for
  // one character at most. "A?C" refuses AC, because the "?" uses up the C and the mask's own C
  // then meets the end of the name.
  const Case cases[] = {
      {"*.*", "README", "", true},
      {"*.*", "A", "B", true},
      {"*.COM", "COMMAND", "COM", true},
      {"*.COM", "SETUP", "EXE", false},
      {"*.COM", "COM", "", false},
      {"ABC.*", "ABC", "TXT", true},
      {"ABC.*", "ABCD", "TXT", false},
      {"ABC.*", "AB", "TXT", false},
      {"AB?.*", "AB", "", true},  // "?" also accepts the end of the name
      {"AB?.*", "ABC", "", true},
      {"AB?.*", "ABCD", "", false},
      {"A?C.*", "ABC", "", true},
      {"A?C.*", "AC", "", false},
      {"*.D?", "X", "D", true},
      {"*.D?", "X", "DX", true},
      {"*.D?", "X", "", false},
      {"????????.???", "A", "", true},
      {"????????.???", "ABCDEFGH", "XYZ", true},
      {"*.TXT", "TXT", "DOC", false},  // the extension part meets the extension only
      {"A*B.*", "AXYZ", "", true},     // nothing after a "*" is looked at
      {"A*B.*", "BA", "", false},
      {"ABC", "ABC", "", true},  // no dot: an empty extension part
      {"ABC", "ABC", "X", false},
      {"abc.*", "ABC", "", false},  // bytes are compared as they are
      {"ABCDEFGH.*", "ABCDEFGH", "", true},
      {"ABCDEFGHI.*", "ABCDEFGH", "", false},
      // Split at the last dot: a name part holding a dot reaches no name, unless a "*" before
      // the dot ends the comparison first.
      {"A.B.C", "A", "C", false},
      {"*.B.C", "ANY", "C", true},
  };
  for (const Case& c : cases) {
    setMask(c.mask);
    setEntry(1, c.name, c.extension);
    EXPECT_EQ(matchesFileMask(1), c.matches)
        << "mask " << c.mask << " entry " << c.name << "." << c.extension;
  }
}

TEST_F(FilterTest, AMaskWithoutItsNulIsReadWithinItsField) {
  // All 13 bytes become A, with no NUL and no dot. The eight letters of the name run out while the
  // mask still asks for more, so the match must fail without reading beyond the field.
  std::memset(options.fileMask, 'A', sizeof options.fileMask);
  setEntry(1, "AAAAAAAA", "");
  EXPECT_FALSE(matchesFileMask(1));
  // Index 8 comes right after the eight matching letters, so the "*" ends the comparison there.
  // With no dot in the mask the extension part is empty, as is the entry's extension.
  options.fileMask[8] = '*';
  EXPECT_TRUE(matchesFileMask(1));
}

TEST_F(FilterTest, AttributeMasksSetClearOrIgnoreEachBit) {
  // Three codes for each of the two masks and four attribute values give 36 combinations, so a
  // mask that looked at the other one's bit would show up.
  const uint8_t attributeCases[] = {0, attrReadOnly, attrArchive, attrReadOnly | attrArchive};
  const uint8_t codes[] = {actionClear, actionSet, actionKeep};
  for (uint8_t readOnlyMask : codes) {
    for (uint8_t archiveMask : codes) {
      for (uint8_t attributes : attributeCases) {
        options.readOnlyMask = readOnlyMask;
        options.archiveMask = archiveMask;
        setEntry(1, "F", "", attributes);
        // The expected rule, worked out apart from the filter: actionKeep accepts either state,
        // and otherwise the bit must be set exactly when the code is actionSet. With actionClear
        // and a set bit, false == true refuses the file.
        auto agrees = [](uint8_t code, bool set) {
          return code == actionKeep || (code == actionSet) == set;
        };
        bool expected = agrees(readOnlyMask, (attributes & attrReadOnly) != 0) &&
                        agrees(archiveMask, (attributes & attrArchive) != 0);
        EXPECT_EQ(passesAttributeMasks(1), expected)
            << "read-only mask " << int{readOnlyMask} << " archive mask " << int{archiveMask}
            << " attributes " << int{attributes};
      }
    }
  }
}

TEST_F(FilterTest, ReadOnlySetWithTheDefaultMaskSelectsExactlyTheReadOnlyFiles) {
  options.filterMode = filterMasks;
  // The file mask is still "*.*" and the archive mask still ignores its bit, so read-only alone
  // decides: slot 2 passes with the archive bit and slot 3 without it, and with no extension.
  options.readOnlyMask = actionSet;
  setEntry(1, "PLAIN", "TXT", attrArchive);
  setEntry(2, "LOCKED", "TXT", attrReadOnly | attrArchive);
  setEntry(3, "NOEXT", "", attrReadOnly);
  fileCount = 3;
  EXPECT_FALSE(isCandidate(1));
  EXPECT_TRUE(isCandidate(2));
  EXPECT_TRUE(isCandidate(3));
}

TEST_F(FilterTest, EachModeLooksOnlyAtItsOwnRule) {
  setMask("*.COM");
  setEntry(1, "TAGGED", "TXT", 0, flagTagged);  // tagged, fails the mask
  setEntry(2, "UNTAGGED", "COM", 0, 0);         // matches the mask, not tagged
  // The additional flagPlaced checks that the tag is tested as a single bit; comparing the whole
  // flag byte with flagTagged would lose this entry under Tags.
  setEntry(3, "BOTH", "COM", 0, flagTagged | flagPlaced);
  fileCount = 3;

  options.filterMode = filterMasks;
  EXPECT_FALSE(isCandidate(1));
  EXPECT_TRUE(isCandidate(2));
  EXPECT_TRUE(isCandidate(3));

  // The same three entries give the opposite answers for slots 1 and 2, which shows that the file
  // mask has no say under Tags, just as the tag had none under Masks.
  options.filterMode = filterTags;
  EXPECT_TRUE(isCandidate(1));
  EXPECT_FALSE(isCandidate(2));
  EXPECT_TRUE(isCandidate(3));
}

}  // namespace
