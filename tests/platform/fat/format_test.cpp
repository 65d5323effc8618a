// Blank standard floppies: the same parameters, FATs and root directory as mformat writes, and
// judged clean by fsck.fat.

#include <gtest/gtest.h>

#include "support/fat_texts.h"
#include "support/fat_tools.h"
#include "platform/fat/format.h"
#include "platform/fat/volume.h"
#include "support/temp_dir.h"

// Each size is built twice, once by mformat and once by blankFloppyImage, and compared region by
// region rather than as whole files, so that bytes allowed to differ do not fail the test.
TEST(BlankFloppy, MatchesMformatForEveryStandardFormat) {
  REQUIRE_FAT_TOOLS();
  TempDir temp;
  for (const FloppyFormat& format : standardFloppyFormats()) {
    SCOPED_TRACE(std::to_string(format.kilobytes) + "K");
    std::filesystem::path theirs = temp.path() / ("mformat" + std::to_string(format.kilobytes));
    ToolRun made = runFatTool({"mformat", "-C", "-i", theirs.string(), "-f",
                               std::to_string(format.kilobytes), "::"});
    ASSERT_EQ(made.status, 0) << made.output;
    std::vector<uint8_t> expected = readImage(theirs);
    std::vector<uint8_t> blank = blankFloppyImage(format, 0x0BADF00D);
    // An assertion that ends the test, because the ranges below are cut from both images at the
    // same offsets without a bounds check.
    ASSERT_EQ(blank.size(), expected.size());

    auto range = [](const std::vector<uint8_t>& bytes, size_t from, size_t to) {
      return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(to));
    };
    // Left out of the comparisons are the jump and OEM name before 0Bh, the byte at 25h, the
    // volume serial number at 27h to 2Ah and the boot code from 3Eh up to the signature.
    EXPECT_EQ(range(blank, 0x0B, 0x24), range(expected, 0x0B, 0x24)) << "parameter block";
    EXPECT_EQ(blank[0x24], expected[0x24]) << "BIOS drive";
    EXPECT_EQ(blank[0x26], expected[0x26]) << "extended boot record signature";
    EXPECT_EQ(range(blank, 0x2B, 0x3E), range(expected, 0x2B, 0x3E)) << "label and FAT type";
    EXPECT_EQ(range(blank, 510, 512), range(expected, 510, 512)) << "55AAh";
    // One boot sector, two FATs, then 32 bytes for each root entry. At 1440K, with 9 sectors per
    // FAT and 224 entries, that is 19 * 512 + 7168 = 16896, where the data area starts.
    size_t rootEnd = (1 + 2 * size_t{format.sectorsPerFat}) * 512 + format.rootEntries * 32;
    EXPECT_EQ(range(blank, 512, rootEnd), range(expected, 512, rootEnd))
        << "both FATs and the empty root directory";

    std::filesystem::path ours = temp.path() / ("ours" + std::to_string(format.kilobytes));
    writeImage(ours, blank);
    EXPECT_TRUE(fsckClean(ours));
    ToolRun info = runFatTool({"minfo", "-i", ours.string(), "::"});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("sectors per track: " + std::to_string(format.sectorsPerTrack)),
              std::string::npos)
        << info.output;
  }
}

TEST(BlankFloppy, MountsWithTheClusterCountsOfTheStandardFormats) {
  // At 1440K, 2880 sectors less 33 before the data area leave 2847 clusters of one sector; at
  // 720K, 1440 less 14 leave 1426 sectors, so 713 clusters of two.
  const std::pair<uint32_t, uint32_t> clusters[] = {{160, 313}, {180, 351}, {320, 315},
                                                    {360, 354}, {720, 713}, {1200, 2371},
                                                    {1440, 2847}, {2880, 2863}};
  for (auto [kilobytes, count] : clusters) {
    MemoryMedium medium(blankFloppyImage(*floppyFormat(kilobytes), 1));
    MountResult mounted = FatVolume::mount(medium);
    ASSERT_TRUE(mounted.volume) << kilobytes << ": " << mountErrorText(mounted.error);
    EXPECT_EQ(mounted.volume->layout().clusterCount, count) << kilobytes;
    EXPECT_EQ(mounted.volume->layout().fatBits, 12) << kilobytes;
    // With no files yet, the free count must equal the total.
    EXPECT_EQ(mounted.volume->freeClusters(), count) << kilobytes;
  }
  // A size outside the standard ones gives an empty result, so callers must check before
  // dereferencing it.
  EXPECT_FALSE(floppyFormat(1000));
}
