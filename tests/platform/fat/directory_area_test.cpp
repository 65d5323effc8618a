// A directory over an extent of its own: the same walking, finding and free runs whether its
// bytes are the root's one run or clusters scattered over the disk, as a sub-directory's are.

#include "platform/fat/directory_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fat/medium.h"

namespace {

void putShortEntry(Directory& directory, uint32_t slot, const char* fields) {
  std::copy_n(fields, 11, directory.entry(slot));
  directory.entry(slot)[dirAttributes] = attrArchive;
}

}  // namespace

TEST(DirectoryArea, ADirectoryInClustersApartReadsAndWritesAsOne) {
  MemoryMedium medium(std::vector<uint8_t>(16 * 512, 0));
  // Two clusters of two sectors each, the second before the first on the disk.
  Directory directory{{5, {{8 * 512, 1024}, {2 * 512, 1024}}, 64}, {}};
  ASSERT_TRUE(readDirectory(medium, directory));
  ASSERT_EQ(directory.bytes.size(), 2048u);
  putShortEntry(directory, 0, "ZERO    TXT");
  putShortEntry(directory, 1, "FIRST   TXT");
  for (uint32_t slot = 2; slot < 40; ++slot) directory.entry(slot)[0] = entryDeleted;
  putShortEntry(directory, 40, "SECOND  TXT");  // in the second cluster
  putShortEntry(directory, 42, "BEHIND  TXT");  // behind the end mark in slot 41
  ASSERT_TRUE(writeDirectoryBytes(medium, directory, 0, 2048));

  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&medium.bytes()[8 * 512 + 32]), 11),
            "FIRST   TXT");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&medium.bytes()[2 * 512 + 256]), 11),
            "SECOND  TXT");
  Directory again{directory.extent, {}};
  ASSERT_TRUE(readDirectory(medium, again));
  EXPECT_EQ(findEntry(again, "second.txt"), 40u);
  EXPECT_EQ(findEntry(again, "FIRST.TXT"), 1u);
  EXPECT_EQ(findEntry(again, "BEHIND.TXT"), std::nullopt) << "readers stop at the end mark";
  EXPECT_EQ(liveEntries(again).size(), 3u);
}

TEST(DirectoryArea, FreeRunsAliasesAndTheEndMark) {
  Directory directory{{0, {{0, 512}}, 16}, std::vector<uint8_t>(512, 0)};
  putShortEntry(directory, 0, "LONGNA~1TXT");
  putShortEntry(directory, 1, "LONGNA~2TXT");
  directory.entry(2)[0] = entryDeleted;
  putShortEntry(directory, 3, "OTHER   TXT");

  EXPECT_EQ(freeAlias(directory, "LONGNA~1.TXT"), "LONGNA~3.TXT");
  auto anywhere = [](uint32_t) { return true; };
  std::optional<FreeRun> one = firstFreeRun(directory, 1, anywhere);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->start, 2u);
  EXPECT_FALSE(one->pastEnd);
  std::optional<FreeRun> two = firstFreeRun(directory, 2, anywhere);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->start, 4u) << "the deleted slot alone is too short";
  EXPECT_TRUE(two->pastEnd);
  EXPECT_FALSE(firstFreeRun(directory, 2, [](uint32_t slot) { return slot < 5; }));
  directory.entry(6)[0] = 'X';  // bytes behind the end mark that were never cleared
  EXPECT_TRUE(markEndBehind(directory, 6));
  EXPECT_FALSE(markEndBehind(directory, 6)) << "an end mark already";
  EXPECT_FALSE(markEndBehind(directory, 16)) << "past the directory";

  EXPECT_EQ(deleteEntry(directory, 3), 3u);
  EXPECT_EQ(findEntry(directory, "OTHER.TXT"), std::nullopt);
}
