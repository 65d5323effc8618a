#include "platform/drives/host_names.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "platform/alias_rule.h"
#include "platform/cp437.h"
#include "platform/unicode.h"

namespace {

// Characters a DOS file name may hold besides letters and digits, of the ASCII ones.
bool isDosNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// One character of a host name as a byte of a DOS name: ASCII letters upper-cased and the other
// characters DOS allows as they are, a non-ASCII letter as the code page 437 byte of its upper
// case (dosLetterByte); -1 for any other character and for each byte that is not UTF-8.
int dosCharacterOf(const Utf8Step& step) {
  if (step.invalidByte) return -1;
  if (step.point >= 0x80) return dosLetterByte(step.point);
  char upper = upperAscii(static_cast<char>(step.point));
  return isDosNameChar(upper) ? static_cast<unsigned char>(upper) : -1;
}

// One field of a valid 8.3 name, or nothing when a character has no byte in DOS names.
std::optional<std::string> dosField(std::string_view text) {
  std::string field;
  for (size_t i = 0; i < text.size();) {
    Utf8Step step = nextUtf8(text, i);
    int byte = dosCharacterOf(step);
    if (byte < 0) return std::nullopt;
    field += static_cast<char>(byte);
    i += step.length;
  }
  return field;
}

// The characters of one field of an alias, one for each character of the text: spaces and dots
// dropped, any character without a byte in DOS names as '_'.
std::string aliasField(std::string_view text) {
  std::string field;
  for (size_t i = 0; i < text.size();) {
    Utf8Step step = nextUtf8(text, i);
    i += step.length;
    if (!step.invalidByte && (step.point == ' ' || step.point == '.')) continue;
    int byte = dosCharacterOf(step);
    field += byte < 0 ? '_' : static_cast<char>(byte);
  }
  return field;
}

struct AliasParts {
  std::string base;       // the name before the last dot, as alias characters
  std::string extension;  // up to 3 alias characters of the last extension
};

AliasParts aliasPartsOf(std::string_view hostName) {
  std::string_view name = hostName;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);  // ".profile" is PROFILE
  size_t dot = name.rfind('.');
  AliasParts parts;
  parts.base = aliasField(name.substr(0, dot));
  if (dot != std::string_view::npos) parts.extension = aliasField(name.substr(dot + 1)).substr(0, 3);
  if (parts.base.empty()) parts.base = "_";
  return parts;
}

std::string aliasWithNumber(const AliasParts& parts, uint64_t number) {
  return numberedAlias(parts.base, number, parts.extension);
}

// One part of a path, a trailing dot dropped; nothing when it is no plain DOS name.
std::optional<std::string> pathPart(std::string_view part, bool allowWildcards) {
  // DOS takes a name that ends in a dot as the name without extension.
  if (!part.empty() && part.back() == '.') part.remove_suffix(1);
  if (part.empty() || part == "." || part == "..") return std::nullopt;
  for (char c : part) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/') return std::nullopt;
    if (!allowWildcards && (c == '*' || c == '?')) return std::nullopt;
  }
  return std::string(part);
}

}  // namespace

std::optional<std::string> shortNameOf(std::string_view hostName) {
  size_t dot = hostName.find('.');
  std::optional<std::string> name = dosField(hostName.substr(0, dot));
  std::optional<std::string> extension =
      dosField(dot == std::string_view::npos ? "" : hostName.substr(dot + 1));
  if (!name || !extension || name->empty() || name->size() > 8) return std::nullopt;
  if (dot != std::string_view::npos && (extension->empty() || extension->size() > 3)) {
    return std::nullopt;
  }
  return dot == std::string_view::npos ? *name : *name + "." + *extension;
}

std::vector<HostName> dosNamesOf(std::vector<std::string> hostNames) {
  AliasBook fresh;
  return dosNamesOf(std::move(hostNames), fresh);
}

std::vector<HostName> dosNamesOf(std::vector<std::string> hostNames, AliasBook& book) {
  std::sort(hostNames.begin(), hostNames.end());
  hostNames.erase(std::unique(hostNames.begin(), hostNames.end()), hostNames.end());
  std::vector<HostName> names(hostNames.size());
  for (size_t i = 0; i < hostNames.size(); ++i) names[i].host = std::move(hostNames[i]);

  // First the real names: of entries differing only in case, the first in byte order holds the
  // upper-cased name (the one already in upper case, where there is one). A file once shown
  // under an alias keeps it, even when the holder of its name has gone since. The names taken
  // are views of the names given, which stay where they are.
  std::vector<std::string> shortNames(names.size());
  std::unordered_map<std::string_view, size_t> holder;
  holder.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (book.aliasOf.count(names[i].host)) continue;
    std::optional<std::string> shortName = shortNameOf(names[i].host);
    if (!shortName) continue;
    shortNames[i] = std::move(*shortName);
    holder.try_emplace(shortNames[i], i);
  }
  std::unordered_set<std::string_view> taken;
  taken.reserve(names.size());
  for (const auto& held : holder) {
    HostName& name = names[held.second];
    name.dos = std::move(shortNames[held.second]);
    taken.insert(name.dos);
  }

  // Files given an alias before keep it, unless a real name has taken it since.
  for (HostName& name : names) {
    if (!name.dos.empty()) continue;
    auto known = book.aliasOf.find(name.host);
    if (known == book.aliasOf.end() || taken.count(known->second)) continue;
    name.dos = known->second;
    taken.insert(name.dos);
  }

  // Then the new aliases, in byte order of the host names, never one given before: the lowest
  // number free. Every number of one count of digits keeps the same characters of the base, so
  // the names alike in those and in the extension try the same aliases of that count: the search
  // goes on from the number the last of them took, and past the last such number with one digit
  // more.
  std::map<std::tuple<std::string, std::string, size_t>, uint64_t> nextNumber;
  for (HostName& name : names) {
    if (!name.dos.empty()) continue;
    AliasParts parts = aliasPartsOf(name.host);
    uint64_t first = 1;  // the lowest number of that many digits
    for (size_t digits = 1; name.dos.empty(); ++digits, first *= 10) {
      std::string base = parts.base.substr(0, aliasBaseLength(digits));
      uint64_t& number =
          nextNumber.try_emplace({std::move(base), parts.extension, digits}, first).first->second;
      for (; number < first * 10; ++number) {
        std::string alias = aliasWithNumber(parts, number);
        if (!book.given.count(alias)) {
          name.dos = std::move(alias);
          if (taken.insert(name.dos).second) break;
          name.dos.clear();
        }
      }
    }
    book.aliasOf[name.host] = name.dos;
    book.given.insert(name.dos);
  }
  return names;
}

std::optional<NameRequest> parseName(std::string_view name, bool allowWildcards,
                                     bool allowFolder) {
  NameRequest request;
  if (!name.empty() && name.front() == '\\') {
    request.inRoot = true;
    name.remove_prefix(1);
  }
  for (size_t slash; (slash = name.find('\\')) != std::string_view::npos;) {
    std::string_view folder = name.substr(0, slash);
    std::optional<std::string> part = pathPart(folder, false);
    if (!part) return std::nullopt;
    request.folders.push_back(std::move(*part));
    name.remove_prefix(slash + 1);
  }
  if (name.empty() && allowFolder) return request;
  std::optional<std::string> last = pathPart(name, allowWildcards);
  if (!last) return std::nullopt;
  request.name = std::move(*last);
  return request;
}
