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
      {"plus+sign", ""},            {"caf\xC3\xA9", ""},         {"semi;colon", ""},
  };
  for (const Case& c : cases) {
    std::optional<std::string> shortName = shortNameOf(c.host);
    EXPECT_EQ(shortName.value_or(""), c.dos) << "host name: " << c.host;
  }
}

TEST(HostNames, AliasesAreMadeLikeWindowsAndNeverEqualARealName) {
  std::vector<std::string> hosts = {
      "Long File Name.text", "longfilename.txt", "LONGFI~1.TXT", "a.b.c", ".bashrc",
      "x+y=z.tar.gz",        "caf\xC3\xA9.doc",  "   ",          "abcdefghij.k l m"};
  std::vector<HostName> names = dosNamesOf(hosts);
  EXPECT_EQ(dosNameOf(names, "LONGFI~1.TXT"), "LONGFI~1.TXT");  // a real name keeps its name
  EXPECT_EQ(dosNameOf(names, "Long File Name.text"), "LONGFI~1.TEX");
  EXPECT_EQ(dosNameOf(names, "longfilename.txt"), "LONGFI~2.TXT");
  EXPECT_EQ(dosNameOf(names, "a.b.c"), "AB~1.C");
  EXPECT_EQ(dosNameOf(names, ".bashrc"), "BASHRC~1");
  EXPECT_EQ(dosNameOf(names, "x+y=z.tar.gz"), "X_Y_ZT~1.GZ");
  EXPECT_EQ(dosNameOf(names, "caf\xC3\xA9.doc"), "CAF__~1.DOC");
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

TEST(HostNames, NamesDifferingOnlyInCaseShareNoDosName) {
  // The first in byte order keeps the name: the upper-case one, where there is one.
  std::vector<HostName> names = dosNamesOf({"readme", "README", "Readme", "notes", "Notes"});
  EXPECT_EQ(dosNameOf(names, "README"), "README");
  EXPECT_EQ(dosNameOf(names, "Readme"), "README~1");
  EXPECT_EQ(dosNameOf(names, "readme"), "README~2");
  EXPECT_EQ(dosNameOf(names, "Notes"), "NOTES");
  EXPECT_EQ(dosNameOf(names, "notes"), "NOTES~1");
}

TEST(HostNames, OnlyOnePlainNameIsAccepted) {
  struct Case {
    const char* name;
    bool inRoot;
    const char* host;
  } accepted[] = {
      {"NAME.EXT", false, "NAME.EXT"},
      {"\\DISKCRAM.CFG", true, "DISKCRAM.CFG"},
      {"README.", false, "README"},  // DOS takes "NAME." as NAME
      {"\xE9T\xC9 +;.TXT", false, "\xE9T\xC9 +;.TXT"},
  };
  for (const Case& c : accepted) {
    std::optional<NameRequest> request = parseName(c.name, false);
    ASSERT_TRUE(request) << "name: " << c.name;
    EXPECT_EQ(request->inRoot, c.inRoot) << "name: " << c.name;
    EXPECT_EQ(request->name, c.host) << "name: " << c.name;
  }
  const char* refused[] = {
      "",    ".",    "..",     "...",  "\\",    "\\..", "\\\\NAME", "a/b",
      "../x", "/etc", "x\\y", "a\x01z", "a\nb", "a\x7F", "*.*",     "A?.TXT",
  };
  for (const char* name : refused) EXPECT_FALSE(parseName(name, false)) << "name: " << name;
  EXPECT_FALSE(parseName(std::string_view("a\0b", 3), false));
  EXPECT_TRUE(parseName("*.*", true));
  EXPECT_FALSE(parseName("../*.*", true));
}

}  // namespace
