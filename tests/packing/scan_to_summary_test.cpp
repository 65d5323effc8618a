// One copy run's packing on a real folder: the scan of the host drive, the filter, the order,
// the plan and its summary and preview, read back from the screen.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "catalogue/file_table.h"
#include "catalogue/filter.h"
#include "settings/run_state.h"
#include "settings/keys.h"
#include "settings/options.h"
#include "packing/fill_tables.h"
#include "copyrun/plan_step.h"
#include "packing/planner.h"
#include "packing/priority.h"
#include "plan_fixture.h"
#include "platform/dos.h"
#include "platform/drives/drive.h"
#include "platform/drives/host_drive.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace {

TEST(ScanToSummaryTest, PlansAndPreviewsTheFilesOfAFolder) {
  ScriptedFrontend& keys = resetPackingState();
  FillArrays arrays;
  resetDos();
  TempDir folder;
  folder.writeSized("ALPHA.TXT", 1500);   // 3 clusters of 512 bytes
  folder.writeSized("BRAVO.TXT", 2000);   // 4
  folder.writeSized("CHARLIE.DOC", 1000); // 2, fails the mask
  folder.writeSized("DELTA.TXT", 2560);   // 5
  folder.writeSized("EMPTY.TXT", 0);      // never scanned
  std::filesystem::path locked = folder.writeSized("LOCKED.TXT", 512);  // read-only: excluded
  std::filesystem::permissions(locked, std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_write |
                                           std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  setDrive(2, makeHostDrive(folder.path(), folder.path()));
  dosMachine().currentDrive = 2;

  options.filterMode = filterMasks;
  std::strcpy(options.fileMask, "*.TXT");
  options.readOnlyMask = actionClear;
  options.priority = prioritySmall;

  scanSourceFiles();
  ASSERT_EQ(fileCount, 5);
  // What the copy run does before planning: count the candidates, size the files in clusters
  // of the destination, order the table.
  maskMatchCount = 0;
  for (uint16_t file = 1; file <= fileCount; ++file) maskMatchCount += isCandidate(file);
  EXPECT_EQ(maskMatchCount, 3);
  clusterBytes = 512;
  freeClusters = 10;
  for (uint16_t file = 1; file <= fileCount; ++file) {
    fileTable[file].clusters =
        static_cast<uint16_t>((fileTable[file].size + clusterBytes - 1) / clusterBytes);
  }
  orderByPriority();
  // Small: LOCKED (1), CHARLIE (2), ALPHA (3), BRAVO (4), DELTA (5). Of the candidates ALPHA,
  // BRAVO and DELTA (3, 4 and 5 clusters) no set makes 10; the best, 9, is BRAVO and DELTA.
  ASSERT_STREQ(fileTable[5].name, "DELTA");
  ASSERT_STREQ(fileTable[4].name, "BRAVO");

  keys.then([] {
    EXPECT_EQ(rowText(19, 5, 70),
              "Total files: 2   of 3    Free bytes on floppy: 512      (90.00%  full)");
    EXPECT_EQ(rowText(20, 5, 50), "View files before copying? (Yes or No)            ");
  });
  keys.key('y').then([] {
    EXPECT_EQ(rowText(19, 5, 70),
              "Use ↑ ↓ to scroll up/down file list, ENTER to begin copying.          ");
    EXPECT_EQ(rowText(20, 3, 72),
              "↓ File 1    of 2    - DELTA.TXT      2560    bytes                      ");
  });
  keys.extended(scanDown).then([&keys] {
    EXPECT_EQ(rowText(20, 3, 72),
              "↑ File 2    of 2    - BRAVO.TXT      2000    bytes                      ");
    EXPECT_EQ(keys.bells, 0);
  });
  keys.key(keyEnter);

  EXPECT_EQ(planFill(), 0);
  EXPECT_TRUE(keys.script.empty());
  EXPECT_EQ(placedCount, 2);
  for (uint16_t file = 1; file <= fileCount; ++file) {
    EXPECT_EQ((fileTable[file].flags & flagPlaced) != 0, file >= 4) << fileTable[file].name;
  }
}

}  // namespace
