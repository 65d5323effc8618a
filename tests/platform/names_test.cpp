// Names as FAT compares them and as DOS writes them: the Unicode simple case mappings, names
// upper-cased in every alphabet, code page 437 in DOS names, and numbered aliases.

#include <gtest/gtest.h>

#include <string>

#include "platform/alias_rule.h"
#include "platform/cp437.h"
#include "platform/unicode.h"

namespace {

TEST(UnicodeCase, SimpleMappingsOfEveryAlphabet) {
  struct Case {
    char32_t point;
    char32_t upper;
    char32_t lower;
  };
  const Case cases[] = {
      {U'a', U'A', U'a'},           {U'Z', U'Z', U'z'},           {U'1', U'1', U'1'},
      {U'ü', U'Ü', U'ü'},           {U'Ü', U'Ü', U'ü'},           {U'ÿ', U'Ÿ', U'ÿ'},
      {U'ß', U'ß', U'ß'},           {U'ẞ', U'ẞ', U'ß'},           {U'ſ', U'S', U'ſ'},
      {U'ı', U'I', U'ı'},           {U'İ', U'İ', U'i'},           {U'ǅ', U'Ǆ', U'ǆ'},
      {U'ς', U'Σ', U'ς'},           {U'σ', U'Σ', U'σ'},           {U'Ω', U'Ω', U'ω'},
      {U'\u2126', U'\u2126', U'ω'}, {U'\u1F80', U'\u1F88', U'\u1F80'},  // ohm sign; ᾀ
      {U'я', U'Я', U'я'},           {U'ա', U'Ա', U'ա'},           {U'ა', U'Ა', U'ა'},
      {U'ａ', U'Ａ', U'ａ'},         {U'𐐨', U'𐐀', U'𐐨'},         {U'𞤢', U'𞤀', U'𞤢'},
      {U'日', U'日', U'日'},         {U'µ', U'Μ', U'µ'},
      {U'\U0010FFFF', U'\U0010FFFF', U'\U0010FFFF'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upperCaseOf(c.point), c.upper) << std::hex << static_cast<uint32_t>(c.point);
    EXPECT_EQ(lowerCaseOf(c.point), c.lower) << std::hex << static_cast<uint32_t>(c.point);
  }
}

TEST(UnicodeCase, NamesAreTheSameInAnyCaseOfAnyAlphabet) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"readme.txt", "README.TXT", true},
      {"\xC3\x9C" "ber.txt", "\xC3\xBC" "BER.TXT", true},           // Über.txt, üBER.TXT
      {"\xC3\x84rger.txt", "\xC3\xA4RGER.txt", true},               // Ärger.txt, äRGER.txt
      {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1",                 // Σοφία
       "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", true},            // σοφία
      {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",          // Москва
       "\xD0\xBC\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", true},   // мОСКВА
      {"stra\xC3\x9F" "e", "STRASSE", false},  // ß has no simple upper case
      {"\xC4\xB1" "d", "ID", true},             // the dotless i upper-cases to I
      {"\xC4\xB0" "D", "id", false},            // İ stays İ in upper case, i becomes I
      {"e\xCC\x81", "\xC3\xA9", false},         // composed and decomposed é: other names
      {"caf\xE9", "CAF\xE9", true},             // bytes that are not UTF-8 stay as they are
      {"caf\xE9", "caf\xC9", false},
      {"abc", "abcd", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameNameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(upperCasedName(c.a) == upperCasedName(c.b), c.same) << c.a << " / " << c.b;
  }
  EXPECT_EQ(upperCasedName("\xC3\x9C" "ber \xE6\x97\xA5.txt"), "\xC3\x9C" "BER \xE6\x97\xA5.TXT");
}

TEST(CodePage437, DosNamesInUtf8AndTheBytesOfLetters) {
  EXPECT_EQ(dosNameInUtf8("\x9A" "BER.TXT"), "\xC3\x9C" "BER.TXT");
  EXPECT_EQ(dosNameInUtf8("\x82T\x82\xE1\xFF"), "\xC3\xA9T\xC3\xA9\xC3\x9F\xC2\xA0");
  EXPECT_EQ(dosNameInUtf8("A\x01/"), "A\x01/");  // below 80h as they are: no glyphs
  // Every letter whose upper case (or itself, where it has none) code page 437 holds; any other
  // character has no byte.
  struct Case {
    char32_t letter;
    int byte;
  };
  const Case cases[] = {
      {U'Ç', 0x80}, {U'ç', 0x80}, {U'Ä', 0x8E}, {U'ä', 0x8E}, {U'Å', 0x8F}, {U'å', 0x8F},
      {U'É', 0x90}, {U'é', 0x90}, {U'Æ', 0x92}, {U'æ', 0x92}, {U'Ö', 0x99}, {U'ö', 0x99},
      {U'Ü', 0x9A}, {U'ü', 0x9A}, {U'Ñ', 0xA5}, {U'ñ', 0xA5}, {U'ß', 0xE1}, {U'Γ', 0xE2},
      {U'γ', 0xE2}, {U'Σ', 0xE4}, {U'σ', 0xE4}, {U'ς', 0xE4}, {U'Φ', 0xE8}, {U'φ', 0xE8},
      {U'Θ', 0xE9}, {U'θ', 0xE9}, {U'Ω', 0xEA}, {U'ω', 0xEA}, {U'ª', 0xA6}, {U'º', 0xA7},
      {U'ı', 'I'},  {U'ſ', 'S'},
      {U'ï', -1},   {U'á', -1},   {U'ÿ', -1},   {U'α', -1},   {U'µ', -1},   {U'π', -1},
      {U'ƒ', -1},   {U'½', -1},   {U'£', -1},   {U'░', -1},   {U'日', -1},  {U'\u2126', -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dosLetterByte(c.letter), c.byte) << std::hex << static_cast<uint32_t>(c.letter);
  }
}

// The basis gives way to "~N" so that both make at most 8 characters, whatever the count of
// digits, as mtools and Windows cut it; the host folder and a floppy share the rule.
TEST(NumberedAliases, TheBasisAndTheNumberMakeAtMostEightCharacters) {
  struct Case {
    const char* base;
    uint64_t number;
    const char* extension;
    const char* alias;
  };
  const Case cases[] = {
      {"LONGFI", 1, "TXT", "LONGFI~1.TXT"}, {"ABCDEFGHIJ", 1, "", "ABCDEF~1"},
      {"ABCDEFGHIJ", 10, "GZ", "ABCDE~10.GZ"}, {"AB", 10, "", "AB~10"},
      {"ABCDEFGHIJ", 123456, "", "A~123456"},  {"ABCDEFGHIJ", 1234567, "DAT", "~1234567.DAT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numberedAlias(c.base, c.number, c.extension), c.alias) << c.base << " " << c.number;
  }
}

}  // namespace
