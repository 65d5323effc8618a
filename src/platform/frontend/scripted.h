#pragma once
// The front end of tests: keys come from a script, time is virtual, cells are read back from the
// adapter. A script step may also run a check at the moment the program asks for that key.

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/frontend/frontend.h"

// Thrown when the program asks for a key that the script does not have.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the program asked for more keys than the script holds") {}
};

class ScriptedFrontend final : public Frontend {
 public:
  void present(const VideoState& state) override;
  uint8_t readKeyByte() override;
  void bell() override { ++bells; }
  void writeConsole(std::string_view text) override { console += text; }
  uint64_t nowMicroseconds() override { return clock; }
  void sleepMicroseconds(uint64_t micros) override { clock += micros; }
  bool showsVgaEffects() override { return vga; }
  void restore() override { ++restores; }

  // Script building.
  ScriptedFrontend& type(std::string_view bytes);       // plain key bytes
  ScriptedFrontend& key(uint8_t byte);
  ScriptedFrontend& extended(uint8_t scanCode);         // 00h, then the scan code
  ScriptedFrontend& then(std::function<void()> check);  // runs when the program reads the next key

  std::function<void(const VideoState&)> onPresent;  // sees every frame presented, when set
  std::deque<std::function<int()>> script;  // a key byte, or -1 for a check step
  std::string console;    // what went to standard output before the take-over
  int bells = 0;
  int presents = 0;
  int restores = 0;
  uint64_t clock = 0;     // virtual microseconds; reading a key advances it a little
  bool vga = false;       // what the display combination reports
};

// Installs a fresh scripted front end and returns it.
ScriptedFrontend& installScriptedFrontend();
