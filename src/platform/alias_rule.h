#pragma once
// The numbered alias of a long name, as mtools and Windows make it: the basis cut so that it and
// "~N" make at most 8 characters, then the extension. The host folder's aliases and those a
// floppy gives way to follow this one rule.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The characters of the basis that an alias numbered with `digits` digits keeps.
size_t aliasBaseLength(size_t digits);
// BASE~N.EXT (BASE~N without an extension).
std::string numberedAlias(std::string_view base, uint64_t number, std::string_view extension);
