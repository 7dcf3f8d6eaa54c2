// For test programs that start the renderers or run their progress dialog: with a
// display the dialog is a window, and one that waits for its Close would hold the test
// up. The variables that name a display are dropped as the program starts, so that what
// it runs is headless unless a test asks for a display itself (SDL_VIDEODRIVER=dummy).
#pragma once

#include <cstdlib>
#include <initializer_list>

namespace orvanta_test {

inline const bool renders_headless = [] {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
  return true;
}();

}  // namespace orvanta_test
