// What the terminal renderer writes for one TAB on the options screen (the focus box and marks
// move, the status line changes) against a full redraw of the same screen, in the 16 standard
// colours and in 24-bit colour. The counters give the bytes per frame and the TAB's share of a
// full redraw; the times are the renderer's own.

#include <benchmark/benchmark.h>

#include <string>

#include "settings/options.h"
#include "options_screen/main_screen.h"
#include "options_screen/windows.h"
#include "platform/terminal/terminal_render.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace {

void drawOptionsScreen() {
  resetVideo();
  options = Options{};
  screenBuffer = screenMemory();
  biosSetBlink(false);
  activeWindow = 1;
  drawMainScreen();
  drawWindowContents(0);
  showActiveWindow();
}

// TAB as the command loop handles it.
void pressTab() {
  activeWindow = nextWindow(activeWindow);
  showActiveWindow();
}

TerminalCaps capsFor(ColourPath path) {
  TerminalCaps caps;
  caps.colours = path;
  return caps;
}

size_t fullRedrawBytes(const TerminalCaps& caps) {
  drawOptionsScreen();
  ShownFrame frame;
  std::string out;
  renderFrame(videoState(), caps, TerminalSize{}, frame, out);
  return out.size();
}

void fullRedraw(benchmark::State& state, ColourPath path) {
  TerminalCaps caps = capsFor(path);
  drawOptionsScreen();
  std::string out;
  for (auto _ : state) {
    ShownFrame frame;
    out.clear();
    renderFrame(videoState(), caps, TerminalSize{}, frame, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

void tab(benchmark::State& state, ColourPath path) {
  TerminalCaps caps = capsFor(path);
  double full = static_cast<double>(fullRedrawBytes(caps));
  drawOptionsScreen();
  ShownFrame frame;
  std::string out;
  renderFrame(videoState(), caps, TerminalSize{}, frame, out);
  size_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pressTab();
    state.ResumeTiming();
    out.clear();
    renderFrame(videoState(), caps, TerminalSize{}, frame, out);
    written += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  double perTab = static_cast<double>(written) / static_cast<double>(state.iterations());
  state.counters["bytes"] = perTab;
  state.counters["fullRedrawBytes"] = full;
  state.counters["shareOfFull"] = perTab / full;
}

void unchanged(benchmark::State& state, ColourPath path) {
  TerminalCaps caps = capsFor(path);
  drawOptionsScreen();
  ShownFrame frame;
  std::string out;
  renderFrame(videoState(), caps, TerminalSize{}, frame, out);
  for (auto _ : state) {
    out.clear();
    renderFrame(videoState(), caps, TerminalSize{}, frame, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

BENCHMARK_CAPTURE(fullRedraw, standard, ColourPath::standard);
BENCHMARK_CAPTURE(fullRedraw, trueColour, ColourPath::trueColour);
BENCHMARK_CAPTURE(tab, standard, ColourPath::standard);
BENCHMARK_CAPTURE(tab, trueColour, ColourPath::trueColour);
BENCHMARK_CAPTURE(unchanged, trueColour, ColourPath::trueColour);

}  // namespace
