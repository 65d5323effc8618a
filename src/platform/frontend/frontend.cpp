/*
 * Holds the one front end in use and spaces out the frames sent to it, measured on that front
 * end's own clock.
 */
#include "platform/frontend/frontend.h"

#include "platform/frontend/scripted.h"
#include "platform/video.h"

namespace {

std::unique_ptr<Frontend> current;
uint64_t lastPresent = 0;

}  // namespace

void installFrontend(std::unique_ptr<Frontend> frontend) {
  current = std::move(frontend);
  // The next front end has its own clock; a stale, higher time would wrap presentIfDue's unsigned
  // difference.
  lastPresent = 0;
}

Frontend& frontend() {
  if (!current) current = std::make_unique<ScriptedFrontend>();
  return *current;
}

void presentNow() {
  Frontend& shown = frontend();
  lastPresent = shown.nowMicroseconds();
  if (videoState().touched) shown.present(videoState());
}

void presentIfDue() {
  if (frontend().nowMicroseconds() - lastPresent >= 1000000 / 60) presentNow();
}
