#pragma once
// Who shows the emulated adapter and types the keys. Chosen once at start: the terminal front end
// for the real program, the scripted one in tests. Nothing else knows which one runs.

#include <cstdint>
#include <memory>
#include <string_view>

struct VideoState;

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Shows the adapter's state now (the terminal takes itself over on the first call).
  virtual void present(const VideoState& state) = 0;
  // Blocks until a key byte is there: one byte, or 00h then the scan code on the next call.
  virtual uint8_t readKeyByte() = 0;
  // Drops every key typed and not yet read, a half-received key sequence with them.
  virtual void discardTypedKeys() = 0;
  virtual void bell() = 0;
  // The process's standard output before the screen is taken over.
  virtual void writeConsole(std::string_view text) = 0;
  // A monotonic clock in microseconds and a wait on it; paces the retrace bit.
  virtual uint64_t nowMicroseconds() = 0;
  virtual void sleepMicroseconds(uint64_t micros) = 0;
  // True where palette changes are seen (24-bit colour or a programmable console palette).
  virtual bool showsVgaEffects() = 0;
  // Gives the terminal back as it was found. Safe to call more than once.
  virtual void restore() = 0;
};

void installFrontend(std::unique_ptr<Frontend> frontend);
Frontend& frontend();

