#pragma once
// The front end of tests: keys come from a script, time is virtual, cells are read back from the
// adapter. A script step may also run a check at the moment the program asks for that key, or
// type keys while the program works between two reads (typed ahead: the keyboard flush drops
// them, the script itself stays as it is).

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/frontend.h"

// Thrown when the program asks for a key that the script does not have.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the program asked for more keys than the script holds") {}
};

// One step of the script.
struct ScriptStep {
  enum class Kind : uint8_t {
    key,         // the program reads `byte`
    check,       // `check` runs when the program reads the next key
    typedAhead,  // `bytes` are typed after the program read the key before, while it works
  };
  Kind kind = Kind::key;
  uint8_t byte = 0;
  std::function<void()> check;
  std::string bytes;
};

class ScriptedFrontend final : public Frontend {
 public:
  void present(const VideoState& state) override;
  uint8_t readKeyByte() override;
  void discardTypedKeys() override;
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
  // Typed while the program works after reading the key before: read ahead of the script's next
  // key, unless the program discards typed keys first.
  ScriptedFrontend& typeAhead(std::string_view bytes);

  std::function<void(const VideoState&)> onPresent;  // sees every frame presented, when set
  std::deque<ScriptStep> script;
  std::deque<uint8_t> typed;  // keys typed ahead and not yet read
  int discards = 0;           // calls of discardTypedKeys
  std::string console;    // what went to standard output before the take-over
  int bells = 0;
  int presents = 0;
  int restores = 0;
  uint64_t clock = 0;     // virtual microseconds; reading a key advances it a little
  bool vga = false;       // what the display combination reports
};

// Installs a fresh scripted front end and returns it.
ScriptedFrontend& installScriptedFrontend();
