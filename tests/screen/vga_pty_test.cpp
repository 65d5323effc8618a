// The VGA effects as a terminal with 24-bit colour sees them: the options screen rises from
// black (fade-in) or slides in over a shade, and the console comes back in its own colours.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/program_session.h"

namespace {

// The blue of the default background at full strength: DAC (0, 0, 42) widened to 8 bits.
const std::string fullBlue = "48;2;0;0;170";

// True when the captured screen holds a 24-bit background darker than the full blue: a frame
// of the fade on its way up.
bool dimmedBlue(const std::string& colours) {
  static const std::regex background("48;2;0;0;([0-9]+)");
  for (std::sregex_iterator it(colours.begin(), colours.end(), background), end; it != end; ++it) {
    int blue = std::stoi((*it)[1]);
    if (blue > 0 && blue < 170) return true;
  }
  return false;
}

TEST(VgaPty, ScreenFadesOrSlidesInAndTheConsoleComesBack) {
  ProgramFolders folders;
  TmuxSession session(programOptions(folders, "", {{"COLORTERM", "truecolor"}}));
  bool sawEffect = false;
  ASSERT_TRUE(session.waitForScreen([&](const std::string&) {
    std::string colours = session.screenWithColours();
    if (dimmedBlue(colours) || colours.find("░") != std::string::npos) sawEffect = true;
    return colours.find(fullBlue) != std::string::npos && !dimmedBlue(colours) &&
           session.screen().find("Use ← → to highlight") != std::string::npos;
  })) << session.lastScreen();
  EXPECT_TRUE(sawEffect) << "neither a dimmed frame of the fade nor the shade of the slide-in was seen";

  std::string console = escapeAndExpectCleanEnd(session);
  // The console keeps the terminal's own colours: no 24-bit colour is left on it.
  EXPECT_EQ(session.screenWithColours().find("48;2;"), std::string::npos) << session.screenWithColours();
}

}  // namespace
