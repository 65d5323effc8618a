#pragma once
// Reading a file whole through the DOS services, for the tests of the drives.

#include <string>
#include <string_view>

// The file's bytes, or "(cannot open)".
std::string readAll(std::string_view path);
