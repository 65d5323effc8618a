// The palette fades and the slide-in through the emulated VGA registers, frame by frame as the
// retrace clock presents them.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "frame/options.h"
#include "options/main_screen.h"
#include "options/windows.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "screen/vga_effects.h"
#include "support/program.h"

namespace {

using Dac = std::array<uint8_t, 768>;

class VgaEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted = &resetProgram();
    videoState().touched = true;
    // Entries 64 to 255 hold values the effects must never touch.
    for (size_t i = 192; i < 768; ++i) videoState().dac.components[i] = static_cast<uint8_t>(i % 61);
    scripted->onPresent = [this](const VideoState& state) { frames.push_back(state.dac.components); };
  }

  // The DAC as each of the 34 steps of a fade shows it: every step ends with the frame after
  // its retrace (a frame before the first step may show the state the fade started from).
  std::vector<Dac> stepsOf(void (*fade)()) {
    frames.clear();
    fade();
    if (frames.size() < 34) return frames;
    return {frames.end() - 34, frames.end()};
  }

  ScriptedFrontend* scripted = nullptr;
  std::vector<Dac> frames;
};

// Saved component values whose sequences the fades must produce, one per DAC component.
constexpr uint8_t saved[] = {0, 63, 43, 21, 42, 22, 1};

TEST_F(VgaEffectsTest, FadeInRisesByTheSavedValuesStepAndHolds) {
  for (size_t j = 0; j < std::size(saved); ++j) videoState().dac.components[j] = saved[j];
  savePalette();
  blackOutPalette();
  for (size_t j = 0; j < 192; ++j) ASSERT_EQ(videoState().dac.components[j], 0) << j;
  std::vector<Dac> steps = stepsOf(fadeInPalette);
  ASSERT_EQ(steps.size(), 34u);
  struct Expect {
    size_t component;
    int step;  // 1-based
    uint8_t value;
  };
  const Expect expects[] = {
      {0, 1, 0},   {0, 34, 0},                                   // saved 0 stays 0
      {1, 1, 3},   {1, 2, 6},   {1, 3, 9},   {1, 20, 60}, {1, 21, 63}, {1, 34, 63},
      {2, 14, 42}, {2, 15, 43}, {2, 34, 43},                     // 43 held from step 15
      {3, 1, 1},   {3, 20, 20}, {3, 21, 21},                     // 21 rises by 1
      {4, 1, 2},   {4, 21, 42}, {5, 11, 22}, {6, 1, 1}, {6, 2, 1},
  };
  for (const Expect& e : expects) {
    EXPECT_EQ(steps[static_cast<size_t>(e.step - 1)][e.component], e.value)
        << "component " << e.component << " step " << e.step;
  }
  for (const Dac& dac : steps) {
    for (size_t i = 192; i < 768; ++i) ASSERT_EQ(dac[i], i % 61) << i;
  }
}

TEST_F(VgaEffectsTest, FadeOutFallsByTheSavedValuesStepToBlack) {
  for (size_t j = 0; j < std::size(saved); ++j) videoState().dac.components[j] = saved[j];
  savePalette();
  std::vector<Dac> steps = stepsOf(fadeOutPalette);
  ASSERT_EQ(steps.size(), 34u);
  std::vector<uint8_t> fortyThree;
  for (int step = 0; step < 15; ++step) fortyThree.push_back(steps[static_cast<size_t>(step)][2]);
  EXPECT_EQ(fortyThree, (std::vector<uint8_t>{40, 37, 34, 31, 28, 25, 22, 19, 16, 13, 10, 7, 4, 1, 0}));
  EXPECT_EQ(steps[19][4], 2);  // 42 falls by 2 ...
  EXPECT_EQ(steps[20][4], 0);  // ... and is 0 at step 21
  EXPECT_EQ(steps[20][1], 0);
  for (size_t j = 0; j < 192; ++j) EXPECT_EQ(steps[33][j], 0) << j;
  for (size_t i = 192; i < 768; ++i) ASSERT_EQ(videoState().dac.components[i], i % 61) << i;
  restorePalette();
  for (size_t j = 0; j < std::size(saved); ++j) EXPECT_EQ(videoState().dac.components[j], saved[j]);
}

TEST_F(VgaEffectsTest, SlideInMovesOneColumnPerStepAndLeavesEverythingAsBefore) {
  for (uint8_t background : {uint8_t{1}, uint8_t{0}}) {
    options.colorBackground = background;
    drawMainScreen();
    drawWindowContents(0);
    savePalette();
    blackOutPalette();
    std::vector<uint8_t> before(videoState().text.begin(), videoState().text.begin() + 4000);

    struct Frame {
      int startAddress, panning, offset;
      uint8_t shadeAttribute;
      bool paletteBack;
    };
    std::vector<Frame> shown;
    scripted->onPresent = [&shown](const VideoState& state) {
      shown.push_back({state.crtc.startHigh * 256 + state.crtc.startLow, state.attr.panning,
                       state.crtc.offset, state.text[1], state.dac.components[3] != 0});
    };
    slideInScreen();

    const VideoState& after = videoState();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.text.begin())) << int(background);
    EXPECT_EQ(after.crtc.offset, 0x28);
    EXPECT_EQ(after.crtc.startHigh, 0);
    EXPECT_EQ(after.crtc.startLow, 0);
    EXPECT_EQ(after.attr.panning, 8);
    // Eight passes of nine retraces, two to return, and the palette restored in the first.
    EXPECT_GE(shown.size(), 74u);

    // Frames at the wide layout: the shade in the background colour (07h for black), then the
    // view moving right in pixels, never more than one character (9 pixels) between two frames
    // once the first pass has reached start address 49h.
    bool reached = false;
    int lastPixel = 0;
    for (const Frame& frame : shown) {
      if (frame.offset != 0x50) continue;
      EXPECT_EQ(frame.shadeAttribute, background == 0 ? 0x07 : background);
      int pixel = frame.startAddress * 9 + (frame.panning == 8 ? 0 : frame.panning + 1);
      if (frame.startAddress >= 0x49) {
        if (reached) {
          EXPECT_GE(pixel, lastPixel);
          EXPECT_LE(pixel - lastPixel, 9);
        }
        reached = true;
        lastPixel = pixel;
      }
    }
    EXPECT_TRUE(reached);
    EXPECT_EQ(lastPixel, 0x50 * 9);  // the last wide frame shows exactly the right halves
    scripted->onPresent = nullptr;
  }
}

}  // namespace
