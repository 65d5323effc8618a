#include "support/scripted.h"

#include <memory>

void ScriptedFrontend::present(const VideoState& state) {
  ++presents;
  if (onPresent) onPresent(state);
}

uint8_t ScriptedFrontend::readKeyByte() {
  clock += 1000;
  for (;;) {
    if (!typed.empty()) {  // typed before this read, so read first
      uint8_t byte = typed.front();
      typed.pop_front();
      return byte;
    }
    if (script.empty()) throw ScriptExhausted();
    ScriptStep step = std::move(script.front());
    script.pop_front();
    switch (step.kind) {
      case ScriptStep::Kind::check:
        step.check();
        break;
      case ScriptStep::Kind::typedAhead:
        typed.insert(typed.end(), step.bytes.begin(), step.bytes.end());
        break;
      case ScriptStep::Kind::key:
        // What is typed while the program works on this key is there before its next read.
        while (!script.empty() && script.front().kind == ScriptStep::Kind::typedAhead) {
          typed.insert(typed.end(), script.front().bytes.begin(), script.front().bytes.end());
          script.pop_front();
        }
        return step.byte;
    }
  }
}

void ScriptedFrontend::discardTypedKeys() {
  ++discards;
  typed.clear();
  // Keys the script types before its first key are typed already too.
  while (!script.empty() && script.front().kind == ScriptStep::Kind::typedAhead) {
    script.pop_front();
  }
}

ScriptedFrontend& ScriptedFrontend::type(std::string_view bytes) {
  for (char c : bytes) key(static_cast<uint8_t>(c));
  return *this;
}

ScriptedFrontend& ScriptedFrontend::key(uint8_t byte) {
  script.push_back(ScriptStep{ScriptStep::Kind::key, byte, {}, {}});
  return *this;
}

ScriptedFrontend& ScriptedFrontend::extended(uint8_t scanCode) {
  key(0);
  return key(scanCode);
}

// A check step yields no key: readKeyByte runs it and goes on to the next step.
ScriptedFrontend& ScriptedFrontend::then(std::function<void()> check) {
  script.push_back(ScriptStep{ScriptStep::Kind::check, 0, std::move(check), {}});
  return *this;
}

ScriptedFrontend& ScriptedFrontend::typeAhead(std::string_view bytes) {
  script.push_back(ScriptStep{ScriptStep::Kind::typedAhead, 0, {}, std::string(bytes)});
  return *this;
}

ScriptedFrontend& installScriptedFrontend() {
  auto scripted = std::make_unique<ScriptedFrontend>();
  ScriptedFrontend& installed = *scripted;
  installFrontend(std::move(scripted));
  return installed;
}
