// The emulated adapter's retrace clock and the registers the picture is scanned with, read the
// way VGA code reads them: polls of bit 3 of 3DAh, on the scripted front end's virtual clock.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/dos.h"
#include "platform/video.h"
#include "support/program.h"

namespace {

constexpr uint64_t frame = 1000000 / 70;  // one frame of the 70 Hz clock, in microseconds
constexpr uint64_t retraceEnd = 1100;     // the retrace is the first part of each frame
constexpr uint64_t inRetrace = 500;       // a moment within the first retrace
constexpr uint64_t midFrame = 5000;       // a moment within the first picture

// Polls until bit 3 reads as `set`; false when the poll would spin (the virtual clock moves only
// while the adapter sleeps, so a poll that never sleeps would never end).
bool pollUntil(bool set) {
  for (int reads = 0; reads < 4; ++reads) {
    if (((vgaIn(0x3DA) & 0x08) != 0) == set) return true;
  }
  return false;
}

enum class Wait { retrace, end, start };  // until the bit is set; clear; clear and then set

bool wait(Wait what) {
  switch (what) {
    case Wait::retrace:
      return pollUntil(true);
    case Wait::end:
      return pollUntil(false);
    case Wait::start:
      return pollUntil(false) && pollUntil(true);
  }
  return false;
}

// The registers a presented frame was scanned with.
struct Scanned {
  int startAddress, offset, panning;
  bool operator==(const Scanned&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Scanned& s) {
  return out << "start " << s.startAddress << " offset " << s.offset << " panning " << s.panning;
}

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted = &resetProgram();
    videoState().touched = true;
    frames.clear();
    scripted->onPresent = [this](const VideoState& state) {
      frames.push_back({state.crtc.startHigh * 256 + state.crtc.startLow, state.crtc.offset,
                        state.attr.panning});
    };
  }

  ScriptedFrontend* scripted = nullptr;
  std::vector<Scanned> frames;
};

TEST_F(VideoTest, APollReturnsAtOnceWhenTheBitIsAsAwaitedAndElseSleepsToTheEdge) {
  struct Case {
    const char* name;
    uint64_t from;
    std::vector<Wait> waits;
    uint64_t until;  // where the virtual clock stands after the waits
    size_t frames;   // one is presented at the end of each retrace the waits see end
  };
  const Case cases[] = {
      {"retrace while it is on", inRetrace, {Wait::retrace}, inRetrace, 0},
      {"end during the picture", midFrame, {Wait::end}, midFrame, 0},
      {"retrace during the picture", midFrame, {Wait::retrace}, frame, 0},
      {"end while it is on", inRetrace, {Wait::end}, retraceEnd, 1},
      {"start while it is on", inRetrace, {Wait::start}, frame, 1},
      {"start during the picture", midFrame, {Wait::start}, frame, 0},
      // A wait for the state the previous one ended in sees it at once: the slide-in waits for
      // a retrace right after its last pass has waited for one.
      {"retrace twice", inRetrace, {Wait::retrace, Wait::retrace}, inRetrace, 0},
      {"start, then retrace", midFrame, {Wait::start, Wait::retrace}, frame, 0},
      {"end twice", midFrame, {Wait::end, Wait::end}, midFrame, 0},
      {"retrace, then end", inRetrace, {Wait::retrace, Wait::end}, retraceEnd, 1},
      // The pace of the fades and the slide-in: a retrace and a frame for each wait.
      {"ten starts", midFrame, std::vector<Wait>(10, Wait::start), 10 * frame, 9},
      {"ten starts, then end", midFrame,
       [] {
         std::vector<Wait> waits(10, Wait::start);
         waits.push_back(Wait::end);
         return waits;
       }(),
       10 * frame + retraceEnd, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    scripted->clock = c.from;
    for (Wait what : c.waits) ASSERT_TRUE(wait(what)) << "the poll spins";
    EXPECT_EQ(scripted->clock, c.until);
    EXPECT_EQ(frames.size(), c.frames);
  }
}

// A register written at `writeAt`, after a poll has seen the first retrace (at 200 µs); then
// the frames that begin at the end of that retrace and of the next two.
TEST_F(VideoTest, ARegisterShowsFromTheFrameTheVgaScansItIn) {
  struct Case {
    const char* name;
    uint64_t writeAt;
    void (*write)();
    Scanned written;
    size_t framesBefore;  // frames that still show the power-on registers
  };
  const Scanned powerOn{0, 0x28, 8};
  auto setStart = [] {
    vgaOut(0x3D4, 0x0C);
    vgaOut(0x3D5, 0x01);
    vgaOut(0x3D4, 0x0D);
    vgaOut(0x3D5, 0x40);
  };
  auto setOffset = [] {
    vgaOut(0x3D4, 0x13);
    vgaOut(0x3D5, 0x50);
  };
  auto setPanning = [] {
    vgaOut(0x3C0, 0x33);
    vgaOut(0x3C0, 3);
  };
  const Case cases[] = {
      // The start address is taken over as a retrace begins: written during one, it waits for
      // the next. The offset and the panning set during a retrace show in the frame after it,
      // as the slide-in's passes rely on. Set during the picture, all wait for the next retrace.
      {"start address during the retrace", 600, setStart, {0x140, 0x28, 8}, 1},
      {"start address during the picture", midFrame, setStart, {0x140, 0x28, 8}, 1},
      {"offset during the retrace", 600, setOffset, {0, 0x50, 8}, 0},
      {"offset during the picture", midFrame, setOffset, {0, 0x50, 8}, 1},
      {"panning during the retrace", 600, setPanning, {0, 0x28, 3}, 0},
      {"panning during the picture", midFrame, setPanning, {0, 0x28, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    scripted->clock = 200;
    ASSERT_TRUE(wait(Wait::retrace));
    scripted->clock = c.writeAt;
    c.write();
    // Reading a register back gives what was written, whatever the picture shows.
    vgaOut(0x3D4, 0x0D);
    EXPECT_EQ(vgaIn(0x3D5), c.written.startAddress & 0xFF);
    vgaOut(0x3D4, 0x13);
    EXPECT_EQ(vgaIn(0x3D5), c.written.offset);
    while (frames.size() < 3) ASSERT_TRUE(wait(Wait::end));
    for (size_t n = 0; n < frames.size(); ++n) {
      EXPECT_EQ(frames[n], n < c.framesBefore ? powerOn : c.written) << "frame " << n;
    }
  }
}

// Waiting for a key, the program polls nothing: the frame then presented stands for the whole
// wait, through whose retraces the VGA takes every register over.
TEST_F(VideoTest, AKeyWaitShowsTheRegistersAsWritten) {
  scripted->clock = midFrame;
  vgaOut(0x3D4, 0x0D);
  vgaOut(0x3D5, 0x01);
  scripted->key('x');
  EXPECT_EQ(dosReadKey(), 'x');
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (Scanned{1, 0x28, 8}));
}

}  // namespace
