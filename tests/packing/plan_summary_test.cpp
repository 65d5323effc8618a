// The plan summary, its prompts and the preview, cell by cell on the scripted front end.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/file_table.h"
#include "settings/run_state.h"
#include "settings/keys.h"
#include "settings/options.h"
#include "packing/fill_tables.h"
#include "packing/plan_summary.h"
#include "copyrun/plan_step.h"
#include "packing/planner.h"
#include "plan_fixture.h"
#include "support/screen_text.h"

namespace {

// The screen texts keep the blanks where figures go, so a comparison also catches stray
// characters. This one is 70 characters long and fills columns 5 to 74.
const std::string summaryText =
    "Total files:     of      Free bytes on floppy:          (        full)";
const std::string questionText = "View files before copying? (Yes or No)            ";
const std::string enterText =
    "Hit ENTER to begin copying.                                         ";
// Each arrow is one screen cell but several bytes in UTF-8, so byte offsets past the first arrow
// no longer match columns. This text is compared whole and never goes through overlay.
const std::string previewKeysText =
    "Use ↑ ↓ to scroll up/down file list, ENTER to begin copying.          ";
const std::string previewFileText =
    "File      of      -                        bytes                      ";

// `text` written over `line` from screen column `column` (the line starts at column 5).
std::string overlay(std::string line, int column, const std::string& text) {
  // Replaces as many characters as it writes, so the line keeps its length while the text ends
  // inside it. Column 18 becomes index 13. The line is passed by value, which leaves the shared
  // constant unchanged.
  return line.replace(static_cast<size_t>(column - 5), text.size(), text);
}

std::string summaryLine(const std::string& placed, const std::string& of,
                        const std::string& freeBytes, const std::string& percent) {
  // The four fields do not overlap, so the nesting order does not matter. Figures are
  // left-aligned: "100.00%" in column 62 ends in column 68, one blank before "full)".
  return overlay(overlay(overlay(overlay(summaryText, 18, placed), 25, of), 52, freeBytes), 62,
                 percent);
}

// The preview's file line: number, name and size.
std::string fileLine(const std::string& number, const std::string& count,
                     const std::string& name, const std::string& size) {
  // A full name such as LONGNAME.TXT takes columns 25 to 36, which leaves three blanks before the
  // size in column 40.
  return overlay(overlay(overlay(overlay(previewFileText, 10, number), 18, count), 25, name), 40,
                 size);
}

// Call this after setFiles. It changes what the preview shows but leaves the cluster count, which
// decides the plan, as it was. strcpy checks no bounds, so both parts must fit their fields.
void name(uint16_t file, const char* base, const char* extension, int32_t size) {
  std::strcpy(fileTable[file].name, base);
  std::strcpy(fileTable[file].extension, extension);
  fileTable[file].size = size;
}

// A test queues its keys first and then calls plan, which returns once a key has answered the
// prompt. Checks passed to then run in the middle of that call, while the prompt is still on the
// screen.
class PlanSummaryTest : public ::testing::Test {
 protected:
  // Tests also call this by hand to start another scenario, so keys is taken anew each time.
  void SetUp() override { keys = &resetPackingState(); }

  // Plans the capacity for the given cluster counts and shows the summary.
  int16_t plan(uint16_t capacity) {
    // The capacity must be set before computeFill, and showPlanSummary reads the result
    // computeFill leaves. The return value is 0 to go on and -1 after Escape.
    freeClusters = capacity;
    computeFill(planProgressLines);
    return showPlanSummary();
  }

  // Three planned files, shown in chain order F3 (LONGNAME.TXT), F2 (B.), F1 (README.DOC).
  void threeFilePlan() {
    clusterBytes = 1024;
    // With 9 clusters free, files 1 to 3 fill the disk exactly (3 + 4 + 2 = 9), so file 4 is left
    // out.
    setFiles({3, 4, 2, 9});
    name(1, "README", "DOC", 3000);
    // The empty extension still shows its dot, as "B.". Following LONGNAME.TXT in the preview,
    // this short name also proves that the longer one is erased.
    name(2, "B", "", 3500);
    name(3, "LONGNAME", "TXT", 1025);
  }

  FillArrays arrays;
  ScriptedFrontend* keys = nullptr;
};

TEST_F(PlanSummaryTest, SummaryLineFigures) {
  struct Case {
    const char* label;
    std::vector<uint16_t> clusters;
    std::vector<bool> candidate;
    uint8_t filterMode;
    uint16_t freeClusters;
    uint16_t clusterBytes;
    int32_t firstSize;  // bytes of file 1, 0 to keep whole clusters
    std::string placed, of, freeBytes, percent;
  };
  // Percentages and free bytes go by clusters, not file bytes: one byte takes a whole cluster,
  // leaving 99 * 1024 = 101376. In the third case 5 + 7 = 12 of 2847 clusters are used, so 2835 *
  // 512 = 1451520 bytes stay free and 12 / 2847 gives 0.42%. The second figure counts candidates,
  // not table entries. A capacity of 0 must give 0.00% rather than divide by zero.
  const Case cases[] = {
      {"exactly full", {3, 4, 2, 9}, {}, filterTags, 9, 1024, 0, "3", "4", "0", "100.00%"},
      {"one byte in whole clusters", {1}, {}, filterMasks, 100, 1024, 1, "1", "1", "101376",
       "1.00%"},
      {"every candidate taken", {5, 6, 7}, {true, false, true}, filterTags, 2847, 512, 0, "2",
       "2", "1451520", "0.42%"},
      {"empty plan", {20, 3}, {true, false}, filterTags, 10, 1024, 0, "0", "1", "10240",
       "0.00%"},
      {"no free space", {1}, {}, filterTags, 0, 512, 0, "0", "1", "0", "0.00%"},
  };
  for (const Case& c : cases) {
    SetUp();
    clusterBytes = c.clusterBytes;
    setFiles(c.clusters, c.candidate);
    // Has to follow setFiles, which fills in the entry being changed here.
    if (c.firstSize != 0) fileTable[1].size = c.firstSize;
    options.filterMode = c.filterMode;
    if (c.filterMode == filterMasks) {  // "*.*" takes every file
      maskMatchCount = taggedCount;
      // A wrong count on purpose: if the summary read taggedCount in mask mode, the line would say
      // "of 99".
      taggedCount = 99;
    }
    options.previewFiles = false;
    keys->key(keyEnter);
    EXPECT_EQ(plan(c.freeClusters), 0) << c.label;
    EXPECT_EQ(rowText(19, 5, 70), summaryLine(c.placed, c.of, c.freeBytes, c.percent))
        << c.label;
    EXPECT_EQ(cellAttr(19, 5), 0x1E) << c.label;   // the text in colorText
    EXPECT_EQ(cellAttr(19, 18), 0x1F) << c.label;  // the figures in colorHighlight
    EXPECT_EQ(cellAttr(19, 25), 0x1F) << c.label;
    EXPECT_EQ(cellAttr(19, 52), 0x1F) << c.label;
    EXPECT_EQ(cellAttr(19, 62), 0x1F) << c.label;
    // Column 74 holds the closing bracket, the last of the 70 characters, so the highlight must
    // have ended before it.
    EXPECT_EQ(cellAttr(19, 74), 0x1E) << c.label;
  }
}

TEST_F(PlanSummaryTest, AfterSlashVOnlyEnterOrEscapeAnswers) {
  threeFilePlan();
  options.previewFiles = false;
  // A two-byte key whose scan code equals ENTER or Escape is read whole and ignored.
  keys->type("yn ").extended(0x0D).extended(0x1B).extended(scanDown).then([] {
    EXPECT_EQ(rowText(20, 5, 68), enterText);
    EXPECT_EQ(cellAttr(20, 5), 0x1E);
  });
  keys->key(keyEscape);
  EXPECT_EQ(plan(9), -1);
  // An empty script proves that the ignored keys were read and that none of them ended the prompt
  // before Escape.
  EXPECT_TRUE(keys->script.empty());

  SetUp();
  threeFilePlan();
  options.previewFiles = false;
  keys->key(keyEnter);
  EXPECT_EQ(plan(9), 0);
  EXPECT_EQ(rowText(20, 5, 68), enterText);
  // The placed marks stay for the copy run.
  EXPECT_EQ(placedFiles(), (std::vector<uint16_t>{1, 2, 3}));
}

TEST_F(PlanSummaryTest, TheQuestionTakesOnlyYesNoAndEscape) {
  threeFilePlan();
  // ENTER is no answer to this question, and neither are two-byte keys whose second byte equals a
  // letter that would be one.
  keys->key(keyEnter).extended(0x59).extended('y').extended('N').key('x').then([] {
    EXPECT_EQ(rowText(20, 5, 50), questionText);
    EXPECT_EQ(cellAttr(20, 32), 0x1E);
    EXPECT_EQ(cellAttr(20, 33), 0x1F);  // Y
    EXPECT_EQ(cellAttr(20, 40), 0x1F);  // N
    EXPECT_EQ(cellAttr(20, 41), 0x1E);
  });
  keys->key('n');
  EXPECT_EQ(plan(9), 0);
  // No ENTER was queued after 'n', so an empty script and a result of 0 show that No starts the
  // copy without a second prompt.
  EXPECT_TRUE(keys->script.empty());
  EXPECT_EQ(rowText(19, 5, 12), "Total files:");  // no preview
  EXPECT_EQ(keys->bells, 0);

  SetUp();
  threeFilePlan();
  keys->key(keyEscape);
  EXPECT_EQ(plan(9), -1);
  // Escape does not clear the placed marks; the refusal is reported through the -1.
  EXPECT_EQ(placedFiles(), (std::vector<uint16_t>{1, 2, 3}));

  SetUp();
  threeFilePlan();
  keys->key('N');
  EXPECT_EQ(plan(9), 0);
}

TEST_F(PlanSummaryTest, ThePreviewScrollsThroughTheChain) {
  threeFilePlan();
  ScriptedFrontend& k = *keys;
  // The mark depends on the position: 0x19 on the first file, 0x12 between, 0x18 on the last. The
  // bell count is a running total, so each step also shows whether its key rang.
  auto expectFile = [&k](const std::string& number, const std::string& shownName,
                         const std::string& size, uint8_t mark, int bells) {
    EXPECT_EQ(rowText(20, 5, 70), fileLine(number, "3", shownName, size));
    EXPECT_EQ(cellChar(20, 3), mark);
    EXPECT_EQ(cellAttr(20, 3), 0x1F);
    EXPECT_EQ(k.bells, bells);
  };
  k.key('Y').then([&] {
    EXPECT_EQ(rowText(19, 5, 70), previewKeysText);
    EXPECT_EQ(cellAttr(19, 9), 0x1F);
    EXPECT_EQ(cellAttr(19, 11), 0x1F);
    EXPECT_EQ(cellAttr(19, 13), 0x1E);
    EXPECT_EQ(cellAttr(19, 42), 0x1F);
    EXPECT_EQ(cellAttr(19, 47), 0x1E);
    EXPECT_EQ(cellAttr(20, 18), 0x1F);
    expectFile("1", "LONGNAME.TXT", "1025", 0x19, 0);
  });
  // Up on the first file rings and stays there; Down on the last does the same below.
  k.extended(scanUp).then([&] { expectFile("1", "LONGNAME.TXT", "1025", 0x19, 1); });
  k.extended(scanDown).then([&] { expectFile("2", "B.", "3500", 0x12, 1); });
  k.extended(scanDown).then([&] { expectFile("3", "README.DOC", "3000", 0x18, 1); });
  k.extended(scanDown).then([&] { expectFile("3", "README.DOC", "3000", 0x18, 2); });
  // Keys without a meaning here are dropped silently, so the bell count stays at 2.
  k.extended(0x3B).type("yq").then([&] { expectFile("3", "README.DOC", "3000", 0x18, 2); });
  // The links in the fill tables lead from later files to earlier ones, so Up has to go against
  // them and still show the same files.
  k.extended(scanUp).then([&] { expectFile("2", "B.", "3500", 0x12, 2); });
  k.extended(scanUp).then([&] { expectFile("1", "LONGNAME.TXT", "1025", 0x19, 2); });
  k.extended(0x1C);  // a two-byte key with ENTER's scan code changes nothing
  k.key(keyEnter);
  EXPECT_EQ(plan(9), 0);
  EXPECT_TRUE(k.script.empty());
  // Column 3 lies left of the text, where the rowText checks would not notice a mark left behind.
  EXPECT_EQ(cellChar(20, 3), ' ');  // the mark is erased
  EXPECT_EQ(cellAttr(20, 3), 0x10);
  // The erased name fields are blanks in foreground 0 where the names do not reach.
  EXPECT_EQ(cellAttr(20, 37), 0x10);
  // The sizes have four digits in columns 40 to 43, so this is the first cell after them.
  EXPECT_EQ(cellAttr(20, 44), 0x10);
  EXPECT_EQ(cellAttr(20, 48), 0x1E);  // "bytes"
}

TEST_F(PlanSummaryTest, APreviewOfOneFileRingsAtBothEnds) {
  clusterBytes = 512;
  setFiles({30, 5});
  name(2, "ONLY", "COM", 2321);
  keys->type("y").extended(scanDown).extended(scanUp).then([this] {
    // The number is the position in the plan, not in the table: file 2 is shown as 1 of 1, because
    // file 1 needs 30 clusters and 20 are free. A single file is both first and last, and gets the
    // mark of the first.
    EXPECT_EQ(rowText(20, 5, 70), fileLine("1", "1", "ONLY.COM", "2321"));
    EXPECT_EQ(cellChar(20, 3), 0x19);
    EXPECT_EQ(keys->bells, 2);
  });
  keys->key(keyEscape);
  EXPECT_EQ(plan(20), -1);
  EXPECT_EQ(cellChar(20, 3), ' ');
}

TEST_F(PlanSummaryTest, AnEmptyPlanOffersOnlyTheEnterPrompt) {
  clusterBytes = 1024;
  setFiles({20, 3}, {true, false});
  // The preview option is left as set up, yet 'y' is ignored: with nothing placed there is no
  // question. File 2 would fit in 10 clusters but is not a candidate.
  keys->type("y").then([] {
    EXPECT_EQ(rowText(19, 5, 70), summaryLine("0", "1", "10240", "0.00%"));
    EXPECT_EQ(rowText(20, 5, 68), enterText);
  });
  keys->key(keyEnter);
  EXPECT_EQ(plan(10), 0);
  EXPECT_TRUE(keys->script.empty());
  EXPECT_EQ(placedCount, 0);
  EXPECT_TRUE(placedFiles().empty());
}

}  // namespace
