// DOS names of host files: upper-cased 8.3 names, aliases, and the names a drive accepts.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/drives/host_names.h"

namespace {

std::string dosNameOf(const std::vector<HostName>& names, std::string_view host) {
  auto found = std::find_if(names.begin(), names.end(),
                            [&](const HostName& name) { return name.host == host; });
  return found == names.end() ? "(missing)" : found->dos;
}

TEST(HostNames, ValidShortNamesAreShownUpperCased) {
  struct Case {
    const char* host;
    const char* dos;  // empty: needs an alias
  } cases[] = {
      {"readme.txt", "README.TXT"}, {"ReadMe", "README"},       {"A.B", "A.B"},
      {"x_1-$~!.{}", "X_1-$~!.{}"}, {"12345678.123", "12345678.123"},
      {"123456789", ""},            {"a.text", ""},              {"a.b.c", ""},
      {".profile", ""},             {"name.", ""},               {"two words", ""},
      {"plus+sign", ""},            {"semi;colon", ""},
      // Letters of other alphabets: code page 437's byte of their upper case, where it has one.
      {"caf\xC3\xA9", "CAF\x90"},                         // café: É 90h
      {"\xC3\x9C" "ber.txt", "\x9A" "BER.TXT"},             // Über.txt: Ü 9Ah
      {"stra\xC3\x9F" "e", "STRA\xE1" "E"},                // straße: ß (no upper case) E1h
      {"\xCE\xA3\xCF\x86\xCF\x89.\xCE\xB3", "\xE4\xE8\xEA.\xE2"},  // Σφω.γ: ΣΦΩ.Γ
      {"\xC4\xB1" "d", "ID"},                               // ıd: the dotless i's upper case is I
      {"na\xC3\xAF" "ve", ""},                              // naïve: code page 437 has no Ï
      {"\xC2\xBD.txt", ""},                                 // ½.txt: in code page 437, no letter
      {"\xE6\x97\xA5.txt", ""},                             // 日.txt
      {"caf\xE9", ""},                                       // not UTF-8
      {"\xC3\xA9" "123456789", ""},                         // 9 characters, 10 bytes
      {"\xC3\xA9" "1234567", "\x90" "1234567"},            // 8 characters
  };
  for (const Case& c : cases) {
    std::optional<std::string> shortName = shortNameOf(c.host);
    EXPECT_EQ(shortName.value_or(""), c.dos) << "host name: " << c.host;
  }
}

TEST(HostNames, AliasesAreMadeLikeWindowsAndNeverEqualARealName) {
  std::vector<std::string> hosts = {
      "Long File Name.text", "longfilename.txt", "LONGFI~1.TXT", "a.b.c", ".bashrc",
      "x+y=z.tar.gz",        "caf\xC3\xA9 au lait.doc", "   ",    "abcdefghij.k l m",
      "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",
      "caf\xE9 cr\xE8me.t\xE9xt"};
  std::vector<HostName> names = dosNamesOf(hosts);
  EXPECT_EQ(dosNameOf(names, "LONGFI~1.TXT"), "LONGFI~1.TXT");  // a real name keeps its name
  EXPECT_EQ(dosNameOf(names, "Long File Name.text"), "LONGFI~1.TEX");
  EXPECT_EQ(dosNameOf(names, "longfilename.txt"), "LONGFI~2.TXT");
  EXPECT_EQ(dosNameOf(names, "a.b.c"), "AB~1.C");
  EXPECT_EQ(dosNameOf(names, ".bashrc"), "BASHRC~1");
  EXPECT_EQ(dosNameOf(names, "x+y=z.tar.gz"), "X_Y_ZT~1.GZ");
  // One character of the alias for each character of the name: a letter code page 437 holds
  // in upper case as that byte, any other as one '_', as each byte that is not UTF-8.
  EXPECT_EQ(dosNameOf(names, "caf\xC3\xA9 au lait.doc"), "CAF\x90" "AU~1.DOC");
  EXPECT_EQ(dosNameOf(names, "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.txt"),
            "\x9A" "N_C\x99" "D~1.TXT");                          // Ünïcödé.txt: ÜN_CÖD~1.TXT
  EXPECT_EQ(dosNameOf(names, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"), "___~1.TXT");  // 日本語.txt
  EXPECT_EQ(dosNameOf(names, "caf\xE9 cr\xE8me.t\xE9xt"), "CAF_CR~1.T_X");
  EXPECT_EQ(dosNameOf(names, "   "), "_~1");
  EXPECT_EQ(dosNameOf(names, "abcdefghij.k l m"), "ABCDEF~1.KLM");

  std::set<std::string> unique;
  for (const HostName& name : names) EXPECT_TRUE(unique.insert(name.dos).second) << name.dos;

  // The same folder read in another order gives the same names.
  std::reverse(hosts.begin(), hosts.end());
  std::vector<HostName> again = dosNamesOf(hosts);
  ASSERT_EQ(again.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(again[i].host, names[i].host);
    EXPECT_EQ(again[i].dos, names[i].dos);
  }
}

TEST(HostNames, NumbersPastNineShortenTheBase) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 12; ++i) hosts.push_back("document number " + std::to_string(100 + i) + ".txt");
  std::vector<HostName> names = dosNamesOf(hosts);
  EXPECT_EQ(names[0].dos, "DOCUME~1.TXT");
  EXPECT_EQ(names[8].dos, "DOCUME~9.TXT");
  EXPECT_EQ(names[9].dos, "DOCUM~10.TXT");
  EXPECT_EQ(names[11].dos, "DOCUM~12.TXT");
}

// An alias of a two-digit number keeps five characters of the base: names alike in those share
// its aliases, however their sixth characters differ, and so in a later listing of the folder.
TEST(HostNames, LongerNumbersSkipTheAliasesOfNamesAlikeInFewerCharacters) {
  auto family = [](char sixth, int count) {
    std::vector<std::string> hosts;
    for (int i = 0; i < count; ++i) {
      hosts.push_back(std::string("abcde") + sixth + " file " + std::to_string(10 + i) + ".txt");
    }
    return hosts;
  };
  std::vector<std::string> hosts = family('1', 12);
  std::vector<std::string> second = family('2', 12);
  hosts.insert(hosts.end(), second.begin(), second.end());
  AliasBook book;
  std::vector<HostName> names = dosNamesOf(hosts, book);
  EXPECT_EQ(names[8].dos, "ABCDE1~9.TXT");
  EXPECT_EQ(names[9].dos, "ABCDE~10.TXT");
  EXPECT_EQ(names[11].dos, "ABCDE~12.TXT");
  EXPECT_EQ(names[20].dos, "ABCDE2~9.TXT");
  EXPECT_EQ(names[21].dos, "ABCDE~13.TXT");
  EXPECT_EQ(names[23].dos, "ABCDE~15.TXT");
  std::vector<std::string> third = family('3', 10);
  hosts.insert(hosts.end(), third.begin(), third.end());
  names = dosNamesOf(hosts, book);
  EXPECT_EQ(dosNameOf(names, "abcde1 file 21.txt"), "ABCDE~12.TXT");
  EXPECT_EQ(dosNameOf(names, "abcde3 file 18.txt"), "ABCDE3~9.TXT");
  EXPECT_EQ(dosNameOf(names, "abcde3 file 19.txt"), "ABCDE~16.TXT");
}

TEST(HostNames, NamesDifferingOnlyInCaseShareNoDosName) {
  // The first in byte order keeps the name: the upper-case one, where there is one.
  std::vector<HostName> names = dosNamesOf({"readme", "README", "Readme", "notes", "Notes"});
  EXPECT_EQ(dosNameOf(names, "README"), "README");
  EXPECT_EQ(dosNameOf(names, "Readme"), "README~1");
  EXPECT_EQ(dosNameOf(names, "readme"), "README~2");
  EXPECT_EQ(dosNameOf(names, "Notes"), "NOTES");
  EXPECT_EQ(dosNameOf(names, "notes"), "NOTES~1");
  // In every alphabet: Über.txt, über.txt and ÜBER.TXT are one 8.3 name, ÜBER.TXT.
  names = dosNamesOf({"\xC3\xBC" "ber.txt", "\xC3\x9C" "ber.txt", "\xC3\x9C" "BER.TXT"});
  EXPECT_EQ(dosNameOf(names, "\xC3\x9C" "BER.TXT"), "\x9A" "BER.TXT");
  EXPECT_EQ(dosNameOf(names, "\xC3\x9C" "ber.txt"), "\x9A" "BER~1.TXT");
  EXPECT_EQ(dosNameOf(names, "\xC3\xBC" "ber.txt"), "\x9A" "BER~2.TXT");
}

TEST(HostNames, OnlyPathsOfPlainNamesAreAccepted) {
  struct Case {
    const char* name;
    bool inRoot;
    std::vector<std::string> folders;
    const char* host;
  } accepted[] = {
      {"NAME.EXT", false, {}, "NAME.EXT"},
      {"\\DISKCRAM.CFG", true, {}, "DISKCRAM.CFG"},
      {"README.", false, {}, "README"},  // DOS takes "NAME." as NAME
      {"\xE9T\xC9 +;.TXT", false, {}, "\xE9T\xC9 +;.TXT"},
      {"DOCS\\GNOME\\NAME.EXT", false, {"DOCS", "GNOME"}, "NAME.EXT"},
      {"\\SUB.\\A.TXT", true, {"SUB"}, "A.TXT"},
      {"long folder\\x", false, {"long folder"}, "x"},
  };
  for (const Case& c : accepted) {
    std::optional<NameRequest> request = parseName(c.name, false);
    ASSERT_TRUE(request) << "name: " << c.name;
    EXPECT_EQ(request->inRoot, c.inRoot) << "name: " << c.name;
    EXPECT_EQ(request->folders, c.folders) << "name: " << c.name;
    EXPECT_EQ(request->name, c.host) << "name: " << c.name;
  }
  const char* refused[] = {
      "",     ".",      "..",       "...",     "\\",      "\\..",   "\\\\NAME", "a/b",
      "../x", "/etc",   "a\x01z",   "a\nb",    "a\x7F",    "*.*",     "A?.TXT",   "x\\",
      "x\\\\y", "..\\x",  "x\\..\\y", "x\\.\\y", "a/b\\c",  "\\\\",
  };
  for (const char* name : refused) EXPECT_FALSE(parseName(name, false)) << "name: " << name;
  EXPECT_FALSE(parseName(std::string_view("a\0b", 3), false));
  EXPECT_TRUE(parseName("*.*", true));
  EXPECT_TRUE(parseName("DOCS\\*.*", true));
  EXPECT_FALSE(parseName("*\\X", true));  // wildcards in the last part only
  EXPECT_FALSE(parseName("../*.*", true));

  // A folder path: the current folder, the root, or folders each followed by '\'.
  for (const char* folder : {"", "\\", "DOCS\\", "\\DOCS\\GNOME\\"}) {
    std::optional<NameRequest> request = parseName(folder, false, true);
    ASSERT_TRUE(request) << "folder: " << folder;
    EXPECT_EQ(request->name, "") << "folder: " << folder;
  }
  EXPECT_EQ(parseName("\\DOCS\\GNOME\\", false, true)->folders,
            (std::vector<std::string>{"DOCS", "GNOME"}));
  EXPECT_FALSE(parseName("DOCS\\..\\", false, true));
}

}  // namespace
