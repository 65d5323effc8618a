#pragma once
// How the lines printed at the end name a host file: short enough for 80 columns.

#include <string>
#include <string_view>

// `path` from the start folder when inside it, else with ~ for the home folder when inside
// that, else as it stands. Both folders end in '/'; an empty one, or a home of "/", is none.
std::string shownPath(std::string_view path, std::string_view startFolder,
                      std::string_view homeFolder);
