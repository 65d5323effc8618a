// The lines printed after the terminal is given back, from the state a run leaves: files no disk
// takes named ten at most, what the scan left out, and what is left in the folder last.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "catalogue/file_table.h"
#include "frame/end_lines.h"
#include "settings/options.h"
#include "settings/run_state.h"
#include "support/program.h"

namespace {

// A table of `large` files of 800000 bytes and `small` of 1000, all tagged, as a run on a 720 KB
// disk (713 clusters of 1024 bytes, 112 root entries) leaves it.
void tableOf(int large, int small) {
  resetProgram();
  options.filterMode = filterTags;
  fileCount = 0;
  for (int number = 0; number < large + small; ++number) {
    FileEntry& entry = fileTable[++fileCount];
    char name[16];
    std::snprintf(name, sizeof name, "F%02d", number);
    setEntryName(entry, std::string(name) + ".DAT");
    entry.size = number < large ? 800000 : 1000;
    entry.flags = flagTagged;
  }
  clusterBytes = 1024;
  blankDiskClusters = 713;
  blankDiskRootEntries = 112;
}

TEST(EndLinesTest, TenFilesLargerThanADiskAreNamedAndTheRestCounted) {
  tableOf(12, 3);
  std::string expected;
  for (int number = 0; number < 10; ++number) {
    char line[64];
    std::snprintf(line, sizeof line, "Larger than a disk: F%02d.DAT (800000 bytes)\n", number);
    expected += line;
  }
  expected += "Larger than a disk: 2 more files\nLeft in the folder: 3 files for 1 more disk\n";
  EXPECT_EQ(endLines(), expected);
}

TEST(EndLinesTest, WhatTheScanLeftOutComesBeforeTheLastLine) {
  tableOf(1, 0);
  scanLeftOut = {12, {3, 24}};
  EXPECT_EQ(endLines(),
            "Larger than a disk: F00.DAT (800000 bytes)\n"
            "Folders left alone: 3 (24 files) (diskcram /s takes them)\n"
            "Not read: 12 files past the first 9999 of the folder\n"
            "Left in the folder: nothing to copy\n");
  scanLeftOut = {1, {1, 1}};
  EXPECT_EQ(endLines(),
            "Larger than a disk: F00.DAT (800000 bytes)\n"
            "Folders left alone: 1 (1 file) (diskcram /s takes them)\n"
            "Not read: 1 file past the first 9999 of the folder\n"
            "Left in the folder: nothing to copy\n");
  // With /s: what the tree could not give.
  scanLeftOut = {0, {}, 2, 3};
  EXPECT_EQ(endLines(),
            "Larger than a disk: F00.DAT (800000 bytes)\n"
            "Path too deep for DOS: 3 files\n"
            "Folders not readable: 2\n"
            "Left in the folder: nothing to copy\n");
}

// Before any disk check the size of a disk is not known: nothing is said of the folder.
TEST(EndLinesTest, NothingIsSaidBeforeADiskWasChecked) {
  tableOf(1, 1);
  scanLeftOut = {5, {1, 1}};
  blankDiskClusters = 0;
  EXPECT_EQ(endLines(), "");
}

}  // namespace
