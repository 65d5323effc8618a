/*
 * Plays a queue of steps as the keyboard: the builders append closures, and readKeyByte runs them
 * in order until one yields a byte.
 */
#include "platform/frontend/scripted.h"

#include <memory>

void ScriptedFrontend::present(const VideoState& state) {
  ++presents;
  if (onPresent) onPresent(state);
}

uint8_t ScriptedFrontend::readKeyByte() {
  // One virtual millisecond per call, however many check steps run before the key.
  clock += 1000;
  while (!script.empty()) {
    // Taken off the queue before it runs, so a step may itself add to the script.
    std::function<int()> step = std::move(script.front());
    script.pop_front();
    int byte = step();
    if (byte >= 0 && byte <= 0xFF) return static_cast<uint8_t>(byte);
  }
  throw ScriptExhausted();
}

ScriptedFrontend& ScriptedFrontend::type(std::string_view bytes) {
  for (char c : bytes) key(static_cast<uint8_t>(c));
  return *this;
}

ScriptedFrontend& ScriptedFrontend::key(uint8_t byte) {
  script.push_back([byte] { return int{byte}; });
  return *this;
}

ScriptedFrontend& ScriptedFrontend::extended(uint8_t scanCode) {
  key(0);
  return key(scanCode);
}

// A check step yields no key: readKeyByte runs it and goes on to the next step.
ScriptedFrontend& ScriptedFrontend::then(std::function<void()> check) {
  script.push_back([check = std::move(check)] {
    check();
    return -1;
  });
  return *this;
}

ScriptedFrontend& installScriptedFrontend() {
  auto scripted = std::make_unique<ScriptedFrontend>();
  // Taken before the move empties the pointer; valid until another front end is installed.
  ScriptedFrontend& installed = *scripted;
  installFrontend(std::move(scripted));
  return installed;
}
