// Long names on a FAT volume: the encoding of host names into long-name parts, and files
// created and listed with them through the volume code, read back by mtools.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fat/directory.h"
#include "platform/fat/long_names.h"
#include "platform/fat/medium.h"
#include "platform/fat/volume.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"
#include "volume_fixture.h"

namespace {

TEST(LongNames, Utf8AndUtf16ConvertWithoutLossAndRefuseBrokenSequences) {
  struct Case {
    std::string utf8;
    bool valid;
  };
  const Case cases[] = {
      {"plain.txt", true},
      {"\xC3\x9Cn\xC3\xAF""c\xC3\xB6""d\xC3\xA9.txt", true},  // Ünïcödé.txt
      {"\xF0\x9F\x92\xBE disk", true},                         // a surrogate pair in UTF-16
      {"caf\xE9.txt", false},                                   // Latin-1, not UTF-8
      {"\xC0\xAF", false},                                      // an overlong "/"
      {"\xED\xA0\x80", false},                                  // a surrogate in UTF-8
      {"\xF4\x90\x80\x80", false},                              // past 10FFFFh
      {"\xE2\x82", false},                                      // cut short
  };
  for (const Case& c : cases) {
    std::optional<std::u16string> units = utf16Of(c.utf8);
    EXPECT_EQ(units.has_value(), c.valid) << c.utf8;
    if (units) {
      EXPECT_EQ(utf8Of(*units), c.utf8);
    }
  }
  EXPECT_FALSE(utf8Of(std::u16string(1, char16_t{0xD800})));       // unpaired high
  EXPECT_FALSE(utf8Of(std::u16string(u"a\xDC00")));                 // unpaired low
}

TEST(LongNames, EachHostNameGetsTheFormMcopyWrites) {
  struct Case {
    const char* shortName;
    const char* host;
    NameOnDisk::Form form;
    uint8_t caseFlags;
    size_t entries;
  };
  using Form = NameOnDisk::Form;
  const Case cases[] = {
      {"README.TXT", "README.TXT", Form::shortOnly, 0, 1},
      {"README.MD", "readme.md", Form::caseFlags, caseLowerName | caseLowerExtension, 1},
      {"README.MD", "README.md", Form::caseFlags, caseLowerExtension, 1},
      {"NOTES", "notes", Form::caseFlags, caseLowerName, 1},
      {"MIXEDC~1.TXT", "MixedCase.Txt", Form::longName, 0, 2},  // 13 units: one part
      {"README.MD", "Readme.md", Form::longName, 0, 2},
      {"ALONGN~1.TXT", "A long name with spaces.txt", Form::longName, 0, 4},
      {"\x9AN_C\x99" "D~1.TXT", "\xC3\x9Cn\xC3\xAF""c\xC3\xB6""d\xC3\xA9.txt", Form::longName, 0, 2},
      {"\x9A" "BER.TXT", "\xC3\x9C" "BER.TXT", Form::shortOnly, 0, 1},  // ÜBER.TXT: the short name
      {"\x9A" "BER.TXT", "\xC3\x9C" "ber.txt", Form::longName, 0, 2},   // Über.txt beside it
      {"\x8E" "RGER.TXT", "\xC3\xA4rger.txt", Form::longName, 0, 2},    // ärger.txt: no case bits
      {"\x8E" "RGER.TXT", "\xC3\x84RGER.txt", Form::longName, 0, 2},    // nor for ÄRGER.txt
      {"WHAT_~1", "what?", Form::shortOnly, 0, 1},  // FAT long names cannot hold these
      {"A_B~1", "a:b", Form::shortOnly, 0, 1},
      {"TRAIL~1", "trail.", Form::shortOnly, 0, 1},
      {"SPACE~1", "space ", Form::shortOnly, 0, 1},
      {"CAF_~1.TXT", "caf\xE9.txt", Form::shortOnly, 0, 1},  // not UTF-8
  };
  for (const Case& c : cases) {
    NameOnDisk disk = nameOnDisk(c.shortName, c.host);
    EXPECT_EQ(disk.form, c.form) << c.host;
    EXPECT_EQ(disk.caseFlags, c.caseFlags) << c.host;
    EXPECT_EQ(disk.entries(), c.entries) << c.host;
  }
  EXPECT_EQ(nameOnDisk("X", std::string(13, 'x')).entries(), 2u);
  EXPECT_EQ(nameOnDisk("X", std::string(14, 'x')).entries(), 3u);
  EXPECT_EQ(nameOnDisk("X", std::string(255, 'x')).entries(), 21u);
  EXPECT_EQ(nameOnDisk("X", std::string(256, 'x')).form, NameOnDisk::Form::shortOnly);
}

// A directory of 16 entries with a short entry at `slot` and its parts before it.
std::vector<uint8_t> directoryWith(const std::u16string& name, uint32_t slot) {
  std::vector<uint8_t> entries(16 * dirEntryBytes, 0);
  uint8_t* entry = entries.data() + size_t{slot} * dirEntryBytes;
  std::copy_n("LONGNA~1TXT", 11, entry);
  entry[dirAttributes] = 0x20;
  std::vector<std::array<uint8_t, 32>> parts = longNameParts(name, shortNameChecksum(entry));
  for (size_t i = 0; i < parts.size(); ++i) {
    std::copy(parts[i].begin(), parts[i].end(),
              entries.begin() + static_cast<std::ptrdiff_t>((slot - parts.size() + i) * 32));
  }
  return entries;
}

// A short entry's name on Linux: its code page 437 bytes as their characters, the parts its
// case bits mark in lower case (in every alphabet).
TEST(LongNames, ShortNamesComeToLinuxInUtf8) {
  struct Case {
    const char* listed;
    uint8_t caseBits;
    const char* name;  // empty: the listed name itself
  };
  const Case cases[] = {
      {"README.TXT", 0, ""},
      {"README.TXT", caseLowerName | caseLowerExtension, "readme.txt"},
      {"README.TXT", caseLowerExtension, "README.txt"},
      {"123.456", caseLowerName | caseLowerExtension, ""},
      {"\x82T\x82.TXT", 0, "\xC3\xA9T\xC3\xA9.TXT"},                       // éTé.TXT
      {"\x8E" "RGER.TXT", caseLowerName, "\xC3\xA4rger.TXT"},                 // ärger.TXT
      {"\x9A" "BER.TXT", caseLowerExtension, "\xC3\x9C" "BER.txt"},            // ÜBER.txt
      {"\xE4\xE8\xEA", caseLowerName, "\xCF\x83\xCF\x86\xCF\x89"},            // σφω
      {"A\x01" "B", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortNameInUtf8(c.listed, c.caseBits), c.name) << c.listed;
  }
}

TEST(LongNames, DamagedPartsGiveNoName) {
  const std::u16string name = u"a long name of 29 characters.";
  ASSERT_EQ(longNameBefore(directoryWith(name, 5).data(), 5), name);
  ASSERT_EQ(longNameBefore(directoryWith(u"thirteen char", 5).data(), 5), u"thirteen char");
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);  // the three parts stand in slots 2, 3, 4
  };
  const Case cases[] = {
      {"bad checksum", [](std::vector<uint8_t>& d) { d[3 * 32 + ldirChecksum] ^= 1; }},
      {"ordinals out of order", [](std::vector<uint8_t>& d) { std::swap(d[3 * 32], d[4 * 32]); }},
      {"last part missing", [](std::vector<uint8_t>& d) { d[2 * 32] = 0xE5; }},
      {"no last-part bit", [](std::vector<uint8_t>& d) { d[2 * 32] &= 0x3F; }},
      {"not a part", [](std::vector<uint8_t>& d) { d[3 * 32 + dirAttributes] = 0x20; }},
      {"ends early", [](std::vector<uint8_t>& d) { storeWord(&d[4 * 32 + 1], 0); }},
      {"unpaired surrogate", [](std::vector<uint8_t>& d) { storeWord(&d[4 * 32 + 1], 0xD800); }},
      // "...characte\0s.": a reader stopping at the NUL would give a name the file never had
      {"a NUL inside the name", [](std::vector<uint8_t>& d) { storeWord(&d[2 * 32 + 1], 0); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> entries = directoryWith(name, 5);
    c.damage(entries);
    EXPECT_FALSE(longNameBefore(entries.data(), 5)) << c.what;
  }
  EXPECT_FALSE(longNameBefore(directoryWith(name, 5).data(), 1)) << "parts before the first slot";
}

// Creating files of every form through the volume code; mtools lists and reads each under its
// host name.
TEST(LongNames, FilesCreatedWithLongNamesReadBackWithMtools) {
  REQUIRE_FAT_TOOLS();
  TempDir folder;
  std::vector<uint8_t> bytes = blankImage(1440);
  MemoryMedium medium(bytes);
  MountResult mounted = FatVolume::mount(medium);
  ASSERT_TRUE(mounted.volume);
  FatVolume& volume = *mounted.volume;
  struct Case {
    std::string shortName;
    std::string host;
    std::string gotShort;  // the alias the file gets
  };
  std::vector<Case> cases = {
      {"README.TXT", "README.TXT", "README.TXT"},
      {"README.MD", "readme.md", "README.MD"},
      {"MIXEDC~1.TXT", "MixedCase.Txt", "MIXEDC~1.TXT"},
      {"ALONGN~1.TXT", "A long name with spaces.txt", "ALONGN~1.TXT"},
      {"\x9AN_C\x99" "D~1.TXT", "\xC3\x9Cn\xC3\xAF""c\xC3\xB6""d\xC3\xA9.txt",
       "\x9AN_C\x99" "D~1.TXT"},
      {"\x9AN_C\x99" "D~1.TXT", "\xC3\x9Cn\xC3\xAF""c\xC3\xB6""d\xC3\xA9 2.txt",
       "\x9AN_C\x99" "D~2.TXT"},
      {"\x9A" "BER.TXT", "\xC3\x9C" "ber.txt", "\x9A" "BER.TXT"},
      {"ALONGN~1.TXT", "A long name, another.txt", "ALONGN~2.TXT"},  // the alias gives way
  };
  for (const Case& c : cases) {
    std::string name = c.shortName;
    FatFile file;
    ASSERT_EQ(volume.createNewFile(name, nameOnDisk(c.shortName, c.host), file), FatError::none)
        << c.host;
    EXPECT_EQ(name, c.gotShort) << c.host;
    std::string data = "contents of " + c.host;
    ASSERT_EQ(volume.writeFile(file, reinterpret_cast<const uint8_t*>(data.data()),
                               static_cast<uint32_t>(data.size())),
              static_cast<int32_t>(data.size()));
    ASSERT_EQ(volume.closeFile(file), FatError::none);
  }
  // Nothing replaces a file: not under its short name, its long name, in any case.
  for (const char* taken : {"readme.md", "README.TXT", "mixedcase.txt", "\xC3\xBC" "BER.txt",
                            "\xC3\xBCn\xC3\x8F" "c\xC3\x96" "D\xC3\x89.TXT"}) {
    std::string name = "TAKEN.TXT";
    FatFile file;
    EXPECT_EQ(volume.createNewFile(name, nameOnDisk("TAKEN.TXT", taken), file), FatError::exists)
        << taken;
    name = "README.MD";
    EXPECT_EQ(volume.createNewFile(name, NameOnDisk{}, file), FatError::exists);
  }
  std::optional<std::vector<RootEntry>> entries = volume.rootEntries();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), cases.size());
  std::filesystem::path image = folder.path() / "long.img";
  writeImage(image, medium.bytes());
  std::string listing;
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ((*entries)[i].name, cases[i].gotShort);
    EXPECT_EQ((*entries)[i].longName, cases[i].host == cases[i].gotShort ? "" : cases[i].host);
    listing += "::/" + cases[i].host + "\n";
    EXPECT_EQ(mtype(image, "::" + cases[i].host), "contents of " + cases[i].host);
  }
  EXPECT_EQ(mdirBare(image), listing);
  EXPECT_TRUE(fsckClean(image));

  // Deleting a file deletes its parts too.
  ASSERT_EQ(volume.removeFile("ALONGN~1.TXT"), FatError::none);
  writeImage(image, medium.bytes());
  EXPECT_TRUE(fsckClean(image));
  EXPECT_EQ(mdirBare(image).find("A long name with spaces.txt"), std::string::npos);
}

}  // namespace
