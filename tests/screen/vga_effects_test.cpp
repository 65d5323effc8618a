// The palette fades and the slide-in through the emulated VGA registers, frame by frame as the
// retrace clock presents them.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "settings/options.h"
#include "options_screen/main_screen.h"
#include "options_screen/windows.h"
#include "platform/dos.h"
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

// The options screen drawn as the program draws it before the slide-in, with the palette black;
// its 2000 cells, character and attribute bytes.
std::vector<uint8_t> drawOptionsScreen(uint8_t background) {
  options.colorBackground = background;
  drawMainScreen();
  drawWindowContents(0);
  savePalette();
  blackOutPalette();
  return {videoState().text.begin(), videoState().text.begin() + 4000};
}

// The 80x25 cells a frame shows, from its start address and row width (the panning apart).
std::vector<uint8_t> cellsShown(const VideoState& state) {
  size_t start = state.crtc.startHigh * 256u + state.crtc.startLow;
  size_t rowWidth = state.crtc.offset * 2u;
  std::vector<uint8_t> cells;
  for (size_t row = 0; row < 25; ++row) {
    for (size_t column = 0; column < 80; ++column) {
      size_t cell = (start + row * rowWidth + column) % (textMemoryBytes / 2);
      cells.push_back(state.text[cell * 2]);
      cells.push_back(state.text[cell * 2 + 1]);
    }
  }
  return cells;
}

// Polls bit 3 of the input status register until it reads as `set`, as VGA code does; false
// if the poll would spin (the virtual clock moves only while the adapter sleeps).
bool pollRetraceUntil(bool set) {
  for (int reads = 0; reads < 4; ++reads) {
    if (((vgaIn(0x3DA) & 0x08) != 0) == set) return true;
  }
  return false;
}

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
    std::vector<uint8_t> before = drawOptionsScreen(background);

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
    // The frame after the retrace the palette is restored in, then nine retraces for each of
    // the eight passes. Of the two retraces to return, the first is the one the last pass
    // already waited for; the second begins before the call returns and ends after it.
    EXPECT_EQ(shown.size(), 1u + 8 * 9);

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

// From the frame the last pass brings to start address 50h, through the slide-in's return to the
// normal layout, to the frames after it and the key wait of the command loop: each shows the
// options screen where it belongs, neither the shade of the wide rows' left halves nor a view
// panned part of a character.
TEST_F(VgaEffectsTest, EveryFrameAfterTheLastPassShowsTheOptionsScreenInPlace) {
  for (uint8_t background : {uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE(int{background});
    std::vector<uint8_t> screen = drawOptionsScreen(background);
    struct View {
      int startAddress;
      uint8_t panning;
      std::vector<uint8_t> cells;
    };
    std::vector<View> views;
    scripted->onPresent = [&views](const VideoState& state) {
      views.push_back({state.crtc.startHigh * 256 + state.crtc.startLow, state.attr.panning,
                       cellsShown(state)});
    };
    slideInScreen();
    size_t during = views.size();
    // Two more frames: the call returns within a retrace; the frames begin at its end and at
    // the end of the next.
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(pollRetraceUntil(true) && pollRetraceUntil(false)) << "the poll spins";
    }
    scripted->key(0x1B);
    dosReadKey();
    scripted->onPresent = nullptr;

    size_t lastPass = 0;
    while (lastPass < during && views[lastPass].startAddress != 0x50) ++lastPass;
    ASSERT_LT(lastPass, during) << "no frame of the slide-in reaches start address 50h";
    ASSERT_GE(views.size(), during + 3);  // the two polled and the key wait's
    for (size_t n = lastPass; n < views.size(); ++n) {
      const View& view = views[n];
      size_t shade = 0;
      size_t wrong = 0;
      for (size_t cell = 0; cell < 2000; ++cell) {
        if (view.cells[cell * 2] == 0xB0) ++shade;
        bool same = view.cells[cell * 2] == screen[cell * 2] &&
                    view.cells[cell * 2 + 1] == screen[cell * 2 + 1];
        if (!same) ++wrong;
      }
      EXPECT_EQ(wrong, 0u) << "frame " << n << " of " << views.size() << " (" << during
                           << " during the slide-in), start address " << view.startAddress
                           << ": " << shade << " of 2000 cells shade";
      EXPECT_EQ(view.panning, 8) << "frame " << n << " panned by " << view.panning + 1
                                 << " pixels";
    }
  }
}

}  // namespace
