// The scripted front end under the DOS services: keys typed ahead while the program works and the
// keyboard flush that drops them, and the frames that the file services present during long work.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/scripted.h"
#include "platform/video.h"

namespace {

// The division gives 16666, a little under a sixtieth of a second; adding 1 gives 16667, just over
// it.
constexpr uint64_t frameMicros = 1000000 / 60 + 1;

// Reads `reads` keys through DOS, flushing the keyboard after the reads listed in `flushAfter`
// (0: before the first read). Returns the keys read.
std::string readWithFlushes(ScriptedFrontend& scripted, int reads, std::vector<int> flushAfter) {
  std::string keys;
  // Runs once more than there are reads, so that a flush can also follow the last one: 2 reads
  // with {0, 1, 2} go flush, read, flush, read, flush.
  for (int read = 0; read <= reads; ++read) {
    for (int after : flushAfter) {
      if (after == read) dosFlushKeyboard();
    }
    if (read < reads) keys += static_cast<char>(dosReadKey());
  }
  // A key left in the script means that a flush or a read took the wrong number of keys.
  EXPECT_TRUE(scripted.script.empty());
  return keys;
}

TEST(ScriptedKeys, TheKeyboardFlushDropsKeysTypedAheadAndLeavesTheScript) {
  struct Case {
    const char* name;
    std::function<void(ScriptedFrontend&)> script;
    // Counts bytes, not keys: an extended key takes two reads, 00h and then its scan code.
    int reads;
    std::vector<int> flushAfter;
    std::string expected;
  };
  // Typed-ahead keys become pending only once the scripted key before them has been read. With
  // 'a', then "xy", then 'b', a flush after read 1 drops xy and leaves "ab", while a flush before
  // read 1 finds nothing to drop yet. The extended case gives its expected string a length because
  // it starts with a zero byte.
  const Case cases[] = {
      {"typed during work, no flush: read before the next scripted key",
       [](ScriptedFrontend& s) { s.key('a').typeAhead("xy").key('b'); }, 4, {}, "axyb"},
      {"typed during work, flushed after it",
       [](ScriptedFrontend& s) { s.key('a').typeAhead("xy").key('b'); }, 2, {1}, "ab"},
      {"a flush before the work leaves what is typed during it",
       [](ScriptedFrontend& s) { s.key('a').typeAhead("\x1b").key('b'); }, 3, {0}, "a\x1b" "b"},
      {"typed before the first read",
       [](ScriptedFrontend& s) { s.typeAhead("q").key('a'); }, 1, {0}, "a"},
      {"typed after an extended key's scan code",
       [](ScriptedFrontend& s) { s.extended(0x44).typeAhead("\x1b").key('\r'); }, 3, {2},
       std::string("\0\x44\r", 3)},
      {"a flush with nothing typed changes nothing",
       [](ScriptedFrontend& s) { s.key('a').key('b'); }, 2, {0, 1, 2}, "ab"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    resetVideo();
    ScriptedFrontend& scripted = installScriptedFrontend();
    test.script(scripted);
    EXPECT_EQ(readWithFlushes(scripted, test.reads, test.flushAfter), test.expected);
    // Every flush must reach the front end, even one that finds no keys to drop.
    EXPECT_EQ(scripted.discards, static_cast<int>(test.flushAfter.size()));
  }
}

TEST(ScriptedKeys, ChecksRunWhereTheyStandAmongTypedAheadKeys) {
  resetVideo();
  ScriptedFrontend& scripted = installScriptedFrontend();
  std::string seen;
  // The check stands behind x in the script, so reading x does not run it; the next read does, on
  // its way to 'b'.
  scripted.key('a').typeAhead("x").then([&] { seen += "check;"; }).key('b');
  EXPECT_EQ(dosReadKey(), 'a');
  EXPECT_EQ(dosReadKey(), 'x');  // typed while the program worked on 'a'
  EXPECT_EQ(seen, "");
  EXPECT_EQ(dosReadKey(), 'b');
  EXPECT_EQ(seen, "check;");
  // Reading past the end of the script throws instead of waiting for a key that can never come.
  EXPECT_THROW(dosReadKey(), ScriptExhausted);
}

// Each file service with arguments that reach no drive: what is measured is the service's call.
struct Service {
  const char* name;
  std::function<void()> call;
};

std::vector<Service> fileServices() {
  static uint8_t sector[512];
  static FindData found;
  return {
      {"dosRead", [] { dosRead(-1, sector, 1); }},
      {"dosWrite", [] { dosWrite(-1, sector, 1); }},
      {"dosCreate", [] { dosCreate("Z:\\NONE.TXT"); }},
      {"dosOpen", [] { dosOpen("Z:\\NONE.TXT"); }},
      {"dosClose", [] { dosClose(-1); }},
      {"dosDelete", [] { dosDelete("Z:\\NONE.TXT"); }},
      {"dosRename", [] { dosRename("Z:\\NONE.TXT", "Z:\\OTHER.TXT"); }},
      {"dosFindFirst", [] { dosFindFirst("Z:*.*", 0, found); }},
      {"dosFindNext", [] { dosFindNext(found); }},
      {"dosGetAttributes", [] { dosGetAttributes("Z:\\NONE.TXT"); }},
      {"dosSetAttributes", [] { dosSetAttributes("Z:\\NONE.TXT", 0); }},
      {"dosFreeSpace", [] { dosFreeSpace(26); }},
  };
}

TEST(ProgressFrames, FileServicesPresentAtMostSixtyFramesASecondOnceTheScreenIsShown) {
  for (const Service& service : fileServices()) {
    SCOPED_TRACE(service.name);
    resetVideo();
    ScriptedFrontend& scripted = installScriptedFrontend();
    std::vector<uint8_t> firstCells;
    scripted.onPresent = [&](const VideoState& state) { firstCells.push_back(state.text[0]); };

    scripted.clock += frameMicros;
    service.call();
    EXPECT_EQ(scripted.presents, 0) << "the screen was never touched";
    screenMemory()[0] = 'S';
    service.call();
    EXPECT_EQ(scripted.presents, 0) << "the screen as found at start is no frame of its own";

    screenMemory()[0] = 'A';
    presentWhenDue();  // the program shows its screen
    EXPECT_EQ(scripted.presents, 1);
    scripted.clock += frameMicros;
    screenMemory()[0] = 'B';
    service.call();
    EXPECT_EQ(scripted.presents, 2) << "the last frame is older than a sixtieth of a second";
    screenMemory()[0] = 'C';
    scripted.clock += frameMicros - 2;
    service.call();
    EXPECT_EQ(scripted.presents, 2) << "the last frame is recent";
    scripted.clock += 2;
    service.call();
    EXPECT_EQ(scripted.presents, 3);
    EXPECT_EQ(firstCells, (std::vector<uint8_t>{'A', 'B', 'C'}))
        << "each frame as the screen is then";
  }
}

// Long work that shows nothing for a while presents the screen before it: at once, unless a
// frame went out less than a sixtieth of a second ago.
TEST(ProgressFrames, AFrameBeforeLongWorkWaitsOutTheSixtiethOfASecondSinceTheLast) {
  resetVideo();
  ScriptedFrontend& scripted = installScriptedFrontend();
  screenMemory()[0] = 'A';
  scripted.clock = 5000000;
  presentWhenDue();
  EXPECT_EQ(scripted.presents, 1);
  EXPECT_EQ(scripted.clock, 5000000u) << "no frame before it: at once";
  scripted.clock += 1000;
  presentWhenDue();
  EXPECT_EQ(scripted.presents, 2);
  EXPECT_EQ(scripted.clock, 5000000u + 1000000 / 60) << "a sixtieth of a second after the last";
  scripted.clock += frameMicros;
  uint64_t due = scripted.clock;
  presentWhenDue();
  EXPECT_EQ(scripted.presents, 3);
  EXPECT_EQ(scripted.clock, due);
}

}  // namespace
