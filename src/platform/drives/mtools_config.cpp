/*
 * Turns the texts of mtools configuration files into one ordered list of drive descriptions.
 * parseMtoolsConfig walks a text with a Scanner, appends a statement for each drive section, and
 * lets the variables that follow fill in that statement until the section ends.
 * combineMtoolsConfigs then replays the statements of each text, in order, on a shared table that
 * remembers which text an entry came from. A text that fails to parse anywhere gives no
 * statements, so it leaves the table as it was.
 */
#include "platform/drives/mtools_config.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

// Decides how the text after '=' is read: by Scanner::number() or by Scanner::quoted().
enum class ValueType : uint8_t { number, string };

struct Keyword {
  std::string_view name;
  ValueType type;
};

// Variables of a drive section.
constexpr Keyword driveVariables[] = {
    {"file", ValueType::string},    {"offset", ValueType::number},
    {"partition", ValueType::number}, {"fat", ValueType::number},
    {"fat_bits", ValueType::number}, {"mode", ValueType::number},
    {"tracks", ValueType::number},  {"cylinders", ValueType::number},
    {"heads", ValueType::number},   {"sectors", ValueType::number},
    {"hidden", ValueType::number},  {"precmd", ValueType::string},
    {"blocksize", ValueType::number}, {"data_map", ValueType::string},
    {"codepage", ValueType::number},
};

// Variables that may stand anywhere.
constexpr Keyword globalVariables[] = {
    {"mtools_lower_case", ValueType::number},
    {"mtools_fat_compatibility", ValueType::number},
    {"mtools_skip_check", ValueType::number},
    {"mtools_no_vfat", ValueType::number},
    {"mtools_rate_0", ValueType::number},
    {"mtools_rate_any", ValueType::number},
    {"mtools_name_numeric_tail", ValueType::number},
    {"mtools_dotted_dir", ValueType::number},
    {"mtools_twenty_four_hour_clock", ValueType::number},
    {"mtools_lock_timeout", ValueType::number},
    {"mtools_date_string", ValueType::string},
    {"country", ValueType::string},
    {"default_codepage", ValueType::number},
};

// Flags that set a field of the drive. They take no value: after "sync=1" the scanner stands at
// the '=', the next word comes out empty and the file is refused.
constexpr std::string_view openFlags[] = {"sync", "nodelay", "exclusive"};

// Accepted in a drive section with an optional 0 or 1, which is checked and then dropped.
constexpr std::string_view driveFlags[] = {"use_xdf", "scsi",   "nolock", "mformat_only",
                                           "filter",  "privileged", "vold", "remote", "swap"};

// Accepted in a drive section as bare words that change nothing in the description.
constexpr std::string_view formatNames[] = {
    "hd514", "high-density-5-1/4", "1.2m", "hd312", "high-density-3-1/2", "1.44m",
    "dd312", "double-density-3-1/2", "720k", "dd514", "double-density-5-1/4", "360k",
    "320k",  "180k", "160k"};

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts keep bytes above 127 from reaching tolower as negative values, which it does not allow.
bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

template <typename List>
bool listed(const List& list, std::string_view word) {
  return std::any_of(std::begin(list), std::end(list),
                     [word](std::string_view name) { return sameWord(name, word); });
}

template <size_t n>
const Keyword* keyword(const Keyword (&list)[n], std::string_view word) {
  for (const Keyword& entry : list) {
    if (sameWord(entry.name, word)) return &entry;
  }
  return nullptr;
}

bool isJunk(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool endsToken(char c) { return isJunk(c) || c == '#' || c == ':' || c == '='; }

// A cursor over the text with mtools' scanner rules: tokens end at blanks, '#', ':' and '=';
// '#' starts a comment up to the end of the line.
class Scanner {
 public:
  explicit Scanner(std::string_view text_) : text(text_) {}

  bool atEnd() {
    skipJunk();
    return at >= text.size();
  }

  // The next word, and whether it is the first token of its line.
  std::string_view word(bool* firstOnLine = nullptr) {
    skipJunk();
    if (firstOnLine) *firstOnLine = tokensOnLine == 0;
    wordStart = at;
    while (at < text.size() && !endsToken(text[at])) ++at;
    ++tokensOnLine;
    // At a ':' or '=' the word is empty and the cursor has not moved, so a caller that went on
    // regardless would loop forever.
    return text.substr(wordStart, at - wordStart);
  }

  // Blanks, line ends and comments before the character are skipped, even when it is not there, so
  // a '=' may stand on a later line than its keyword.
  bool take(char c) {
    skipJunk();
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  }

  // A string in double quotes, ending on the same line.
  std::optional<std::string> quoted() {
    skipJunk();
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    // Stops at the quote or the line end, whichever comes first; a line end means the string was
    // not closed. A backslash has no special meaning.
    size_t close = text.find_first_of("\"\n", at + 1);
    if (close == std::string_view::npos || text[close] != '"') return std::nullopt;
    std::string value(text.substr(at + 1, close - at - 1));
    at = close + 1;
    ++tokensOnLine;
    return value;
  }

  // A number as strtoul reads it with base 0: decimal, 0x hexadecimal, 0 octal. Like mtools,
  // the one character after the digits is passed over, whatever it is.
  std::optional<uint64_t> number() {
    skipJunk();
    size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    unsigned base = 10;
    if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
      base = 16;
      at += 2;
    } else if (at < text.size() && text[at] == '0') {
      // The leading 0 is left in place as a digit, so that "0" alone is a number; "010" gives 8.
      base = 8;
    }
    uint64_t value = 0;
    size_t digits = at;
    while (at < text.size()) {
      int digit = std::isdigit(static_cast<unsigned char>(text[at]))
                      ? text[at] - '0'
                      : std::isxdigit(static_cast<unsigned char>(text[at]))
                            ? std::tolower(static_cast<unsigned char>(text[at])) - 'a' + 10
                            : 99;
      // 99 is above both bases, so this one test ends the number at a non-digit as well as at a
      // digit too large for the base: in "09" the value is 0 and the 9 is the character passed
      // over.
      if (digit >= static_cast<int>(base)) break;
      value = value * base + static_cast<unsigned>(digit);
      ++at;
    }
    // A sign or "0x" without digits is no number; the cursor goes back to where it stood before
    // them.
    if (at == digits) {
      at = start;
      return std::nullopt;
    }
    // Negated modulo 2^64, as strtoul does: "-1" gives the largest 64-bit value.
    if (text[start] == '-') value = static_cast<uint64_t>(-static_cast<int64_t>(value));
    if (at < text.size()) {
      // skipJunk will not see a line end passed over here, so the count restarts now: -1 becomes 0
      // below, and the next word is the first of its line.
      if (text[at] == '\n') tokensOnLine = -1;
      ++at;
    }
    ++tokensOnLine;
    return value;
  }

  // The line from the last word on, for mtools' old one-line drive descriptions.
  std::string_view lineFromWord() {
    // Starts at the word already read, so the drive letter is part of the result. The cursor stops
    // before the line end, which skipJunk must still see to restart the token count.
    size_t end = text.find('\n', wordStart);
    if (end == std::string_view::npos) end = text.size();
    at = end;
    return text.substr(wordStart, end - wordStart);
  }

 private:
  void skipJunk() {
    while (at < text.size()) {
      if (text[at] == '#') {
        while (at < text.size() && text[at] != '\n') ++at;
      } else if (isJunk(text[at])) {
        if (text[at] == '\n') tokensOnLine = 0;
        ++at;
      } else {
        break;
      }
    }
  }

  std::string_view text;
  size_t at = 0;
  // Set by word() alone, so lineFromWord() has to follow it directly to get the line of that word.
  size_t wordStart = 0;
  // Words, strings and numbers read since the last line end; characters consumed by take() are not
  // counted.
  int tokensOnLine = 0;
};

// Either pointer may be null: the value is then still checked and passed over, but not kept.
bool readValue(Scanner& scanner, ValueType type, std::string* text, uint64_t* number) {
  if (!scanner.take('=')) return false;
  if (type == ValueType::string) {
    std::optional<std::string> value = scanner.quoted();
    if (!value) return false;
    if (text) *text = *value;
    return true;
  }
  std::optional<uint64_t> value = scanner.number();
  if (!value) return false;
  if (number) *number = *value;
  return true;
}

// A flag alone, or flag=0 / flag=1.
bool readFlag(Scanner& scanner, bool& flag) {
  // Holds for the bare flag; a value after '=' replaces it, and one other than 0 or 1 is an error.
  flag = true;
  if (!scanner.take('=')) return true;
  std::optional<uint64_t> value = scanner.number();
  if (!value || *value > 1) return false;
  flag = *value == 1;
  return true;
}

// "A /dev/fd0 12 80 2 18 offset": letter, file, then FAT bits, geometry and offset.
std::optional<MtoolsStatement> oldDriveLine(std::string_view line) {
  std::vector<std::string_view> items;
  size_t at = 0;
  // Only blanks separate the items here, so '#', ':' and '=' are part of an item, and a comment at
  // the end of the line counts as further items.
  while (at < line.size()) {
    while (at < line.size() && isJunk(line[at])) ++at;
    size_t start = at;
    while (at < line.size() && !isJunk(line[at])) ++at;
    if (at > start) items.push_back(line.substr(start, at - start));
  }
  // The fields come in groups: letter and file make 2, FAT bits 3, the three geometry numbers 6,
  // the offset 7.
  if (items.size() != 2 && items.size() != 3 && items.size() != 6 && items.size() != 7) {
    return std::nullopt;
  }
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(items[0][0])));
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  MtoolsStatement statement;
  statement.drive.letter = letter;
  statement.drive.file = std::string(items[1]);
  for (size_t i = 2; i < items.size(); ++i) {
    // A scanner of its own keeps each number within its item. All of them must parse, though only
    // the seventh item, the offset, is kept.
    Scanner number(items[i]);
    std::optional<uint64_t> value = number.number();
    if (!value) return std::nullopt;
    if (i == 6) statement.drive.offset = *value;
  }
  return statement;
}

}  // namespace

std::optional<std::vector<MtoolsStatement>> parseMtoolsConfig(std::string_view text) {
  std::vector<MtoolsStatement> statements;
  Scanner scanner(text);
  constexpr size_t noClause = SIZE_MAX;
  // An index and not a pointer, since push_back may move the statements.
  size_t clause = noClause;  // the statement of the drive section being read
  auto clauseComplete = [&]() {
    // An empty name, file="", counts as a missing one.
    return clause == noClause || !statements[clause].drive.file.empty();
  };

  while (!scanner.atEnd()) {
    bool firstOnLine = false;
    std::string_view word = scanner.word(&firstOnLine);
    if (word.empty()) return std::nullopt;  // a ':' or '=' with nothing before it

    bool plain = sameWord(word, "drive");
    bool append = sameWord(word, "drive+");
    bool prepend = sameWord(word, "+drive");
    bool clear = sameWord(word, "clear_drive");
    if (plain || append || prepend || clear) {
      // A section has no closing mark, so its file is checked when the next one starts, and for
      // the last section at the end of the text.
      if (!clauseComplete()) return std::nullopt;  // a section without file=
      clause = noClause;
      std::string_view letterWord = scanner.word();
      if (letterWord.size() != 1) return std::nullopt;
      MtoolsStatement statement;
      statement.drive.letter =
          static_cast<char>(std::toupper(static_cast<unsigned char>(letterWord[0])));
      if (clear) {  // no ':' here: mtools refuses "clear_drive x:"
        statement.action = MtoolsAction::clear;
        statements.push_back(statement);
        // The clause stays unset, so drive variables after clear_drive are refused. A ':' after
        // the letter becomes an empty word in the next round.
        continue;
      }
      if (!scanner.take(':')) return std::nullopt;
      statement.action = plain ? MtoolsAction::replace
                               : append ? MtoolsAction::append : MtoolsAction::prepend;
      clause = statements.size();
      statements.push_back(statement);
      continue;
    }
    // No keyword is a single character, so such a word at the start of a line can only begin an
    // old one-line description. It also ends a section being read.
    if (firstOnLine && word.size() == 1) {
      if (!clauseComplete()) return std::nullopt;
      clause = noClause;
      std::optional<MtoolsStatement> old = oldDriveLine(scanner.lineFromWord());
      if (!old) return std::nullopt;
      statements.push_back(*old);
      continue;
    }
    if (clause != noClause) {
      MtoolsDrive& drive = statements[clause].drive;
      if (const Keyword* variable = keyword(driveVariables, word)) {
        std::string value;
        uint64_t number = 0;
        // Variables that are not used below are read too: a wrong type or a missing value refuses
        // the file, and the cursor must get past the value.
        if (!readValue(scanner, variable->type, &value, &number)) return std::nullopt;
        if (sameWord(word, "file")) drive.file = value;
        if (sameWord(word, "offset")) drive.offset = number;
        if (sameWord(word, "partition")) drive.partition = static_cast<uint32_t>(number);
        continue;
      }
      if (listed(openFlags, word)) {  // no "=0" or "=1" after these
        if (sameWord(word, "exclusive")) drive.exclusive = true;
        if (sameWord(word, "sync")) drive.synchronous = true;
        if (sameWord(word, "nodelay")) drive.noDelay = true;
        continue;
      }
      if (listed(driveFlags, word)) {
        bool on = false;
        if (!readFlag(scanner, on)) return std::nullopt;
        continue;
      }
      if (listed(formatNames, word)) continue;
    }
    // Tried after the drive's own words, so a global variable may stand inside a section without
    // ending it.
    if (const Keyword* variable = keyword(globalVariables, word)) {
      if (!readValue(scanner, variable->type, nullptr, nullptr)) return std::nullopt;
      continue;
    }
    // Drive variables, flags and format names outside a section end up here too.
    return std::nullopt;  // unknown keyword
  }
  if (!clauseComplete()) return std::nullopt;
  return statements;
}

std::vector<MtoolsDrive> combineMtoolsConfigs(const std::vector<std::string>& texts) {
  struct Description {
    MtoolsDrive drive;
    // Index in `texts` of the file that gave the description; purge compares it.
    size_t file;
  };
  std::vector<Description> table;
  // "drive x:" and "clear_drive x:" drop what earlier files said of x, never the same file's.
  auto purge = [&table](char letter, size_t file) {
    std::erase_if(table, [&](const Description& description) {
      return description.drive.letter == letter && description.file != file;
    });
  };
  for (size_t file = 0; file < texts.size(); ++file) {
    // The whole text is parsed before the table is touched, so a refused file does not purge what
    // earlier ones said.
    std::optional<std::vector<MtoolsStatement>> statements = parseMtoolsConfig(texts[file]);
    if (!statements) continue;
    for (const MtoolsStatement& statement : *statements) {
      switch (statement.action) {
        case MtoolsAction::replace:
          // Two "drive a:" sections in one file both stay, in their order; a "drive a:" in the
          // next file removes both.
          purge(statement.drive.letter, file);
          table.push_back({statement.drive, file});
          break;
        case MtoolsAction::append:
          table.push_back({statement.drive, file});
          break;
        case MtoolsAction::prepend:
          // Each one goes to the very front, so of two prepended drives the later is tried first.
          table.insert(table.begin(), {statement.drive, file});
          break;
        case MtoolsAction::clear:
          purge(statement.drive.letter, file);
          break;
      }
    }
  }
  std::vector<MtoolsDrive> drives;
  for (const Description& description : table) drives.push_back(description.drive);
  return drives;
}
