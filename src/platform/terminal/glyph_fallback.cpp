#include "platform/terminal/glyph_fallback.h"

#include <string_view>

namespace {

// 256 stand-ins in code page order: letters without their accents, boxes as + - | =, shades and
// blocks as #.
constexpr std::string_view asciiGlyphs =
    " oov****#o#mfdd*"   // 00h
    "><|!PS_|^v><L-^v"   // 10h
    " !\"#$%&'()*+,-./"  // 20h
    "0123456789:;<=>?"   // 30h
    "@ABCDEFGHIJKLMNO"   // 40h
    "PQRSTUVWXYZ[\\]^_"  // 50h
    "`abcdefghijklmno"   // 60h
    "pqrstuvwxyz{|}~^"   // 70h
    "CueaaaaceeeiiiAA"   // 80h
    "EaAooouuyOUcLYPf"   // 90h
    "aiounNao?--%%!<>"   // A0h
    "###|+++++||+++++"   // B0h
    "++++-++++++++=++"   // C0h
    "++++++++++++####"   // D0h
    "aBGpSsutFOOd8fen"   // E0h
    "=+><()/~o..vn2# ";  // F0h

// The VT100 line-drawing letters: double lines drawn as single ones, the shades as the
// checkerboard, the full block and the square as the solid block.
constexpr std::string_view lineDrawingGlyphs =
    "    `  ~        "   // 00h
    "+,      -.+,  -."   // 10h
    "                "   // 20h
    "                "   // 30h
    "                "   // 40h
    "                "   // 50h
    "                "   // 60h
    "                "   // 70h
    "                "   // 80h
    "            }   "   // 90h
    "                "   // A0h
    "aaaxuuukkuxkjjjk"   // B0h
    "mvwtqnttmlvwtqnv"   // C0h
    "vwwmmllnnjl0    "   // D0h
    "   {            "   // E0h
    " gzy    f~~   0 ";  // F0h

static_assert(asciiGlyphs.size() == 256 && lineDrawingGlyphs.size() == 256);

}  // namespace

FallbackGlyph fallbackGlyph(uint8_t character) {
  return {asciiGlyphs[character], lineDrawingGlyphs[character]};
}
