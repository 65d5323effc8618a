#include "platform/frontend.h"


namespace {

// Until a front end is installed: nothing is shown, nobody types (every prompt reads Escape, which
// ends it), and time passes only by waiting, so that pacing never blocks.
class NullFrontend final : public Frontend {
 public:
  void present(const VideoState&) override {}
  uint8_t readKeyByte() override { return 0x1B; }
  void discardTypedKeys() override {}
  void bell() override {}
  void writeConsole(std::string_view) override {}
  uint64_t nowMicroseconds() override { return clock; }
  void sleepMicroseconds(uint64_t micros) override { clock += micros; }
  bool showsVgaEffects() override { return false; }
  void restore() override {}

 private:
  uint64_t clock = 0;
};

std::unique_ptr<Frontend> current;

}  // namespace

void installFrontend(std::unique_ptr<Frontend> frontend) {
  current = std::move(frontend);
}

Frontend& frontend() {
  if (!current) current = std::make_unique<NullFrontend>();
  return *current;
}
